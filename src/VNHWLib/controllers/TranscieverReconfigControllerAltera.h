#pragma once

// The reconfigurable transceivers of a board whose links count
// forward-error-correction events. Each channel's counters lie in a block of
// 0x1000 bytes from the base (BAR 0 at 0x60000 unless the descriptor's
// "base" and "bar" say otherwise); a 32-bit counter is spread over four
// registers, one byte each, most significant first.

#include <json/json.h>

#include <cstdint>

#include "TranscieverReconfigController.h"

class TranscieverReconfigControllerAltera : public TranscieverReconfigController {
public:
    static constexpr uint32_t kDefaultBase = 0x60000;
    static constexpr uint32_t kDefaultBar = 0;
    static constexpr uint64_t kChannelStride = 0x1000;

    TranscieverReconfigControllerAltera(VNHW_HANDLE_STRUCT& record, const Json::Value& section);

    // The counter of `type` on the channel; 0 for an unknown type. Failed
    // register reads are not reported: always HW_OK.
    VNHWSTATUS GetFECCounterValue(uint64_t channel, FECCounterType type, uint32_t* value) override;
};
