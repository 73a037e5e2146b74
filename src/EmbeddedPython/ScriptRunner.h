#pragma once

// The thread that runs the scripts of scripted steps, one run at a time.
// A step performed on any other thread hands its run over and waits for its
// end at most the run's time limit, and the short while the interruption at
// the limit takes to stop plain Python code. A run still going then goes on
// without its caller: the caller gets RunOutcome::TimeLimit, and every step
// performed until that run ends is refused at once with the same outcome
// (the first refusal logs why). The thread and its state are never freed
// and the thread is never joined: nothing waits for a run at the process's
// exit.

#include <cstdint>
#include <memory>

#include "ScriptExecution.h"

namespace ScriptRunner {

// Runs `run` on the runner's thread, started by the first call; throws
// std::system_error when the thread cannot start.
RunOutcome Run(std::shared_ptr<const ScriptRun> run, uint32_t limitMs);

// Whether the calling thread is the runner's: a step performed there (by a
// script's own write) runs in place, inside the run that performed it.
bool OnRunnerThread();

}  // namespace ScriptRunner
