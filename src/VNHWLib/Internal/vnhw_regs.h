#pragma once

// Register access through a board's driver table and driver device handle.
// Every access is one read or write entry call of the table; any non-zero
// driver status counts as a refusal (so does a write refused by a BAR
// address filter). The block members do not check the buffer: the caller
// guarantees its size.

#include <cstdint>

#include "VNHWStatus.h"
#include "WD_Types.h"

class WD_Library;

// What VNHW_RegisterRead32 returns in place of a value: the driver refused
// the read, or the device handle is null (board not open). A register that
// holds one of these values cannot be told from a failure.
constexpr uint32_t VNHW_READ32_REFUSED = 0xFACEFEED;
constexpr uint32_t VNHW_READ32_NOT_OPEN = 0xBAADF00D;
// What VNHW_RegisterRead8 returns on any failure.
constexpr uint32_t VNHW_READ8_FAILED = 0xFFFFFFFF;

uint32_t VNHW_RegisterRead32(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset);
// HW_FAILED when refused, HW_NOT_FOUND for a null device handle.
VNHWSTATUS VNHW_RegisterWrite32(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset,
                                uint32_t value);

// words x 4 bytes. HW_NOT_FOUND when refused or for a null device handle.
VNHWSTATUS VNHW_RegisterRead_block(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset,
                                   void* buffer, uint32_t words);
VNHWSTATUS VNHW_RegisterWrite_block(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset,
                                    const void* buffer, uint32_t words);

// Byte-wise blocks. Reads: HW_NOT_FOUND when refused; writes: HW_FAILED when
// refused; both HW_NOT_FOUND for a null device handle.
VNHWSTATUS VNHW_RegisterRead8_block(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset,
                                    void* buffer, uint32_t bytes);
VNHWSTATUS VNHW_RegisterWrite8_block(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset,
                                     void* buffer, uint32_t bytes);

// The byte, zero-extended; VNHW_READ8_FAILED on any failure.
uint32_t VNHW_RegisterRead8(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset);
