#include "DeviceStatus.h"

#include "DMAController.h"
#include "Internal/VNHWHandleCheck.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint32_t kDispatcherBar = 2;
// The dispatcher's status register, first word of its register block.
constexpr uint32_t kCsrStatusOffset = 0x00;
constexpr const char* kCsrStatusName = "CSR_STATUS_REG";
// What a channel reports when its status register cannot be read: an
// all-ones word, which no idle or busy dispatcher shows.
constexpr uint32_t kUnreadable = 0xFFFFFFFF;

}  // namespace

VNHWSTATUS GetDeviceStatus(VNHWHANDLE handle, DeviceStatus& status) {
    if (!VNHW_IsHandleInRange(handle)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    VNHW_HANDLE_STRUCT* record = nullptr;
    if (VNHW_CheckOpenedRecord(handle, &record) != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    for (const auto& controller : record->dmaControllers) {
        DeviceStatus::ChannelStatus& channel = status.emplace_back();
        channel.dispatcherBase = controller->dispatcherBase;
        uint32_t value = kUnreadable;
        if (VNHW_RegisterRead_block(handle, kDispatcherBar, channel.dispatcherBase + kCsrStatusOffset, &value,
                                    sizeof value) != HW_OK)
            value = kUnreadable;
        channel.registerValues[kCsrStatusName] = value;
    }
    return HW_OK;
}
