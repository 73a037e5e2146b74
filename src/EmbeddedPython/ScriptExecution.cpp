#include "ScriptExecution.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>
#include <boost/python.hpp>

#include <exception>
#include <optional>
#include <string>

#include "EmbPyLogger.h"
#include "EmbeddedInterpreter.h"
#include "HostCallGate.h"
#include "LoggedOnce.h"
#include "PythonErrorText.h"
#include "VNEmbPyModule.h"
#include "VNTrigger.h"

VNEMBPY_BIND_LOGGER();

namespace {

// How many runs the calling thread is inside.
thread_local int t_runDepth = 0;

class RunDepth {
public:
    RunDepth() { ++t_runDepth; }
    ~RunDepth() { --t_runDepth; }
    RunDepth(const RunDepth&) = delete;
    RunDepth& operator=(const RunDepth&) = delete;
};

// A run nested in another (a step triggered by the outer script's own
// write) gives the outer script back its vndevice, vntrigger and output
// streams, with any partial line they hold.
class OuterRunBindings {
public:
    OuterRunBindings() {
        if (t_runDepth < 2) return;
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

boost::python::object OwnedPyObject(PyObject* object) { return boost::python::object(boost::python::handle<>(object)); }

// Prepares the namespace and executes the script; Python failures throw
// error_already_set. Call with the interpreter's lock held.
void ExecuteScript(const ScriptRun& run) {
    using boost::python::object;
    object main = boost::python::import("__main__");
    object ns = main.attr("__dict__");
    object module = boost::python::import(kVNEmbPyModuleName);
    object sys = boost::python::import("sys");
    sys.attr("stderr") = module.attr("PythonStdIoRedirect")();
    sys.attr("stdout") = module.attr("PythonStdIoRedirect")();
    ns["vndevice"] = module.attr("VNPyDevice")(run.handle);
    ns["vntrigger"] =
        module.attr("VNTrigger")(TriggerIdOf(run.triggerKind, run.triggerId), TriggerValueOf(run.argument));

    object bytes =
        OwnedPyObject(PyBytes_FromStringAndSize(run.source.data(), static_cast<Py_ssize_t>(run.source.size())));
    object path = OwnedPyObject(PyUnicode_DecodeFSDefault(run.path.c_str()));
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

// What went wrong in a run, logged once the script's code is over.
struct RunFailure {
    ScriptFailureKind kind = ScriptFailureKind::Standard;
    std::string text;        // empty: nothing went wrong
    bool everyTime = false;  // logged each time, not once per text
    bool expired = false;
};

// The part of a run in which the script's code may run: the bindings, the
// script, the text of its error (its own __str__) and the flush of its
// output (its own streams). The time limit's watcher is joined without the
// interpreter's lock, after this part.
RunFailure ExecuteScriptCode(const ScriptRun& run, std::optional<ScriptTimeLimit>& limit, uint32_t limitMs) {
    const ScriptCodeRuns code;
    const InterpreterLock lock;
    const OuterRunBindings outer;
    RunFailure failure;
    try {
        if (t_runDepth == 1) limit.emplace(limitMs);
        ExecuteScript(run);
    } catch (const boost::python::error_already_set&) {
        if (limit) limit->Finish();
        failure = {ScriptFailureKind::Python, "boost::python::error_already_set: " + TakePythonErrorText()};
    } catch (const std::exception& e) {
        failure = {ScriptFailureKind::Standard, std::string("std::exception: ") + e.what()};
    } catch (const boost::exception& e) {
        failure = {ScriptFailureKind::Boost, "boost::exception: " + boost::diagnostic_information(e)};
    } catch (...) {
        failure = {ScriptFailureKind::Standard, "UNKNOWN::exception: try harder", true};
    }
    if (limit) {
        limit->Finish();
        failure.expired = limit->Expired();
    }
    FlushScriptOutput();
    return failure;
}

}  // namespace

RunOutcome ExecuteScriptRun(const ScriptRun& run, uint32_t limitMs) {
    const RunDepth depth;
    RunFailure failure;
    {
        std::optional<ScriptTimeLimit> limit;
        failure = ExecuteScriptCode(run, limit, limitMs);
    }
    const HostCall bookkeeping;
    if (!failure.text.empty() && (failure.everyTime || FirstTimeMet(failure.kind, failure.text)))
        VNLOG(Poco::Message::PRIO_ERROR, "%s", failure.text.c_str());
    if (failure.expired) {
        const std::string text = "Script '" + run.path + "' ran longer than its limit of " + std::to_string(limitMs) +
                                 " ms and was interrupted";
        if (FirstTimeMet(ScriptFailureKind::Standard, text)) VNLOG(Poco::Message::PRIO_ERROR, "%s", text.c_str());
        return RunOutcome::TimeLimit;
    }
    return failure.text.empty() ? RunOutcome::Completed : RunOutcome::Failed;
}
