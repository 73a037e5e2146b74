#pragma once

// What the library knows of an open grabber: its information record, the
// hardware facts published as grabber features, and its software capability
// bits.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

struct FG_HANDLE_INFO;

// Software capability bits.
// The custom GenICam parameters name "Deinterlacing".
constexpr uint64_t SW_CAPABILITY_DEINTERLACING = uint64_t{1} << 4;
constexpr uint64_t SW_CAPABILITY_LINK_DEVICE = uint64_t{1} << 5;  // the device kind sets its capability byte
constexpr uint64_t SW_CAPABILITY_CAMERA_ACCESS = uint64_t{1} << 32;
constexpr uint64_t SW_CAPABILITY_FAN = uint64_t{1} << 33;
constexpr uint64_t SW_CAPABILITY_CLHS = uint64_t{1} << 60;
constexpr uint64_t SW_CAPABILITY_COAXPRESS = uint64_t{1} << 61;
constexpr uint64_t SW_CAPABILITY_10GIGE = uint64_t{1} << 62;

// Fills `info` from the hardware layer: firmware version as major + minor /
// 1000 (a preset -1.0 is kept), serial number, revision, memory sizes, links,
// PCI generation and lanes, temperature, firmware information words; the
// maximum camera count is not written. FGSTATUS_UNKNOWN_HANDLE for a grabber
// that is not open, FGSTATUS_HARDWARE_ERROR (info untouched) when the
// hardware layer has no information.
VNFG_API FGSTATUS GetInfo(FGHANDLE handle, _fg_info* info);

// Publishes the grabber information and the board's facts as grabber
// features (forced writes, results ignored), the four temperature thresholds
// by the board's generation, then the device kind's own facts; returns the
// latter's status.
VNFG_API FGSTATUS set_xml_hardware_info(FGHANDLE handle);

// ORs the software capability bits of the grabber's board (bit 32 excepted)
// into `bits`.
VNFG_API void GetSoftwareCapabilities(FG_HANDLE_INFO& record, uint64_t* bits);
