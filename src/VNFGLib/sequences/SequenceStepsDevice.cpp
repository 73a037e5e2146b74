// Steps that call the hardware layer or the grabber's device by the name of
// the feature that triggers them.

#include "VNFGLibBoardAccess.h"
#include "VNHWBusCalls.h"
#include "VNHWFilteredRange.h"
#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "sequences/SequenceSteps.h"

// Turns the name of a triggering feature into a hardware-layer call or a device operation. The
// steps hold a grabber handle rather than a record, and decode it when they run, so a handle that
// no longer decodes is noticed at that time. Names are compared exactly, and the triggered value
// is at most logged. Neither step returns a status, so results that are known go to the log.
VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

// A trigger that is not a string gives an empty text, which matches none of the names compared
// below.
std::string TriggerText(const Json::Value& trigger) { return trigger.isString() ? trigger.asString() : std::string(); }

// The styled form ends with a line end, which would break the log line: the number 5 comes as "5"
// plus a line end and leaves as "5". Line ends inside an object or array stay.
std::string StyledWithoutLineEnds(const Json::Value& value) {
    std::string text = value.toStyledString();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The range is taken from the grabber's current values, so these must be set before the add or
// remove is triggered.
VNHWSTATUS BarWatch(unsigned int handle, VNHWHANDLE board, bool add) {
    const int64_t id = GetGrabberValueInt(handle, "BarWatchID");
    const int64_t start = GetGrabberValueInt(handle, "BarWatchStartAddess");
    const int64_t end = GetGrabberValueInt(handle, "BarWatchEndAddess");
    const int64_t warns = GetGrabberValueInt(handle, "BarWatchWarns");
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s watch bar %ld from address 0x%lX till address 0x%lX with %d warns",
          add ? "Adding to" : "Removing from", static_cast<long>(id), static_cast<unsigned long>(start),
          static_cast<unsigned long>(end), static_cast<int>(warns));
    // A range is removed by bar and start address; the end and the warns serve just the log line
    // here.
    if (!add) return VNHW_RemoveFilteredRange(board, static_cast<uint64_t>(id), start);
    VNHW_FilteredRange range;
    range.bar = static_cast<uint32_t>(id);
    range.start = static_cast<uint64_t>(start);
    range.end = static_cast<uint64_t>(end);
    range.warns = static_cast<uint32_t>(warns);
    return VNHW_AddFilteredRange(board, range);
}

}  // namespace

SequenceStep_VNHW_Call::SequenceStep_VNHW_Call(TriggerType triggerType, const Json::Value& trigger,
                                               unsigned int grabberHandle)
    : SequenceStep(triggerType, trigger), m_handle(grabberHandle) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Parameter '%s'", TriggerText(trigger).c_str());
}

void SequenceStep_VNHW_Call::Perform(const Json::Value& /*value*/) const {
    const std::string name = TriggerText(*m_trigger);
    VNLOG(Poco::Message::PRIO_DEBUG, "Parameter '%s' triggering ", name.c_str());
    // The reset works on the grabber handle itself, so it is handled before the handle is decoded.
    if (name == "DeviceReset") {
        const FGSTATUS status = VNFG_DeviceReset(m_handle);
        if (status == FGSTATUS_OK)
            VNLOG(Poco::Message::PRIO_INFORMATION, "VNFG_DeviceReset result:  0x%X", static_cast<unsigned>(status));
        else
            VNLOG(Poco::Message::PRIO_ERROR, "VNFG_DeviceReset result:  0x%X", static_cast<unsigned>(status));
        return;
    }
    const FG_HANDLE_INFO* record = DecodeGrabberHandle(m_handle);
    // This status stays when the handle does not decode or the name matches no branch, so both
    // cases are logged as errors.
    VNHWSTATUS status = HW_WRONG_PARAMETER;
    if (record != nullptr) {
        if (name == "I2CReInit")
            status = VNHW_I2CReInit(record->hwHandle,
                                    static_cast<uint64_t>(GetGrabberValueInt(m_handle, "iI2C_Controller")));
        else if (name == "BarWatchAdd" || name == "BarWatchRemove")
            status = BarWatch(m_handle, record->hwHandle, name == "BarWatchAdd");
    }
    if (status == HW_OK)
        VNLOG(Poco::Message::PRIO_INFORMATION, "VNHW_CallKerPlug result:  0x%X", static_cast<unsigned>(status));
    else
        VNLOG(Poco::Message::PRIO_ERROR, "VNHW_CallKerPlug result:  0x%X", static_cast<unsigned>(status));
}

SequenceStep_Parameter::SequenceStep_Parameter(TriggerType triggerType, const Json::Value& trigger,
                                               unsigned int grabberHandle, const std::string& parameter)
    : SequenceStep(triggerType, trigger), m_handle(grabberHandle), m_parameter(parameter) {}

void SequenceStep_Parameter::Perform(const Json::Value& value) const {
    const std::string name = TriggerText(*m_trigger);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Setting parameter '%s' to '%s'", name.c_str(),
          StyledWithoutLineEnds(value).c_str());
    FG_HANDLE_INFO* record = DecodeGrabberHandle(m_handle);
    // Without a record or a device the step ends quietly after the log line above.
    if (record == nullptr || !record->device) return;
    VNFG_Device& device = *record->device;
    if (name == "DeviceStreamControlReset") {
        // A device that does not override this slot is skipped without a message.
        if (device.Overrides(VNFG_Device::Slot_InitStreamController)) device.InitStreamController();
    } else if (name == "BandwidthTestPerform") {
        device.BandwidthTestPerform();
    } else if (name == "BandwidthTestAbort") {
        device.BandwidthTestAbort();
    } else if (name == "DeviceUserIDWrite") {
        device.DeviceUserIDWrite();
    } else if (name == "kernLogLevelsApply") {
        device.DeviceApplyKenelLogLevels();
    }
}
