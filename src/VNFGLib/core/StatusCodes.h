#pragma once

// The relation of the library's FGSTATUS to the hardware layer's VNHWSTATUS
// and to the 32-bit VN_RESULT of transfers and device operations.
//
// A VN_RESULT with bit 31 clear is success; a failure whose low 12 bits are
// not zero carries the FGSTATUS 0x3000 + those bits.

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNHWStatus.h"
#include "VNResult.h"

// VN_RESULT values that the library produces.
constexpr VN_RESULT VN_RESULT_FAILED = 0x80000000;             // plain failure (not implemented by the device kind)
constexpr VN_RESULT VN_RESULT_INVALID_DATA_TYPE = 0x83003007;  // typed value holder: bad type
constexpr VN_RESULT VN_RESULT_BUFFER_TOO_SMALL = 0x83003017;   // typed value holder: buffer too small
constexpr VN_RESULT VN_RESULT_NOT_IMPLEMENTED = 0x84003FFE;    // the default event send of a device

// The library status of a hardware-layer status; every status without a
// mapping gives FGSTATUS_UNKNOWN_ERROR.
VNFG_API FGSTATUS VNHW2FGStatus(VNHWSTATUS status);

// Success gives FGSTATUS_OK; a failure without code FGSTATUS_TRANSFER_FAILED;
// any other failure its code.
VNFG_API FGSTATUS VN_RESULT2FGSTATUS(VN_RESULT result);
