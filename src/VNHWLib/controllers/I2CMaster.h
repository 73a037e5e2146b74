#pragma once

// The routines that drive one I2C master core of the board through 32-bit
// register accesses of BAR 0. Each core has five registers, 4 bytes apart,
// of which the low 8 bits count. Slave addresses are the 8-bit address byte
// (7-bit address shifted left by 1, bit 0 clear); reads set bit 0 for their
// read phase.
//
// Every routine waits for the core to be idle before its first byte and
// after every command. A wait ends with HW_TIMEOUT when the core stays busy
// past the bus poll time-out (VNHWBusPoll.h) and with HW_FAILED when the
// core reports lost arbitration; the routine then stops and returns that
// status. Acknowledge bits are not examined.

#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

namespace I2CMasterRegs {
constexpr uint32_t PRESCALE_LOW = 0;
constexpr uint32_t PRESCALE_HIGH = 4;
constexpr uint32_t CONTROL = 8;
constexpr uint32_t DATA = 12;     // write: byte to transmit; read: byte received
constexpr uint32_t COMMAND = 16;  // write: command; read: status

constexpr uint32_t CONTROL_ENABLE = 0x80;
constexpr uint32_t CONTROL_INTERRUPT = 0x40;

constexpr uint32_t CMD_START = 0x80;
constexpr uint32_t CMD_STOP = 0x40;
constexpr uint32_t CMD_READ = 0x20;
constexpr uint32_t CMD_WRITE = 0x10;
constexpr uint32_t CMD_NACK = 0x08;

constexpr uint32_t STATUS_TRANSFER_IN_PROGRESS = 0x02;
constexpr uint32_t STATUS_ARBITRATION_LOST = 0x20;
}  // namespace I2CMasterRegs

// Programs the prescale (clock / (5 x bus frequency)) and enables the core,
// with its interrupt when interruptMode is 1. A bus frequency of 0 gives
// HW_WRONG_PARAMETER and writes nothing.
VNHWSTATUS InitI2C(VNHWHANDLE device, uint32_t base, uint32_t clock, uint32_t busFrequency, int interruptMode);

// Waits until the core has no transfer in progress.
VNHWSTATUS I2CWaitTIP(VNHWHANDLE device, uint32_t base);

// Start + slave, register, data bytes, the last one with stop. The transfers
// need at least one data byte: a length of 0 or a null buffer gives
// HW_WRONG_PARAMETER without touching the bus.
VNHWSTATUS I2CWrite(VNHWHANDLE device, uint32_t base, uint8_t slave, uint8_t reg, const uint8_t* data, uint16_t length);
// Start + slave, register, repeated start + (slave | 1), data bytes, the last
// one with stop and not-acknowledge.
VNHWSTATUS I2CRead(VNHWHANDLE device, uint32_t base, uint8_t slave, uint8_t reg, uint8_t* data, uint16_t length);

// As I2CWrite and I2CRead with a two-byte register address, sent low byte
// first.
VNHWSTATUS I2CWriteEE(VNHWHANDLE device, uint32_t base, uint8_t slave, uint32_t reg, const uint8_t* data,
                      uint16_t length);
VNHWSTATUS I2CReadEE(VNHWHANDLE device, uint32_t base, uint8_t slave, uint32_t reg, uint8_t* data, uint16_t length);

// A device without register address: start + slave, then value with stop.
VNHWSTATUS I2CWriteMux(VNHWHANDLE device, uint32_t base, uint8_t slave, uint8_t value);
// Start + (slave | 1), one byte with stop and not-acknowledge; *value is the
// received register's whole 32-bit word.
VNHWSTATUS I2CReadMux(VNHWHANDLE device, uint32_t base, uint8_t slave, uint32_t* value);
