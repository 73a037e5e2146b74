#pragma once

// Grabber registers (BAR 0) by grabber index: the one path by which stream
// control, power control and the monitor's LED and link steps reach the
// board's registers. The address is base + offset as a 64-bit sum; a base or
// an offset of kAbsentRegister names a register this board lacks, and the
// access is skipped and reported as success.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"

constexpr uint32_t kAbsentRegister = 0xFFFFFFFF;

// Reads `count` words. FGSTATUS_UNKNOWN_HANDLE for a null buffer, an index
// above 7 or a grabber that is not open; 0x3002 when the board read fails.
VNFG_API FGSTATUS ReadRegs(uint32_t grabberIndex, uint32_t base, uint32_t offset, uint32_t count, uint32_t* data);
// Writes `count` words; as ReadRegs, with FGSTATUS_CONFIG_NOT_LOADED when the
// board write fails.
VNFG_API FGSTATUS WriteRegs(uint32_t grabberIndex, uint32_t base, uint32_t offset, uint32_t count, uint32_t* data);
