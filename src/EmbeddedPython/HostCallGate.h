#pragma once

// The gate between scripts and the rest of the process. Every grabber
// library call and every log record that Python code causes (through the
// objects scripts see and their output streams) passes it as a HostCall; the
// runner passes it for its own bookkeeping after a run. A pass holds no
// Python work (a conversion or an allocation may run a script's own code). At the process's exit the gate closes:
// it waits for the calls in progress to end (library calls, which end) and
// from then on parks every thread that would pass it for as long as the
// process lives, so that no script reaches the grabber library, the log or
// this library's records while they are destroyed. Python code itself is
// not a call in progress: a script that never ends never holds the exit up.

// One pass through the gate, for as long as it lives; passes nest on a
// thread. Parks the thread for good when the gate has closed.
class HostCall {
public:
    HostCall();
    ~HostCall();
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;
};

// Script code runs on this thread while it lives: the thread's passes in
// progress (a script's write that performs a nested step) stop counting,
// and count again when it ends (parking the thread if the gate closed
// meanwhile).
class ScriptCodeRuns {
public:
    ScriptCodeRuns();
    ~ScriptCodeRuns();
    ScriptCodeRuns(const ScriptCodeRuns&) = delete;
    ScriptCodeRuns& operator=(const ScriptCodeRuns&) = delete;

private:
    int m_passes;
};

// Closes the gate and waits until no other thread is inside it.
void CloseHostCallGate();

// `call()` as one pass.
template <class Call>
auto InHostCall(Call&& call) {
    const HostCall pass;
    return call();
}
