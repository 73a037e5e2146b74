/*
 * Copies what a run needs out of the step and reads the script's text last, from the same step.
 */
#include "ScriptRun.h"

#include "ScriptSource.h"
#include "sequences/SequenceSteps.h"

ScriptRun::ScriptRun(const SequenceStep_Script& step, const Json::Value& value)
    : path(step.ScriptPath()),
      handle(step.Handle()),
      triggerKind(step.GetTriggerType()),
      triggerId(step.Trigger()),
      argument(value),
      source(ReadScriptSource(step)) {}
