#pragma once

// The Python interpreter of the process, started by the first script run and
// never shut down. It runs with an isolated configuration (no PYTHON*
// variables, no user site, no signal handlers, no bytecode files written)
// over the Python installation the library was built against, with the
// module "VNEmbPy" built in. Once started, no thread holds its lock between
// runs; a run takes it with InterpreterLock.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Starts the interpreter when no run has started it yet; throws
// std::runtime_error when it cannot start. Call it with the runs serialised.
// It also arranges that at the process's exit the exiting thread takes the
// interpreter's lock and keeps it: Python threads that scripts left running
// stop where they are (a library call in progress keeps the lock and so ends
// first) before the grabber library's records and this library go away.
void StartInterpreterOnce();

// The time limit of one run on the calling thread: once `limitMs` have
// passed (0: no limit) a watcher thread raises the exception
// VNEmbPy.ScriptTimeLimitExceeded (a BaseException, which "except
// Exception" does not catch) in the run's Python code, and again every 100
// ms until the run is over. Code in a blocking call (a long time.sleep) is
// interrupted only when the call returns.
class ScriptTimeLimit {
public:
    // Call with the interpreter's lock held, on the run's thread.
    explicit ScriptTimeLimit(uint32_t limitMs);
    // Joins the watcher; call without the interpreter's lock.
    ~ScriptTimeLimit();
    ScriptTimeLimit(const ScriptTimeLimit&) = delete;
    ScriptTimeLimit& operator=(const ScriptTimeLimit&) = delete;

    // The run is over: nothing is raised any more, and an interruption not
    // yet delivered is withdrawn. Call with the interpreter's lock held.
    void Finish();
    // Whether the run was interrupted (after Finish).
    bool Expired() const { return m_expired; }

private:
    void Watch(uint32_t limitMs);

    unsigned long m_pythonThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    bool m_expired = false;
    std::thread m_watcher;
};

// Holds the interpreter's lock for the calling thread while it lives.
class InterpreterLock {
public:
    InterpreterLock();
    ~InterpreterLock();
    InterpreterLock(const InterpreterLock&) = delete;
    InterpreterLock& operator=(const InterpreterLock&) = delete;

private:
    int m_state;
};
