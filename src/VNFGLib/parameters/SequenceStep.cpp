/*
 * Keeps a step's own copy of its trigger until the step is destroyed, and refuses register access
 * for steps that do not override it.
 */
#include "parameters/SequenceStep.h"

SequenceStep::SequenceStep(TriggerType triggerType, const Json::Value& trigger)
    : m_triggerType(triggerType), m_trigger(new Json::Value(trigger)) {}

SequenceStep::~SequenceStep() { delete m_trigger; }

FGSTATUS SequenceStep::Perform(void* /*buffer*/, long /*address*/, long /*length*/) const {
    return FGSTATUS_OPERATION_BLOCKED;
}

FGSTATUS SequenceStep::Perform(const void* /*buffer*/, long /*address*/, long /*length*/) const {
    return FGSTATUS_OPERATION_BLOCKED;
}
