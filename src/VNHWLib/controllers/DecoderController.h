#pragma once

// The decoder block of a grabber. The controller only records where the block
// lies: BAR 0 at 0x402000, or at the descriptor's "base" when the board says
// the block is configured.

#include <json/json.h>

#include <cstdint>

#include "AbstractHWController.h"

class DecoderController : public AbstractHWController {
public:
    static constexpr uint32_t kDefaultBase = 0x402000;

    // configured: the system capability "DecoderConfigured".
    DecoderController(VNHW_HANDLE_STRUCT& record, bool configured, const Json::Value& section);

    VNHWSTATUS Init() override;
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}
};
