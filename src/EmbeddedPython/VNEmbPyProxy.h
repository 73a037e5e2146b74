#pragma once

// The library's implementation of IVNEmbPy, returned by EmbPyFactory: one
// object for the process, without data.
//
// One run (Perform) reads the step's script, starts the interpreter on the
// first run, binds in the namespace of "__main__" (shared by every run, so
// a global bound by one script is seen by the next) the grabber as
// "vndevice" and the trigger as "vntrigger", points sys.stdout and sys.stderr
// at the log, and executes the script with that namespace as its globals and
// locals. Runs from several threads take place one after the other; a
// script step performed by a script's own call runs inside it.

#include "sequences/IVNEmbPy.h"

class VNEmbPyProxy final : public IVNEmbPy {
public:
    // FGSTATUS_OK when the script ran to its end; FGSTATUS_UNKNOWN_ERROR when
    // anything failed or raised (logged at error level, each distinct text
    // once per process). Never throws.
    FGSTATUS Perform(const SequenceStep_Script& step, const Json::Value& argument) const override;
};

extern "C" __attribute__((visibility("default"))) IVNEmbPy* EmbPyFactory();
