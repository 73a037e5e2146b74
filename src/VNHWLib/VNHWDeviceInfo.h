#pragma once

#include <cstdint>

#include "VNHWStatus.h"

// Description of a scanned board, versioned: the caller zero-fills it and
// sets `version` (0 to 4); fields of later versions are not written. On
// return `version` is 4.
typedef struct _VN_DEVICE_INFO {
    uint32_t version;
    char displayName[256];
    uint32_t bus;
    uint32_t slot;
    uint32_t function;
    uint32_t devicePid;
    uint8_t isVirtual;
    // Version 2: 2 for camera-simulator boards, 1 for frame grabbers.
    uint8_t role;
    // Version 3: 0 CoaXPress, 1 Camera Link HS, 2 10GigE Vision, 0xFFFF other.
    uint32_t protocol;
    // Version 4: product generation, 1 or 2.
    uint32_t generation;
} VN_DEVICE_INFO;

constexpr uint32_t VN_DEVICE_INFO_VERSION = 4;

// Fills the board table from the PCI bus (walked once per process) and writes
// the product id of each placed board into productIds. At most
// maxDevices - 1 boards (and at most 8) are placed; with filterCount > 0
// only boards whose product id is among productFilter[0..filterCount).
// Returns the number of boards placed.
uint64_t VNHW_Scan(uint32_t* productIds, uint64_t maxDevices, uint32_t* productFilter, uint64_t filterCount);

// Describes board `index` (0 to 7) of the last scan. HW_WRONG_PARAMETER for a
// bad index, a null record or a version above 4.
VNHWSTATUS VNHW_DeviceInfo(int index, _VN_DEVICE_INFO* info);

// The display name of board `index` of the last scan, or null.
const char* VNHW_DeviceDisplayName(uint32_t index);
