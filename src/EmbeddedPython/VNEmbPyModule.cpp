/*
 * Publishes the C++ classes to Python under the names scripts use. The module's body runs at the
 * first import and registers the exception translator and the classes; DefineFeatureAccess gives
 * device and camera the same feature methods, each bound to its own type.
 */
#include "VNEmbPyModule.h"

#include <boost/python.hpp>

#include "GenICamGateway.h"
#include "PythonStdIoRedirect.h"
#include "VNPyDevice.h"
#include "VNPyException.h"
#include "VNTrigger.h"

namespace {

void TranslateVNPyException(const VNPyException& e) { PyErr_SetString(PyExc_RuntimeError, e.what()); }

// Feature access by subscript, attribute and status wrappers, the same on
// the device and on cameras.
template <class T, class Class>
void DefineFeatureAccess(Class& c) {
    // Python calls __getattr__ only when the normal lookup finds nothing, so methods such as
    // RegisterRead stay reachable by name. __setattr__ has no such fallback order: it receives
    // every attribute assignment on the object.
    c.def("SetValue", &T::SetValue)
        .def("GetValue", &T::GetValue)
        .def("__setitem__", &T::SetItemOrAttr)
        .def("__getitem__", &T::GetItemOrAttr)
        .def("__setattr__", &T::SetAttr)
        .def("__getattr__", &T::GetAttr);
}

}  // namespace

BOOST_PYTHON_MODULE(VNEmbPy) {
    using namespace boost::python;
    // A VNPyException leaving a bound method, such as the one GetCameraObject throws for an index
    // out of range, reaches the script as a RuntimeError that it can catch.
    register_exception_translator<VNPyException>(&TranslateVNPyException);

    class_<PythonStdIoRedirect>("PythonStdIoRedirect")
        .def("write", &PythonStdIoRedirect::Write)
        .def("flush", &PythonStdIoRedirect::Flush)
        .def("isatty", &PythonStdIoRedirect::IsAtty);

    // Both properties have a getter only, so a script that assigns to them gets an AttributeError.
    class_<VNTrigger>("VNTrigger", init<object, object>())
        .add_property("ID", &VNTrigger::ID)
        .add_property("value", &VNTrigger::Value);

    class_<VNPyDevice> device("VNPyDevice", init<uint32_t>());
    device.def("RegisterWrite", &VNPyDevice::RegisterWrite).def("RegisterRead", &VNPyDevice::RegisterRead);
    DefineFeatureAccess<VNPyDevice>(device);
    device.def("I2CWrite", &VNPyDevice::I2CWrite)
        .def("I2CRead", &VNPyDevice::I2CRead)
        .def("I2CWrite8", &VNPyDevice::I2CWrite8)
        .def("I2CWrite16", &VNPyDevice::I2CWrite16)
        .def("I2CRead8", &VNPyDevice::I2CRead8)
        .def("I2CRead16", &VNPyDevice::I2CRead16)
        .def("SPICommand", &VNPyDevice::SPICommand)
        .def("GetCameraObject", &VNPyDevice::GetCameraObject);

    // GetCameraObject depends on this registration: without it Boost.Python has no converter for
    // the VNPyCamera it returns by value.
    class_<VNPyCamera> camera("VNPyCamera", init<uint32_t>());
    DefineFeatureAccess<VNPyCamera>(camera);
}
