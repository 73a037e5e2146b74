#pragma once

// The built-in module "VNEmbPy" that scripts see: the classes
// PythonStdIoRedirect, VNTrigger, VNPyDevice and VNPyCamera, and the
// translation of VNPyException into RuntimeError. Registered with the
// interpreter before it starts; its classes are registered at its first
// import.

#include <Python.h>

extern "C" PyObject* PyInit_VNEmbPy();

constexpr const char* kVNEmbPyModuleName = "VNEmbPy";
