#pragma once

// The board's identification records: the two small records kept in the
// board's flash and the information record that gathers everything the
// hardware layer knows about an open device.

#include <json/json.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "StreamHardwareChannel.h"

class HardwareSystemModule;

// Board information, 32 bytes at flash size minus one sector, little-endian,
// written at production. A record never written reads as 0xFF bytes.
struct VNHW_BOARD_INFO {
    uint32_t serialNumber;
    uint32_t revision;
    uint32_t reserved1[2];
    uint32_t maxPhysicalLinks;
    uint32_t reserved2[2];
    uint32_t memorySize;

    // Serial number and revision 0, every other byte 0xFF.
    VNHW_BOARD_INFO() {
        std::memset(this, 0xFF, sizeof *this);
        serialNumber = 0;
        revision = 0;
    }
};
static_assert(sizeof(VNHW_BOARD_INFO) == 32, "VNHW_BOARD_INFO is 32 bytes");

// Software information, 20 bytes at flash size minus two sectors, written by
// the user.
struct VNHW_BOARD_SOFTINFO {
    // 1 for the current layout; 0 when no record is stored.
    uint32_t version = 0;
    // Not terminated when all 16 bytes are used.
    char deviceUserID[16] = {};
};
static_assert(sizeof(VNHW_BOARD_SOFTINFO) == 20, "VNHW_BOARD_SOFTINFO is 20 bytes");

// What the hardware layer knows about an open device.
struct VNHWINFO {
    uint32_t productId = 0;
    uint32_t temperature = 0;  // degrees Celsius
    // Old-style firmware version: major in bits 16-31, minor in bits 0-15.
    uint32_t firmwareVersion = 0;
    // The PCI Express link the board runs on (generation and lanes) ...
    uint32_t pcieLinkSpeed = 0;
    uint32_t pcieLinkWidth = 0;
    // ... and the link it is built for, which it needs for its full
    // bandwidth (the link capabilities of its PCI Express capability).
    uint32_t pcieMaxLinkSpeed = 0;
    uint32_t pcieMaxLinkWidth = 0;
    VNHW_BOARD_INFO boardInfo;
    VNHW_BOARD_SOFTINFO softInfo;
    std::shared_ptr<Json::Value> descriptor;
    // One copy per DMA channel controller of the device, in descriptor order.
    std::vector<StreamHardwareChannel> dmaChannels;
    std::shared_ptr<HardwareSystemModule> systemModule;

    // New-style firmware version; major 0xFFFFFFFF when the board has none.
    uint32_t newVersionMajor = 0;
    uint32_t newVersionMinor = 0;
    uint32_t newVersionThird = 0;
    uint32_t newVersionFourth = 0;
    uint32_t newVersionTimestamp = 0;  // seconds since 1970-01-01 UTC
    uint32_t versionRegister5018 = 0;
    // VNHW_FirmwareType: 1 user firmware, 0 factory firmware.
    uint32_t firmwareType = 0;
    uint32_t flashSize = 0;

    uint32_t minimalSoftwareMajor = 0;
    uint16_t minimalSoftwareMinor = 0;
    uint16_t minimalSoftwareThird = 0;

    uint32_t memorySize = 0;
    // Bit 0: a memory module is required; bit 1: one is installed.
    uint64_t memoryModule = 0;
    uint64_t systemCapabilities = 0;
    uint32_t dmaCapabilities = 0;
    uint32_t imageProcessingCapabilities = 0;
    uint32_t fanCapabilities = 0;
    uint32_t fanFormula = 0;
    uint32_t ioFeatures = 0;
    uint64_t enabledFacilities = 0;
    uint32_t deviceClassification = 0;
    uint32_t communicationProtocol = 0;
};

// Bits of VNHWINFO::memoryModule.
constexpr uint64_t VNHW_MEMORY_MODULE_REQUIRED = 0x1;
constexpr uint64_t VNHW_MEMORY_MODULE_INSTALLED = 0x2;
