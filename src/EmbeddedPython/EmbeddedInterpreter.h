#pragma once

// The Python interpreter of the process, started by the first script run and
// never shut down. It runs with an isolated configuration (no PYTHON*
// variables, no user site, no signal handlers, no bytecode files written)
// over the Python installation the library was built against, with the
// module "VNEmbPy" built in. Once started, no thread holds its lock between
// runs; a run takes it with InterpreterLock.

// Starts the interpreter when no run has started it yet; throws
// std::runtime_error when it cannot start. Call it with the runs serialised.
void StartInterpreterOnce();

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
