#pragma once

// The serial flash's command set, each command one or two SPI transactions on
// slave 0 of the flash block's SPI core at `base`. Addresses follow the
// opcode most significant byte first: three bytes, or four in four-byte mode.
// Routines that return int give a negative number (ALT_SPI_TIMEOUT) when a
// status poll ran out of time.

#include <cstdint>

#include "SerialFlashSpi.h"
#include "WD_Types.h"

class WD_Library;

// Opcodes.
constexpr uint8_t EPCS_WRITE_STATUS = 0x01;
constexpr uint8_t EPCS_PAGE_PROGRAM = 0x02;
constexpr uint8_t EPCS_READ_BYTES = 0x03;
constexpr uint8_t EPCS_READ_STATUS = 0x05;
constexpr uint8_t EPCS_WRITE_ENABLE = 0x06;
constexpr uint8_t EPCS_READ_DEVICE_ID = 0x9F;
constexpr uint8_t EPCS_READ_SIGNATURE = 0xAB;
constexpr uint8_t EPCS_ENTER_4_BYTES_MODE = 0xB7;
constexpr uint8_t EPCS_SECTOR_ERASE = 0xD8;
constexpr uint8_t EPCS_EXIT_4_BYTES_MODE = 0xE9;

// Status register bit: an erase or program is still running.
constexpr uint8_t EPCS_STATUS_WIP = 0x01;

// The status byte, or ALT_SPI_TIMEOUT.
int epcs_read_status_register(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base,
                              const EpcsPollLimits& limits = EpcsPollLimits());
// Polls the status register until the write-in-progress bit is clear: 0, or
// ALT_SPI_TIMEOUT when it stays set longer than limits.writeInProgress.
int epcs_await_write_done(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base,
                          const EpcsPollLimits& limits = EpcsPollLimits());
int epcs_write_enable(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base,
                      const EpcsPollLimits& limits = EpcsPollLimits());
// Writes the status register, then waits for the write to finish.
int epcs_write_status_register(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint8_t value,
                               const EpcsPollLimits& limits = EpcsPollLimits());
// The electronic signature byte, or ALT_SPI_TIMEOUT.
int epcs_read_electronic_signature(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base,
                                   const EpcsPollLimits& limits = EpcsPollLimits());
// The three identification bytes as byte0 << 16 | byte1 << 8 | byte2; 0 when
// they did not all come back.
uint32_t epcs_read_device_id(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base,
                             const EpcsPollLimits& limits = EpcsPollLimits());
int epcs_enter_4_bytes_mode(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base,
                            const EpcsPollLimits& limits = EpcsPollLimits());
int epcs_exit_4_bytes_mode(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base,
                           const EpcsPollLimits& limits = EpcsPollLimits());
// Erases the sector holding `address` and waits for the erase: 0 or a
// negative number.
int epcs_sector_erase(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t address,
                      bool fourBytesAddress, const EpcsPollLimits& limits = EpcsPollLimits());
// Reads `length` bytes at `address`: length, or a negative number.
int epcs_read_buffer(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t address, uint8_t* buffer,
                     int length, bool fourBytesAddress, const EpcsPollLimits& limits = EpcsPollLimits());
// Programs `length` bytes that lie inside one page and waits for the program:
// length, or a negative number.
int epcs_write_buffer(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t address,
                      const uint8_t* data, int length, bool fourBytesAddress,
                      const EpcsPollLimits& limits = EpcsPollLimits());
