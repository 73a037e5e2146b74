// Steps on the board's registers and the port's variables.

#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "ports/WordAccess.h"
#include "sequences/SequenceSteps.h"

// Carries out sequence steps on one board register or on one variable of the port. The overload
// with a writable buffer serves a read access, the one with a const buffer a write access, and the
// one with a Json value a triggered parameter change. A step set to the opposite operation answers
// a buffer access with FGSTATUS_OPERATION_BLOCKED before it touches hardware or variable.
// Variables are held by pointer, so a value stored by a variable step is what a later register
// step bound to the same variable writes.
VNFG_BIND_UNIT_LOGGER("XMLParameters");

SequenceStep_HW::SequenceStep_HW(TriggerType triggerType, const Json::Value& trigger, VNHWHANDLE hwHandle)
    : SequenceStep(triggerType, trigger), m_hwHandle(hwHandle) {}

// Writes the fixed m_value: neither the triggering value nor a bound variable plays a part. With
// no status to return, a failed write shows up in the log alone.
void SequenceStep_HW::Perform(const Json::Value& /*value*/) const {
    uint32_t word = m_value;
    const bool ok = VNHW_RegisterWrite(m_hwHandle, m_hw_address, &word, 1) == HW_OK;
    VNLOG(Poco::Message::PRIO_DEBUG, "Writing value 0x%X to address 0x%lX %s", m_value,
          static_cast<unsigned long>(m_hw_address), ok ? "succeeded" : "failed");
}

FGSTATUS SequenceStep_HW::Perform(void* buffer, long /*address*/, long length) const {
    if (m_operation == Operation::Write) {
        VNLOG(Poco::Message::PRIO_ERROR, "Operation::Write to m_hw_address 0x%lX",
              static_cast<unsigned long>(m_hw_address));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_OPERATION_BLOCKED", FGSTATUS_OPERATION_BLOCKED);
        return FGSTATUS_OPERATION_BLOCKED;
    }
    // A read step naming a variable reads nothing.
    if (m_virtualVariable != nullptr) return FGSTATUS_OK;
    uint32_t word = 0;
    const bool ok = VNHW_RegisterRead(m_hwHandle, m_hw_address, &word, 1) == HW_OK;
    // The caller's buffer is filled after a successful read only; on failure it keeps its old
    // content.
    if (ok) PutWordOfAccess(buffer, length, word);
    VNLOG(Poco::Message::PRIO_DEBUG, "Reading from m_hw_address 0x%lX %s, pDataWords: %u",
          static_cast<unsigned long>(m_hw_address), ok ? "succeeded" : "failed", word);
    // A read that fails is the port's error and ends the sequence.
    return ok ? FGSTATUS_OK : FGSTATUS_HARDWARE_ERROR;
}

FGSTATUS SequenceStep_HW::Perform(const void* buffer, long /*address*/, long length) const {
    if (m_operation == Operation::Read) {
        VNLOG(Poco::Message::PRIO_ERROR, "Operation::Read from m_hw_address 0x%lX",
              static_cast<unsigned long>(m_hw_address));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_OPERATION_BLOCKED", FGSTATUS_OPERATION_BLOCKED);
        return FGSTATUS_OPERATION_BLOCKED;
    }
    // A bound variable takes precedence, and the caller's buffer is then not looked at.
    uint32_t word = m_virtualVariable != nullptr ? m_virtualVariable->value : WordOfAccess(buffer, length);
    const bool ok = VNHW_RegisterWrite(m_hwHandle, m_hw_address, &word, 1) == HW_OK;
    VNLOG(Poco::Message::PRIO_DEBUG, "Writing value 0x%X from %s %s to m_hw_address 0x%lX %s", word,
          m_virtualVariable != nullptr ? "VirtualVariable" : "*pBuffer",
          m_virtualVariable != nullptr ? m_virtualVariable->name.c_str() : "", static_cast<unsigned long>(m_hw_address),
          ok ? "succeeded" : "failed");
    return ok ? FGSTATUS_OK : FGSTATUS_UNKNOWN_ERROR;
}

// The step keeps the address of the variable, not a copy, so the variable must outlive the step.
SequenceStep_VirtualVar::SequenceStep_VirtualVar(TriggerType triggerType, const Json::Value& trigger,
                                                 VirtualVariable& variable)
    : SequenceStep(triggerType, trigger), m_variable(&variable) {}

// A triggered parameter change leaves the variable as it is.
void SequenceStep_VirtualVar::Perform(const Json::Value& /*value*/) const {}

FGSTATUS SequenceStep_VirtualVar::Perform(void* buffer, long /*address*/, long length) const {
    if (m_operation == Operation::Write) {
        VNLOG(Poco::Message::PRIO_ERROR, "VirtualVariable '%s'", m_variable->name.c_str());
        VNFG_LOG_EXIT_ERROR("FGSTATUS_OPERATION_BLOCKED", FGSTATUS_OPERATION_BLOCKED);
        return FGSTATUS_OPERATION_BLOCKED;
    }
    PutWordOfAccess(buffer, length, m_variable->value);
    VNLOG(Poco::Message::PRIO_DEBUG, "Read from VirtualVariable '%s': 0x%x", m_variable->name.c_str(),
          m_variable->value);
    return FGSTATUS_OK;
}

FGSTATUS SequenceStep_VirtualVar::Perform(const void* buffer, long /*address*/, long length) const {
    if (m_operation == Operation::Read) {
        VNLOG(Poco::Message::PRIO_ERROR, "VirtualVariable '%s'", m_variable->name.c_str());
        VNFG_LOG_EXIT_ERROR("FGSTATUS_OPERATION_BLOCKED", FGSTATUS_OPERATION_BLOCKED);
        return FGSTATUS_OPERATION_BLOCKED;
    }
    // The new value is visible at once to every step that points to this variable.
    m_variable->value = WordOfAccess(buffer, length);
    VNLOG(Poco::Message::PRIO_DEBUG, "Write to VirtualVariable '%s': 0x%x", m_variable->name.c_str(),
          m_variable->value);
    return FGSTATUS_OK;
}
