#pragma once

// The hardware-layer calls of the board's I2C and SPI masters.
//
// The I2C calls reach the device's I2C controllers by their index in the
// descriptor's list and hold the process-wide I2C lock, so that the I2C
// transfers of all boards of the process run one at a time. An index beyond
// the list gives HW_WRONG_PARAMETER, logged once per device, index and call.

#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

// Initialises the controller's core on first use, then writes `length`
// bytes from `reg` on.
VNHWSTATUS VNHW_I2CWrite(VNHWHANDLE device, uint64_t controllerIndex, uint8_t slave, uint8_t reg, const uint8_t* data,
                         uint16_t length);
// Initialises the controller's core on first use, then reads `length` bytes
// from `reg` on.
VNHWSTATUS VNHW_I2CRead(VNHWHANDLE device, uint64_t controllerIndex, uint8_t slave, uint8_t reg, uint8_t* data,
                        uint16_t length);
// Programs the controller's core again.
VNHWSTATUS VNHW_I2CReInit(VNHWHANDLE device, uint64_t controllerIndex);
// *out = "TIPSleepTime" of the device's first I2C controller, 0 without one.
VNHWSTATUS VNHW_I2CGetWaitTIPSleepTime(VNHWHANDLE device, int64_t* out);

// The most bytes one SPI transaction writes or reads.
constexpr uint32_t VNHW_SPI_MAX_TRANSFER_LENGTH = 0x10000;

// One transaction on the board's SPI master (SPIMaster.h); `index` selects
// nothing, there is one master. HW_TIMEOUT when the master does not answer;
// HW_WRONG_PARAMETER, before the board is touched, for a length above
// VNHW_SPI_MAX_TRANSFER_LENGTH.
VNHWSTATUS VNHW_SPICommand(VNHWHANDLE device, uint64_t index, uint32_t slave, uint32_t writeLength,
                           const uint8_t* writeData, uint64_t readLength, uint8_t* readData, uint32_t flags);
