#pragma once

// The board's pulse-message block (trigger and pulse messages towards the
// cameras). PulseMessageController stands for a board without a configurable
// block; PulseMessageFiberController owns the configuration table of a fiber
// board and resets it.

#include <json/json.h>

#include <cstdint>

#include "AbstractHWController.h"

// The block's base address and BAR are kept as the controller's base address
// and BAR; both are 0xFFFFFFFF for the plain controller.
class PulseMessageController : public AbstractHWController {
public:
    PulseMessageController(unsigned int baseAddress, unsigned int bar, VNHW_HANDLE_STRUCT& device,
                           const Json::Value& section);

    VNHWSTATUS Init() override { return HW_OK; }
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}
    // Brings the block's configuration back to its reset state; nothing here.
    virtual void resetConfig() {}
};

// Configuration table of a fiber board: ENTRIES entries of ENTRY_BYTES at
// base address + ENTRY_BYTES x n, each WORDS_PER_ENTRY 32-bit words.
class PulseMessageFiberController : public PulseMessageController {
public:
    static constexpr unsigned int ENTRIES = 8;
    static constexpr unsigned int ENTRY_BYTES = 32;
    static constexpr unsigned int WORDS_PER_ENTRY = 8;
    // Word 0 of entry n is ENTRY_WORD0 | (1 << n); the other words are 0.
    static constexpr uint32_t ENTRY_WORD0 = 0x00010100;

    using PulseMessageController::PulseMessageController;

    // Resets the table.
    VNHWSTATUS Init() override;
    // Writes the table, entry by entry, word 0 first.
    void resetConfig() override;
};
