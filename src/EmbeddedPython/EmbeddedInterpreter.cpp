#include "EmbeddedInterpreter.h"

#include <Python.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "EmbPyLogger.h"
#include "VNEmbPyModule.h"

VNEMBPY_BIND_LOGGER();

namespace {

std::mutex& InterpreterStateLock() {
    static std::mutex lock;
    return lock;
}

bool s_interpreterStarted = false;

// A host program that runs Python itself started the interpreter before us:
// the built-in table is closed, so the module joins sys.modules directly.
void AddModuleToRunningInterpreter() {
    PyGILState_STATE state = PyGILState_Ensure();
    PyObject* module = PyInit_VNEmbPy();
    const bool added = module != nullptr && PyDict_SetItemString(PyImport_GetModuleDict(), kVNEmbPyModuleName, module) == 0;
    Py_XDECREF(module);
    if (!added) PyErr_Clear();
    PyGILState_Release(state);
    if (!added) throw std::runtime_error("the module VNEmbPy could not join the running interpreter");
}

void StartOwnInterpreter() {
    if (PyImport_AppendInittab(kVNEmbPyModuleName, &PyInit_VNEmbPy) == -1)
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to Register the module with the interpreter");
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;
    config.write_bytecode = 0;
    PyStatus status = PyConfig_SetBytesString(&config, &config.home, VNEMBPY_PYTHON_HOME);
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status))
        throw std::runtime_error(std::string("the Python interpreter did not start: ") +
                                 (status.err_msg != nullptr ? status.err_msg : "no reason given"));
    // Runs take the lock when they need it, from whatever thread.
    PyEval_SaveThread();
}

}  // namespace

void StartInterpreterOnce() {
    std::lock_guard<std::mutex> guard(InterpreterStateLock());
    if (s_interpreterStarted) return;
    if (Py_IsInitialized())
        AddModuleToRunningInterpreter();
    else
        StartOwnInterpreter();
    s_interpreterStarted = true;
    VNLOG(Poco::Message::PRIO_DEBUG, "Python %s started", Py_GetVersion());
}

InterpreterLock::InterpreterLock() : m_state(PyGILState_Ensure()) {}

InterpreterLock::~InterpreterLock() { PyGILState_Release(static_cast<PyGILState_STATE>(m_state)); }
