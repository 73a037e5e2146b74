/*
 * Builds sequences of steps from JSON and attaches them to the feature whose change triggers them.
 * InitializeBoundSequences walks the array, and the InitializeTriggerAndSequence overloads check
 * each element, look up the feature's context by name and fill a new reflector through
 * InitializeSequence. CreateTriggeredStep picks the step type for each entry. Errors in single
 * elements or steps are logged and skipped, so one bad entry does not stop the others. A reflector
 * reaches its context only after its steps are in place.
 */
#include "sequences/SequenceLoader.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "parameters/DeviceXmlParameterReflector.h"
#include "parameters/ParameterDescriptors.h"
#include "parameters/VN_NodeContext.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "sequences/SequenceSteps.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

// Gives JSON as a single line for log messages; the empty indentation setting suppresses line
// breaks.
std::string SequenceCompact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    std::string text = Json::writeString(builder, value);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// A number, or hexadecimal text (ParseHexText).
bool NumberOrHex(const Json::Value& value, uint64_t& number) {
    // Text is read as hexadecimal even without a prefix, so "10" gives 16 while the JSON number 10
    // gives 10.
    if (value.isString()) return ParseHexText(value.asString(), number);
    if (value.isUInt64()) {
        number = value.asUInt64();
        return true;
    }
    // Only negative integers get this far; -1 becomes 0xFFFFFFFFFFFFFFFF, and a caller that
    // narrows it to 32 bits gets 0xFFFFFFFF.
    if (value.isInt64()) {
        number = static_cast<uint64_t>(value.asInt64());
        return true;
    }
    return false;
}

}  // namespace

bool ParseHexText(const std::string& text, uint64_t& number) {
    const std::size_t start = text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0 ? 2 : 0;
    const std::size_t digits = text.size() - start;
    // All characters are checked before the conversion because strtoull alone would accept leading
    // spaces or a sign and stop silently at the first bad character. Sixteen digits are the most
    // that fit in 64 bits. "0x300010" leaves six digits and passes; "0x" leaves none and fails,
    // with number untouched.
    if (digits == 0 || digits > 16 || text.find_first_not_of("0123456789abcdefABCDEF", start) != std::string::npos)
        return false;
    number = std::strtoull(text.c_str() + start, nullptr, 16);
    return true;
}

namespace {

unsigned int GrabberHandleOf(const FG_HANDLE_INFO& record) {
    // Without a device the result is 0, which IsNullOrInvalidHandle rejects; grabber index 2 gives
    // 0x30000.
    return record.device ? MakeGrabberHandle(static_cast<uint32_t>(record.device->GrabberIndex())) : 0;
}

// Returns null, after logging why, for an element that makes no step. The tests run in a fixed
// order, so an element with both "address" and "parameter" becomes a hardware step. A member that
// is absent or JSON null counts as not given.
std::shared_ptr<const SequenceStep> CreateTriggeredStep(const Json::Value& element, const Json::Value& triggerName,
                                                        FG_HANDLE_INFO& record) {
    const SequenceStep::TriggerType kind = SequenceStep::ParameterChange;
    const unsigned int handle = GrabberHandleOf(record);
    if (!element.isObject()) {
        VNLOG(Poco::Message::PRIO_ERROR, "couldn't determine type of step: %s", SequenceCompact(element).c_str());
        return nullptr;
    }
    if (!element["address"].isNull()) {
        uint64_t address = 0, value = 0;
        // A missing "value" counts as 0, but one that is present and malformed refuses the whole
        // step.
        if (!NumberOrHex(element["address"], address) || !NumberOrHex(element.get("value", 0), value)) {
            VNLOG(Poco::Message::PRIO_ERROR, "'address' and 'value' of a sequence step must be numbers or text: %s",
                  SequenceCompact(element).c_str());
            return nullptr;
        }
        std::shared_ptr<SequenceStep_HW> step = std::make_shared<SequenceStep_HW>(kind, triggerName, record.hwHandle);
        // The address is passed on as written; the masking that
        // ScriptedAddressReflector::CreateStep applies is not done here.
        step->SetAddress(address);
        step->SetValue(static_cast<uint32_t>(value));
        return step;
    }
    if (!element["parameter"].isNull()) {
        if (!element["parameter"].isString()) {
            VNLOG(Poco::Message::PRIO_ERROR, "'parameter' of a sequence step must be string");
            return nullptr;
        }
        return std::make_shared<SequenceStep_Parameter>(kind, triggerName, handle, element["parameter"].asString());
    }
    if (!element["execute"].isNull()) {
        if (!element["execute"].isString()) {
            VNLOG(Poco::Message::PRIO_ERROR, "'execute' of a sequence step must be string");
            return nullptr;
        }
        std::shared_ptr<SequenceStep_Script> step = std::make_shared<SequenceStep_Script>(kind, triggerName, handle);
        if (!step->SetScriptName(element["execute"].asString())) {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "Script '%s' is not a plain file name in the library's folder; step skipped",
                  element["execute"].asCString());
            return nullptr;
        }
        return step;
    }
    if (!element["VNHW_Call"].isNull()) {
        if (!element["VNHW_Call"].isString()) {
            VNLOG(Poco::Message::PRIO_ERROR, "'CallKerPlugMessage' of a sequence step must be string");
            return nullptr;
        }
        return std::make_shared<SequenceStep_VNHW_Call>(kind, triggerName, handle);
    }
    VNLOG(Poco::Message::PRIO_ERROR, "couldn't determine type of step: %s", SequenceCompact(element).c_str());
    return nullptr;
}

}  // namespace

