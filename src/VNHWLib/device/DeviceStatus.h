#pragma once

// A diagnostic snapshot of an open board's DMA channels: for each channel of
// the device descriptor, its dispatcher's register offset and the values of
// the dispatcher registers read once from the board.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

struct DeviceChannelStatus {
    uint32_t dispatcherBase = 0;  // BAR 2 byte offset of the SG-DMA dispatcher
    std::map<std::string, uint32_t> registerValues;
};

// One entry per DMA channel read; the caller owns it.
struct DeviceStatus : std::vector<DeviceChannelStatus> {
    using ChannelStatus = DeviceChannelStatus;
};

// Appends one entry per DMA channel, in descriptor order, to what `status`
// already holds; changes nothing on the board. HW_NOT_FOUND for a handle
// outside the table or a slot without an opened device.
VNHWSTATUS GetDeviceStatus(VNHWHANDLE handle, DeviceStatus& status);
