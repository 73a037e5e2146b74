#include "VNEmbPyProxy.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>
#include <boost/python.hpp>

#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "EmbPyLogger.h"
#include "EmbeddedInterpreter.h"
#include "LoggedOnce.h"
#include "PythonErrorText.h"
#include "ScriptSource.h"
#include "VNEmbPyModule.h"
#include "VNSettings.h"
#include "VNTrigger.h"
#include "sequences/SequenceSteps.h"

VNEMBPY_BIND_LOGGER();

namespace {

VNEmbPyProxy s_vnEmbPyProxy;

// Runs follow one another; a run started by a script's own library call
// (a feature write that triggers another scripted step) nests in its caller.
std::recursive_mutex& ScriptRunLock() {
    static std::recursive_mutex lock;
    return lock;
}

// How many runs the run lock's holder is inside; guarded by the run lock.
int s_runDepth = 0;

// A run nested in another (a step triggered by the outer script's own
// write) gives the outer script back its vndevice, vntrigger and output
// streams, with any partial line they hold.
class OuterRunBindings {
public:
    OuterRunBindings() {
        if (s_runDepth < 2) return;
        m_ns = PyModule_GetDict(PyImport_AddModule("__main__"));  // borrowed
        for (int i = 0; i < 2; ++i) {
            m_streams[i] = PySys_GetObject(kStreamNames[i]);
            Py_XINCREF(m_streams[i]);
            m_globals[i] = m_ns != nullptr ? PyDict_GetItemString(m_ns, kGlobalNames[i]) : nullptr;
            Py_XINCREF(m_globals[i]);
        }
    }
    ~OuterRunBindings() {
        if (m_ns == nullptr) return;
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        for (int i = 0; i < 2; ++i) {
            if (m_streams[i] != nullptr) PySys_SetObject(kStreamNames[i], m_streams[i]);
            if (m_globals[i] != nullptr) PyDict_SetItemString(m_ns, kGlobalNames[i], m_globals[i]);
            Py_XDECREF(m_streams[i]);
            Py_XDECREF(m_globals[i]);
        }
        PyErr_Clear();
        PyErr_Restore(type, value, traceback);
    }
    OuterRunBindings(const OuterRunBindings&) = delete;
    OuterRunBindings& operator=(const OuterRunBindings&) = delete;

private:
    static constexpr const char* kStreamNames[2] = {"stdout", "stderr"};
    static constexpr const char* kGlobalNames[2] = {"vndevice", "vntrigger"};
    PyObject* m_ns = nullptr;
    PyObject* m_streams[2] = {};
    PyObject* m_globals[2] = {};
};

boost::python::object OwnedPyObject(PyObject* object) {
    return boost::python::object(boost::python::handle<>(object));
}

// Prepares the namespace and executes the script; Python failures throw
// error_already_set. Call with the interpreter's lock held.
void ExecuteScript(const SequenceStep_Script& step, const Json::Value& argument, const std::string& source) {
    using boost::python::object;
    object main = boost::python::import("__main__");
    object ns = main.attr("__dict__");
    object module = boost::python::import(kVNEmbPyModuleName);
    object sys = boost::python::import("sys");
    sys.attr("stderr") = module.attr("PythonStdIoRedirect")();
    sys.attr("stdout") = module.attr("PythonStdIoRedirect")();
    ns["vndevice"] = module.attr("VNPyDevice")(step.Handle());
    ns["vntrigger"] = module.attr("VNTrigger")(TriggerIdOf(step), TriggerValueOf(argument));

    object bytes = OwnedPyObject(PyBytes_FromStringAndSize(source.data(), static_cast<Py_ssize_t>(source.size())));
    object path = OwnedPyObject(PyUnicode_DecodeFSDefault(step.ScriptPath().c_str()));
    object compile = boost::python::import("builtins").attr("compile");
    object code = compile(bytes, path, "exec");
    OwnedPyObject(PyEval_EvalCode(code.ptr(), ns.ptr(), ns.ptr()));
}

// Hands the script's last partial lines of output to the log.
void FlushScriptOutput() {
    for (const char* name : {"stdout", "stderr"}) {
        PyObject* stream = PySys_GetObject(name);  // borrowed
        PyObject* result = stream != nullptr ? PyObject_CallMethod(stream, "flush", nullptr) : nullptr;
        Py_XDECREF(result);
    }
    PyErr_Clear();
}

void LogPythonFailure() {
    const std::string text = TakePythonErrorText();
    if (FirstTimeMet(ScriptFailureKind::Python, text))
        VNLOG(Poco::Message::PRIO_ERROR, "boost::python::error_already_set: %s", text.c_str());
}

// The time limit of one run, from the setting (read at each run; 0: none).
// A run holds the lock of the feature write that triggered it: a script that
// never ends would block every feature access on that grabber.
uint32_t ScriptTimeLimitMs() {
    uint32_t limit = 10000;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNEmbPy.ScriptTimeLimitMs", limit, 10000,
                              false, "Time limit of one scripted step in ms (0: none)");
    return limit;
}

// One run; throws what it does not handle itself.
bool RunScript(const SequenceStep_Script& step, const Json::Value& argument) {
    const std::string source = ReadScriptSource(step);
    const uint32_t limitMs = ScriptTimeLimitMs();
    StartInterpreterOnce();
    std::optional<ScriptTimeLimit> limit;  // its watcher is joined after the lock is released
    InterpreterLock lock;
    OuterRunBindings outer;
    limit.emplace(limitMs);
    bool ran = false;
    try {
        ExecuteScript(step, argument, source);
        ran = true;
    } catch (const boost::python::error_already_set&) {
        limit->Finish();
        LogPythonFailure();
    } catch (...) {
        limit->Finish();
        FlushScriptOutput();
        throw;
    }
    limit->Finish();
    if (limit->Expired()) {
        ran = false;
        const std::string text = "Script '" + step.ScriptPath() + "' ran longer than its limit of " +
                                 std::to_string(limitMs) + " ms and was interrupted";
        if (FirstTimeMet(ScriptFailureKind::Standard, text)) VNLOG(Poco::Message::PRIO_ERROR, "%s", text.c_str());
    }
    FlushScriptOutput();
    return ran;
}

}  // namespace

FGSTATUS VNEmbPyProxy::Perform(const SequenceStep_Script& step, const Json::Value& argument) const {
    bool ran = false;
    try {
        std::lock_guard<std::recursive_mutex> guard(ScriptRunLock());
        ++s_runDepth;
        struct RunDepth {
            ~RunDepth() { --s_runDepth; }
        } depth;
        VNLOG(Poco::Message::PRIO_DEBUG, "Executing script '%s'", step.ScriptPath().c_str());
        try {
            ran = RunScript(step, argument);
        } catch (const std::exception& e) {
            if (FirstTimeMet(ScriptFailureKind::Standard, e.what()))
                VNLOG(Poco::Message::PRIO_ERROR, "std::exception: %s", e.what());
        } catch (const boost::exception& e) {
            const std::string text = boost::diagnostic_information(e);
            if (FirstTimeMet(ScriptFailureKind::Boost, text))
                VNLOG(Poco::Message::PRIO_ERROR, "boost::exception: %s", text.c_str());
        }
    } catch (...) {
        VNLOG(Poco::Message::PRIO_ERROR, "UNKNOWN::exception: %s", "try harder");
        ran = false;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "success: %s!", ran ? "true" : "false");
    return ran ? FGSTATUS_OK : FGSTATUS_UNKNOWN_ERROR;
}

IVNEmbPy* EmbPyFactory() { return &s_vnEmbPyProxy; }
