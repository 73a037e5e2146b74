#include "HostCallGate.h"

#include <Python.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace {

// Never destroyed: threads parked at the gate keep using it after the
// process's static records are gone.
struct Gate {
    std::mutex lock;
    std::condition_variable left;
    int inside = 0;
    bool closed = false;
};

Gate& TheGate() {
    static Gate* gate = new Gate;
    return *gate;
}

// How many passes of the calling thread are in progress.
thread_local int t_passes = 0;

// A parked thread that holds the interpreter's lock lets it go: the exit
// hands it to a thread that keeps it (StartInterpreterOnce).
[[noreturn]] void ParkForGood() {
    if (Py_IsInitialized() && PyGILState_Check()) PyEval_SaveThread();
    for (;;) pause();
}

// Counts `passes` more for the calling thread, or parks it once the gate
// has closed; a thread already inside goes on, its call being in progress.
void EnterGate(int passes) {
    Gate& gate = TheGate();
    std::unique_lock<std::mutex> guard(gate.lock);
    if (gate.closed && t_passes == 0) {
        guard.unlock();
        ParkForGood();
    }
    gate.inside += passes;
    t_passes += passes;
}

void LeaveGate(int passes) {
    Gate& gate = TheGate();
    std::lock_guard<std::mutex> guard(gate.lock);
    gate.inside -= passes;
    t_passes -= passes;
    gate.left.notify_all();
}

}  // namespace

HostCall::HostCall() { EnterGate(1); }

HostCall::~HostCall() { LeaveGate(1); }

ScriptCodeRuns::ScriptCodeRuns() : m_passes(t_passes) {
    if (m_passes > 0) LeaveGate(m_passes);
}

ScriptCodeRuns::~ScriptCodeRuns() {
    if (m_passes > 0) EnterGate(m_passes);
}

void CloseHostCallGate() {
    Gate& gate = TheGate();
    std::unique_lock<std::mutex> guard(gate.lock);
    gate.closed = true;
    gate.left.wait(guard, [&gate] { return gate.inside == t_passes; });
}
