#pragma once

// One run of a script, executed on the calling thread: the interpreter's
// lock is taken for it, the namespace of "__main__" (shared by every run, so
// a global bound by one script is seen by the next) binds the grabber as
// "vndevice" and the trigger as "vntrigger", sys.stdout and sys.stderr point
// at the log, and the script executes with that namespace as its globals
// and locals. A run performed by a script's own write (nested in the run on
// this thread) gives the outer script its bindings and output back.

#include <cstdint>

#include "ScriptRun.h"

enum class RunOutcome {
    Completed,  // the script ran to its end
    Failed,     // anything failed or raised (logged at error level, each text once)
    TimeLimit,  // the run passed its time limit
};

// Executes `run`. The time limit (`limitMs`, 0: none) interrupts its Python
// code (ScriptTimeLimit); a nested run falls under the limit of the run it is
// nested in. Never throws.
RunOutcome ExecuteScriptRun(const ScriptRun& run, uint32_t limitMs);