bool InitializeSequence(const Json::Value& sequence, const Json::Value& triggerName, FG_HANDLE_INFO& record,
                        DeviceXmlParameterReflector* reflector) {
    // False tells the caller that the reflector holds nothing new and need not be bound.
    if (!sequence.isArray() || sequence.empty() || reflector == nullptr) return false;
    bool added = false;
    for (const Json::Value& element : sequence) {
        std::shared_ptr<const SequenceStep> step = CreateTriggeredStep(element, triggerName, record);
        if (!step) continue;
        reflector->AppendStep(step);
        added = true;
    }
    return added;
}

void InitializeTriggerAndSequence(const Json::Value& trigger, const Json::Value& sequence, FG_HANDLE_INFO& record,
                                  VN_NodeContext* context) {
    if (context == nullptr) return;
    // A trigger that is not an object is treated as having no members: the value stays null and
    // internal changes are not reflected.
    Json::Value value = trigger.isObject() ? trigger.get("value", Json::Value()) : Json::Value();
    const Json::Value& internal = trigger.isObject() ? trigger["ReflectInternalChanges"] : Json::Value::nullSingleton();
    const bool reflectInternal = internal.isBool() && internal.asBool();
    VNLOG(Poco::Message::PRIO_DEBUG, "Found trigger for parameter '%s' and value: %s, ReflectInternalChanges: '%s'",
          context->name.c_str(), SequenceCompact(value).c_str(), reflectInternal ? "yes" : "no");
    // Text is converted in base 16, so "0x10" and "10" both become the number 16; a JSON number is
    // kept as it is.
    if (value.isString()) value = Json::Value(static_cast<Json::UInt>(std::strtoul(value.asCString(), nullptr, 16)));
    std::unique_ptr<DeviceXmlParameterReflector> reflector(
        new DeviceXmlParameterReflector(context->name, reflectInternal, value));
    // With no step added, the unique_ptr destroys the reflector on return and the context stays
    // unchanged.
    if (!InitializeSequence(sequence, Json::Value(context->name), record, reflector.get())) return;
    // release() gives up ownership here, so this function must not touch the reflector afterwards.
    context->AddParameterReflector(reflector.release());
}

FGSTATUS InitializeBoundSequences(uint8_t grabberIndex, uint8_t cameraIndex, const Json::Value& sequences) {
    if (!sequences.isArray()) {
        VNLOG(Poco::Message::PRIO_ERROR, "'Sequences' must be array");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_WRONG_PARAMETER_TYPE", FGSTATUS_WRONG_PARAMETER_TYPE);
        return FGSTATUS_WRONG_PARAMETER_TYPE;
    }
    // The overloads return nothing, so the status is FGSTATUS_OK even when elements were skipped;
    // their errors appear only in the log.
    for (const Json::Value& element : sequences) InitializeTriggerAndSequence(element, grabberIndex, cameraIndex);
    return FGSTATUS_OK;
}

void InitializeTriggerAndSequence(const Json::Value& element, uint8_t grabberIndex, uint8_t cameraIndex) {
    if (!element.isObject()) {
        VNLOG(Poco::Message::PRIO_ERROR, "Elements of \"Sequences\" array must be objects");
        return;
    }
    const Json::Value& trigger = element["Trigger"];
    if (!trigger.isObject()) {
        VNLOG(Poco::Message::PRIO_ERROR, "'Trigger' must be object");
        return;
    }
    const Json::Value& sequence = element["Sequence"];
    if (!sequence.isArray()) {
        VNLOG(Poco::Message::PRIO_ERROR, "'Sequence' must be array");
        return;
    }
    // Checked here because the overload called below reads the name with asString and does not
    // test its type.
    if (!trigger["parameter"].isString()) {
        VNLOG(Poco::Message::PRIO_ERROR, "'parameter' of 'Trigger' must be string");
        return;
    }
    InitializeTriggerAndSequence(trigger, sequence, grabberIndex, cameraIndex);
}

void InitializeTriggerAndSequence(const Json::Value& trigger, const Json::Value& sequence, uint8_t grabberIndex,
                                  uint8_t cameraIndex) {
    const std::string name = trigger["parameter"].asString();
    VN_NodeContext* context = GetParameterVN_NodeContext(grabberIndex, cameraIndex, name);
    FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    if (context == nullptr) {
        // The count only chooses the word in the message: with a count of 4, camera index 2 is
        // reported as "camera" and 255 as "grabber".
        const uint32_t count = std::min<uint32_t>(record.info.maxCameras, VN_MAX_CAMERAS);
        VNLOG(Poco::Message::PRIO_ERROR, "Context of Parameter '%s' of '%s' N %u:%u  wasn't found in xml file",
              name.c_str(), cameraIndex < count ? "camera" : "grabber", grabberIndex, cameraIndex);
        return;
    }
    InitializeTriggerAndSequence(trigger, sequence, record, context);
}
