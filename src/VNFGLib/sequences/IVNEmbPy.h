#pragma once

// The interface between the grabber library and the embedded-Python library
// "libVNEmbPy.so", which exports
//
//     extern "C" IVNEmbPy* EmbPyFactory();
//
// returning its process-wide implementation. Both libraries are built from
// the same declarations of SequenceStep_Script.

#include <json/json.h>

#include "FGStatus.h"

class SequenceStep_Script;

class IVNEmbPy {
public:
    // Runs the step's script with the new value of the triggering feature;
    // FGSTATUS_OK, FGSTATUS_UNKNOWN_ERROR, or FGSTATUS_SCRIPT_TIME_LIMIT when
    // the script ran past its time limit (it may still run) or an earlier
    // one still does.
    virtual FGSTATUS Perform(const SequenceStep_Script& step, const Json::Value& value) const = 0;

protected:
    ~IVNEmbPy() = default;
};

extern "C" {
typedef IVNEmbPy* (*EmbPyFactoryFunction)();
}
