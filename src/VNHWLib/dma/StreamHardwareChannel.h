#pragma once

// The description of one DMA channel from the device descriptor: which way
// the data flows, whether the channel feeds a virtual camera, and the
// channel's place in the descriptor's channel list. The leading part of every
// DMA controller.

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

class StreamHardwareChannel {
public:
    enum Direction : uint32_t {
        DIRECTION_BOARD_READS_HOST = 0,
        DIRECTION_BOARD_WRITES_HOST = 1,  // "ChannelDirection" > 0
        DIRECTION_UNDEFINED = 0xFFFFFFFF,
    };

    uint32_t direction = DIRECTION_UNDEFINED;
    uint32_t isVirtual = 0;
    std::string deviceModelName;
    std::string deviceVendorName;
    std::string xmlFileName;
    // Copies of the channel's "InitialParameterValues" and "Sequences"; null
    // when the descriptor has none.
    std::shared_ptr<Json::Value> initialParameterValues;
    std::shared_ptr<Json::Value> sequences;
    std::string DeviceID;
    std::string DeviceUserID;
    uint8_t channelIndex = 0xFF;  // position in "DmaChannels"
};
