#pragma once

// One run of a scripted step: what the run needs of the step and of the
// value, copied when the step is performed. The run may outlive the call
// that performed the step (a caller stops waiting at the run's time limit),
// so it keeps nothing of the caller's.

#include <json/json.h>

#include <cstdint>
#include <string>

#include "parameters/SequenceStep.h"

class SequenceStep_Script;

struct ScriptRun {
    // Reads the step's script; throws std::runtime_error with the reason
    // when it cannot be read.
    ScriptRun(const SequenceStep_Script& step, const Json::Value& argument);

    std::string path;
    uint32_t handle;
    SequenceStep::TriggerType triggerKind;
    Json::Value triggerId;
    Json::Value argument;
    std::string source;
};
