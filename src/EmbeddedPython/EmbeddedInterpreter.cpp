#include "EmbeddedInterpreter.h"

#include <Python.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "EmbPyLogger.h"
#include "HostCallGate.h"
#include "VNEmbPyModule.h"

VNEMBPY_BIND_LOGGER();

namespace {

std::mutex& InterpreterStateLock() {
    static std::mutex lock;
    return lock;
}

bool s_interpreterStarted = false;

// The exception a run's time limit raises; made once, under the
// interpreter's lock.
PyObject* s_timeLimitExceeded = nullptr;

PyObject* TimeLimitExceededType() {
    if (s_timeLimitExceeded == nullptr)
        s_timeLimitExceeded = PyErr_NewException("VNEmbPy.ScriptTimeLimitExceeded", PyExc_BaseException, nullptr);
    return s_timeLimitExceeded;
}

// How long the exit waits for the keeper of the interpreter's lock.
constexpr std::chrono::milliseconds kKeeperWait(200);

// The thread that takes the interpreter's lock at the exit and keeps it.
// Never freed: it outlives the process's static records.
struct LockKeeper {
    std::mutex lock;
    std::condition_variable taken;
    bool holds = false;
};

[[noreturn]] void KeepInterpreterLock(LockKeeper* keeper) {
    PyGILState_Ensure();
    {
        std::lock_guard<std::mutex> guard(keeper->lock);
        keeper->holds = true;
    }
    keeper->taken.notify_all();
    for (;;) pause();
}

// Whether the keeper took the lock within the wait. Without a thread of its
// own, the exiting thread takes the lock itself.
bool HandInterpreterLockToKeeper() {
    auto* keeper = new LockKeeper;
    try {
        std::thread([keeper] { KeepInterpreterLock(keeper); }).detach();
    } catch (const std::system_error&) {
        PyGILState_Ensure();
        return true;
    }
    std::unique_lock<std::mutex> guard(keeper->lock);
    return keeper->taken.wait_for(guard, kKeeperWait, [keeper] { return keeper->holds; });
}

// At exit: no script reaches the process any more (see StartInterpreterOnce).
// An exit from inside a script keeps the lock the exiting thread holds. A
// script that keeps the lock inside one long call leaves the process no
// safe way on: Boost.Python's static objects, destroyed after this, give up
// their Python references, which only the lock's holder may do. The process
// then ends here with its exit status, its standard streams flushed.
void StopScriptsAtExit(int status, void* /*unused*/) {
    CloseHostCallGate();
    if (!Py_IsInitialized() || PyGILState_Check() || HandInterpreterLockToKeeper()) return;
    std::fflush(nullptr);
    _exit(status);
}

// A host program that runs Python itself started the interpreter before us:
// the built-in table is closed, so the module joins sys.modules directly.
void AddModuleToRunningInterpreter() {
    PyGILState_STATE state = PyGILState_Ensure();
    PyObject* module = PyInit_VNEmbPy();
    const bool added =
        module != nullptr && PyDict_SetItemString(PyImport_GetModuleDict(), kVNEmbPyModuleName, module) == 0;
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
    // The text of a script's error is made with the module traceback: its
    // first import does not eat into the time limit of a run.
    PyObject* traceback = PyImport_ImportModule("traceback");
    if (traceback == nullptr) PyErr_Clear();
    Py_XDECREF(traceback);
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
    // Registered after the grabber library was loaded, so that it runs
    // before that library's records are destroyed.
    on_exit(&StopScriptsAtExit, nullptr);
    VNLOG(Poco::Message::PRIO_DEBUG, "Python %s started", Py_GetVersion());
}

ScriptTimeLimit::ScriptTimeLimit(uint32_t limitMs) : m_pythonThread(PyThread_get_thread_ident()) {
    if (TimeLimitExceededType() == nullptr) PyErr_Clear();
    if (limitMs > 0 && s_timeLimitExceeded != nullptr) m_watcher = std::thread([this, limitMs] { Watch(limitMs); });
}

ScriptTimeLimit::~ScriptTimeLimit() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
    if (m_watcher.joinable()) m_watcher.join();
}

void ScriptTimeLimit::Finish() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_finished = true;
    // Raised after the script's last check: it must not reach later code.
    if (m_expired) PyThreadState_SetAsyncExc(m_pythonThread, nullptr);
    m_changed.notify_all();
}

void ScriptTimeLimit::Watch(uint32_t limitMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_changed.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_finished; })) return;
    while (!m_finished) {
        lock.unlock();
        // The interpreter's lock first, then ours, as Finish takes them: the
        // run cannot end between the check and the raise.
        const PyGILState_STATE state = PyGILState_Ensure();
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (!m_finished) {
                m_expired = true;
                PyThreadState_SetAsyncExc(m_pythonThread, s_timeLimitExceeded);
            }
        }
        PyGILState_Release(state);
        lock.lock();
        m_changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_finished; });
    }
}

InterpreterLockReleased::InterpreterLockReleased()
    : m_state(Py_IsInitialized() && PyGILState_Check() ? PyEval_SaveThread() : nullptr) {}

InterpreterLockReleased::~InterpreterLockReleased() {
    if (m_state != nullptr) PyEval_RestoreThread(static_cast<PyThreadState*>(m_state));
}

InterpreterLock::InterpreterLock() : m_state(PyGILState_Ensure()) {}

InterpreterLock::~InterpreterLock() { PyGILState_Release(static_cast<PyGILState_STATE>(m_state)); }
