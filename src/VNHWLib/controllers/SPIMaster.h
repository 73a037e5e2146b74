#pragma once

// The board's general-purpose SPI master core in BAR 0 and its full-duplex
// transfer routine. (The flash has an SPI master of its own, driven by the
// flash driver.)

#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

namespace SPIMasterRegs {
// Byte address of the core in BAR 0; its 32-bit registers lie 4 bytes apart.
constexpr uint32_t BASE = 0x300300;
constexpr uint32_t RXDATA = 0x00;
constexpr uint32_t TXDATA = 0x04;
constexpr uint32_t STATUS = 0x08;
constexpr uint32_t CONTROL = 0x0C;
constexpr uint32_t SLAVE_SELECT = 0x14;

constexpr uint32_t STATUS_TRANSMITTER_EMPTY = 0x20;
constexpr uint32_t STATUS_TRANSMIT_READY = 0x40;
constexpr uint32_t STATUS_RECEIVE_READY = 0x80;

constexpr uint32_t CONTROL_FORCE_SLAVE_SELECT = 0x400;
}  // namespace SPIMasterRegs

// Flags of SPIcommand.
constexpr uint8_t SPI_FLAG_MERGE = 0x01;   // leave the slave selected after the command
constexpr uint8_t SPI_FLAG_TOGGLE = 0x02;  // do not force the slave select

// One transaction on slave `slave` of the core at `base`: clocks out the
// writeLength bytes of writeData, then readLength zeros, and stores the bytes
// received during the zeros into readData (those received during the writes
// are dropped). HW_TIMEOUT when the core stops answering within the bus poll
// time-out (VNHWBusPoll.h); HW_WRONG_PARAMETER for a null buffer of non-zero
// length or a slave above 31.
VNHWSTATUS SPIcommand(VNHWHANDLE device, uint32_t base, uint32_t slave, uint32_t writeLength, const uint8_t* writeData,
                      uint32_t readLength, uint8_t* readData, uint8_t flags);
