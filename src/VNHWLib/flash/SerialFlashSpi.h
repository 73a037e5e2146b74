#pragma once

// The SPI master core in front of the board's configuration flash: one SPI
// transaction, byte by byte, through 32-bit register accesses of BAR 2. The
// core's registers start ALT_SPI_REGISTERS above the flash block's base.

#include <chrono>
#include <cstdint>

#include "WD_Types.h"

class WD_Library;

constexpr uint32_t ALT_SPI_BAR = 2;
constexpr uint32_t ALT_SPI_REGISTERS = 0x400;

// Registers, byte offsets from the core's register start.
constexpr uint32_t ALT_SPI_RXDATA = 0x00;
constexpr uint32_t ALT_SPI_TXDATA = 0x04;
constexpr uint32_t ALT_SPI_STATUS = 0x08;
constexpr uint32_t ALT_SPI_CONTROL = 0x0C;
constexpr uint32_t ALT_SPI_SLAVE_SEL = 0x14;

// Status bits.
constexpr uint32_t ALT_SPI_STATUS_TMT = 0x20;   // transmitter empty
constexpr uint32_t ALT_SPI_STATUS_TRDY = 0x40;  // transmit register free
constexpr uint32_t ALT_SPI_STATUS_RRDY = 0x80;  // received byte waiting
// Control bit: hold the slave select asserted.
constexpr uint32_t ALT_SPI_CONTROL_SSO = 0x400;

// Transaction flags.
// Leave the slave selected afterwards: the next transaction continues the
// same flash command.
constexpr uint32_t ALT_AVALON_SPI_COMMAND_MERGE = 0x01;
// Do not force the slave select at the start.
constexpr uint32_t ALT_AVALON_SPI_COMMAND_TOGGLE_SS_N = 0x02;

// Result of a transaction or flash routine whose status poll ran out of time.
constexpr int ALT_SPI_TIMEOUT = -2;

// How long the status polls of the flash path wait before they give up.
struct EpcsPollLimits {
    // One byte on the bus (transmit ready, receive ready, transmitter empty).
    std::chrono::microseconds spiReady{100000};
    // The flash's write-in-progress bit after an erase or a program; a
    // sector erase takes up to a few seconds.
    std::chrono::microseconds writeInProgress{10000000};
};

// Sends `writeLength` bytes of `writeData`, then clocks in `readLength` bytes
// into `readData` (the bytes that arrive while the first ones are sent are
// dropped), on slave `slave` of the core of the flash block at `base`.
// Returns readLength, or ALT_SPI_TIMEOUT when the core stopped answering; a
// transaction that times out releases the slave select.
int alt_avalon_spi_command(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t slave,
                           uint32_t writeLength, const uint8_t* writeData, uint32_t readLength, uint8_t* readData,
                           uint32_t flags, const EpcsPollLimits& limits = EpcsPollLimits());
