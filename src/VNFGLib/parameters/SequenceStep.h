#pragma once

// One step of a sequence: a small action built from a JSON step object that a
// scripted address reflector runs on a register access, or that a device-XML
// parameter reflector runs when a parameter takes its trigger value. Steps
// are immutable once built and shared between the sequences that hold them.

#include <json/json.h>

#include <cstdint>
#include <memory>

#include "FGStatus.h"
#include "VNFGLibExport.h"

class VNFG_API SequenceStep {
public:
    enum TriggerType : uint32_t {
        // Run by a register access of a scripted address reflector.
        AddressAccess = 1,
        // Run by a parameter value change.
        ParameterChange = 2,
    };
    enum class Operation : uint32_t { Read = 0, Write = 1 };

    // `trigger`: the name of the triggering parameter (ParameterChange), or
    // null or a variable name (AddressAccess).
    SequenceStep(TriggerType triggerType, const Json::Value& trigger);
    virtual ~SequenceStep();
    SequenceStep(const SequenceStep&) = delete;
    SequenceStep& operator=(const SequenceStep&) = delete;

    // Runs the step as a triggered step with the parameter's new value.
    virtual void Perform(const Json::Value& value) const = 0;
    // Runs the step during a read, respectively a write, of the reflected
    // address; the base refuses with FGSTATUS_OPERATION_BLOCKED.
    virtual FGSTATUS Perform(void* buffer, long address, long length) const;
    virtual FGSTATUS Perform(const void* buffer, long address, long length) const;

    TriggerType GetTriggerType() const { return m_triggerType; }
    const Json::Value& Trigger() const { return *m_trigger; }
    Operation GetOperation() const { return m_operation; }

protected:
    TriggerType m_triggerType;
    Json::Value* m_trigger;
    Operation m_operation = Operation::Write;
};
