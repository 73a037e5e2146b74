#pragma once

// Register dumps of a grabber's board into the log, for a developer who
// calls them while chasing a fault.

#include <cstdint>

#include "VNFGLibExport.h"

struct FG_HANDLE_INFO;

// Kept for callers of the register dump; logs nothing.
VNFG_API void DUMP_TESSARO_REGISTERS(const char* title, FG_HANDLE_INFO& grabber);

// Logs the 32-bit words of BAR 0 from byte address `start` while below
// `start + length`, one record a word: "at 0x<address>: 0x<value>", or
// "at 0x<address>: Failed to read" for a word the hardware layer refused.
VNFG_API void DUMP_TESSARO_BAR0(FG_HANDLE_INFO& grabber, uint32_t start, uint32_t length);
