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
// std::runtime_error when it cannot start. It also arranges what happens at
// the process's exit, before the grabber library's records and this library
// go away: the gate of calls from scripts closes (HostCallGate; calls in
// progress, which are library calls, end first), and a thread of its own
// takes the interpreter's lock and keeps it, so that the threads of scripts
// stop where they are. The exit waits for that thread only briefly: a
// script may hold the lock inside one long call of Python's own (a sum over
// a huge range, a backtracking regular expression); the process then ends
// at once with its exit status, its standard streams flushed, without the
// static destructors that would release Python objects under that script.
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

// Lets the interpreter's lock go while it lives when the calling thread
// holds it (a Python thread of a script that performs a step, waiting for
// the runner's thread).
class InterpreterLockReleased {
public:
    InterpreterLockReleased();
    ~InterpreterLockReleased();
    InterpreterLockReleased(const InterpreterLockReleased&) = delete;
    InterpreterLockReleased& operator=(const InterpreterLockReleased&) = delete;

private:
    void* m_state;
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
