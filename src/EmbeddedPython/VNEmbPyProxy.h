#pragma once

// The library's implementation of IVNEmbPy, returned by EmbPyFactory: one
// object for the process, without data.
//
// One run (Perform) reads the step's script, starts the interpreter on the
// first run and has the runner's thread execute it (ScriptRunner,
// ScriptExecution), waiting at most the run's time limit
// ("VNEmbPy.ScriptTimeLimitMs"). Runs from several threads take place one
// after the other; a script step performed by a script's own call runs
// inside it.

#include "sequences/IVNEmbPy.h"

class VNEmbPyProxy final : public IVNEmbPy {
public:
    // FGSTATUS_OK when the script ran to its end; FGSTATUS_UNKNOWN_ERROR when
    // anything failed or raised (logged at error level, each distinct text
    // once per process); FGSTATUS_SCRIPT_TIME_LIMIT when the run passed its
    // time limit (interrupted, or still running without its caller), or
    // was refused because an earlier run still does. Never throws.
    FGSTATUS Perform(const SequenceStep_Script& step, const Json::Value& argument) const override;
};

extern "C" __attribute__((visibility("default"))) IVNEmbPy* EmbPyFactory();
