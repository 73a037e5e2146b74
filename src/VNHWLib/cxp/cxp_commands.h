#pragma once

// What the packet layer hands over: received acknowledges, heartbeats and
// events go to the register space's receive hook; memory reads and writes
// of received commands (camera side) go to its memory hooks.

#include <cstdint>

#include "VN_HW_DEVICE_REG_SPACE.h"

// The camera's bootstrap register that holds the master host connection id.
constexpr uint32_t CXP_MASTER_HOST_CONNECTION_ID_ADDRESS = 0x00004008;

// Calls the memory-read hook; returns the bytes it read (0 without a hook).
uint32_t cxp_commands_process_CMD_MEM_RD(VN_HW_DEVICE_REG_SPACE* space, int channel, uint8_t* data, uint32_t address,
                                         uint32_t size);
// Calls the memory-write hook. A write of at least one byte to the master
// host connection id register also stores its first word (big-endian) in
// the space.
void cxp_commands_process_CMD_MEM_WR(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* data, uint32_t address,
                                     uint32_t size);

// Hand a received packet to the receive hook with type 6, 9 or 7; `length`
// is the bytes readable at `message`. Return 0; nothing happens without a
// hook.
int cxp_commands_process_RX_ACK(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* message, uint32_t length,
                                uint32_t value);
int cxp_commands_process_RX_HEARTBEAT(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* message,
                                      uint32_t length, uint32_t value);
int cxp_commands_process_RX_CXP2EVENT(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* message,
                                      uint32_t length, uint32_t value);
