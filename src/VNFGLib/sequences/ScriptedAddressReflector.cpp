/*
 * Runs configured lists of steps when a register address is read or written. CreateStep turns one
 * JSON object into a hardware step or a variable step, and the two Add methods append what it
 * makes, in array order, to the read or the write list. ReflectRead and ReflectWrite hold the
 * shared lock while they hand the caller's buffer, address and length to one step after another,
 * and stop at the first failure. The Add methods take no lock, so fill the lists before other
 * threads start accesses.
 */
#include "sequences/ScriptedAddressReflector.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "core/FGLibLogger.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "sequences/ScriptedReflectorLock.h"
#include "sequences/SequenceLoader.h"
#include "sequences/SequenceSteps.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

// Clears bits 31 and 29: a logical hardware-space address becomes its BAR 0
// offset.
constexpr uint32_t kBarOffsetMask = 0x5FFFFFFF;

// Only text that starts with a lowercase "0x" counts: "0x300010" is a register address, while
// "Shadow" is a variable name.
bool IsHexText(const Json::Value& value) { return value.isString() && value.asString().compare(0, 2, "0x") == 0; }

// The number of hexadecimal text; malformed text ("0x", "0x12zz") makes no
// step.
uint32_t HexNumber(const std::string& text) {
    uint64_t number = 0;
    if (!ParseHexText(text, number)) throw std::runtime_error("malformed hexadecimal text '" + text + "'");
    return static_cast<uint32_t>(number);
}

}  // namespace

ScriptedAddressReflector::ScriptedAddressReflector(unsigned int grabberHandle, IVirtualVariables* variables,
                                                   VN_NodeContext& /*context*/, ScriptedReflectorLock* lock)
    : m_grabberHandle(grabberHandle),
      m_grabber(&FG_HANDLES[GrabberIndexOfHandle(grabberHandle)]),
      m_variables(variables),
      m_lock(lock) {
    ReplacesWrite = true;
}

std::shared_ptr<const SequenceStep> ScriptedAddressReflector::CreateStep(const Json::Value& step) {
    try {
        // Checked first because looking up a member by name is an error on a JSON value that is
        // neither an object nor null.
        if (!step.isObject()) return nullptr;
        const Json::Value& address = step["address"];
        const Json::Value& value = step["value"];
        if (!address.isString()) return nullptr;
        const bool reading = step["operation"].isString() && step["operation"].asString() == "read";
        const SequenceStep::Operation operation =
            reading ? SequenceStep::Operation::Read : SequenceStep::Operation::Write;
        if (IsHexText(address)) {
            std::shared_ptr<SequenceStep_HW> hardware =
                std::make_shared<SequenceStep_HW>(SequenceStep::AddressAccess, Json::Value(), m_grabber->hwHandle);
            // For example, 0xA0300010 loses bits 31 and 29 and becomes offset 0x300010.
            hardware->SetAddress(HexNumber(address.asString()) & kBarOffsetMask);
            // kUnset marks a step without a value of its own; hexadecimal text then replaces it
            // with a fixed number, and any other text ties the step to a variable instead.
            hardware->SetValue(VirtualVariable::kUnset);
            if (IsHexText(value)) {
                hardware->SetValue(HexNumber(value.asString()));
            } else if (value.isString() && m_variables != nullptr) {
                hardware->SetHwVirtualVariable(&m_variables->Init(value.asString(), nullptr));
            }
            hardware->SetOperation(operation);
            return hardware;
        }
        // Thrown rather than returned so that the handler below logs the reason together with the
        // step's JSON.
        if (m_variables == nullptr) throw std::runtime_error("the grabber port has no variables");
        unsigned int initial = 0;
        std::shared_ptr<SequenceStep_VirtualVar> variable = std::make_shared<SequenceStep_VirtualVar>(
            SequenceStep::AddressAccess, address, m_variables->Init(address.asString(), &initial));
        variable->SetOperation(operation);
        return variable;
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "std::exception: '%s'", e.what());
        std::string styled = step.toStyledString();
        std::size_t from = 0;
        // Logs the JSON one line per message. If no newline is left, end is npos, substr stops at
        // the end of the text and the loop breaks.
        while (from < styled.size()) {
            const std::size_t end = styled.find('\n', from);
            VNLOG(Poco::Message::PRIO_ERROR, "%s", styled.substr(from, end - from).c_str());
            if (end == std::string::npos) break;
            from = end + 1;
        }
        return nullptr;
    }
}

void ScriptedAddressReflector::AddReadSequenceStep(const Json::Value& steps) {
    if (!steps.isArray()) return;
    // A step that cannot be created is left out, and the rest keep their order.
    for (const Json::Value& step : steps)
        if (std::shared_ptr<const SequenceStep> created = CreateStep(step)) m_readSequence.push_back(created);
}

void ScriptedAddressReflector::AddWriteSequenceStep(const Json::Value& steps) {
    if (!steps.isArray()) return;
    for (const Json::Value& step : steps)
        if (std::shared_ptr<const SequenceStep> created = CreateStep(step)) m_writeSequence.push_back(created);
}

uint32_t ScriptedAddressReflector::ReflectRead(void* buffer, long address, long length) {
    // Held for the whole sequence, so that steps of another reflector sharing this lock cannot run
    // in between.
    std::lock_guard<ScriptedReflectorLock> guard(*m_lock);
    VNLOG(Poco::Message::PRIO_TRACE, ">>>>>>>>>>>>>>>>>>>>>>> address 0x%lX", static_cast<unsigned long>(address));
    for (const std::shared_ptr<const SequenceStep>& step : m_readSequence) {
        const bool writing = step->GetOperation() == SequenceStep::Operation::Write;
        // A read sequence may also contain writing steps, which are the default when "operation"
        // is absent. The cast to const void* selects the writing overload of Perform; the plain
        // pointer selects the reading one.
        const FGSTATUS status = writing ? step->Perform(static_cast<const void*>(buffer), address, length)
                                        : step->Perform(buffer, address, length);
        if (status != FGSTATUS_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "address 0x%lX", static_cast<unsigned long>(address));
            VNFG_LOG_EXIT_ERROR("_status", status);
            return status;
        }
    }
    VNLOG(Poco::Message::PRIO_TRACE, "<<<<<<<<<<<<<<<<<<<<<<<");
    return FGSTATUS_OK;
}

uint32_t ScriptedAddressReflector::ReflectWrite(const void* buffer, long address, long length) {
    std::lock_guard<ScriptedReflectorLock> guard(*m_lock);
    VNLOG(Poco::Message::PRIO_TRACE, ">>>>>>>>>>>>>>>>>>>>>>> address 0x%lX", static_cast<unsigned long>(address));
    for (const std::shared_ptr<const SequenceStep>& step : m_writeSequence) {
        // The buffer is const here, so each step goes through the const overload, whatever its
        // operation. Steps that ran before a failing one are not undone.
        const FGSTATUS status = step->Perform(buffer, address, length);
        if (status != FGSTATUS_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "address 0x%lX", static_cast<unsigned long>(address));
            VNFG_LOG_EXIT_ERROR("_status", status);
            return status;
        }
    }
    VNLOG(Poco::Message::PRIO_TRACE, "<<<<<<<<<<<<<<<<<<<<<<<");
    return FGSTATUS_OK;
}
