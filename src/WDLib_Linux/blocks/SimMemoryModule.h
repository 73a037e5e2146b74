#pragma once
// The memory module (SODIMM) of the simulated board: the presence register
// in BAR 2 reports it installed, and its SPD EEPROM answers at address byte
// 0xA0 on an I2C master of its own (BAR 0), with the module's part number in
// the SPD's 18 part-number bytes from 0x80:
//
//     BAR 0 0x300600  I2C master of the SPD EEPROM
//     BAR 2 0x7108    presence register: bit 0 set while a module is installed

#include "buses/SimI2CEeprom.h"

#include <cstdint>
#include <memory>
#include <string>

class WD_Device_Software;

struct SimMemoryModule {
    static constexpr uint32_t kMasterBar = 0;
    static constexpr uint64_t kMasterOffset = 0x300600;
    static constexpr uint32_t kPresenceBar = 2;
    static constexpr uint64_t kPresenceRegister = 0x7108;
    static constexpr uint8_t kSpdAddressByte = 0xA0;
    static constexpr uint32_t kPartNumberAddress = 0x80;
    static constexpr size_t kPartNumberLength = 18;
    // Blank-padded to the field's length, as modules store it.
    static const char* const kPartNumber;
};

// Installs the module on the board: its I2C master with the SPD EEPROM and
// the presence bit. Null when the master's range is taken.
std::shared_ptr<SimI2CEeprom> AttachSimMemoryModule(WD_Device_Software& board);
