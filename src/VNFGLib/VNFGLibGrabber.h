#pragma once

// Grabber calls: the boards of the last scan and what a grabber reports.

#include <string>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VNHWDeviceInfo.h"

extern "C" {
// Fills the caller's versioned record (the caller zero-fills it and sets its
// version) for board `index` of the last scan. FGSTATUS_INVALID_VALUE for a
// bad index or version, FGSTATUS_UNKNOWN_ERROR for any other failure.
VNFG_API FGSTATUS VN_DeviceInfo(int index, VN_DEVICE_INFO* info);
}

// The description of the last GenICam exception met in a call on the grabber
// (empty when none); "Unknown frame grabber handle" for a handle that names
// no open grabber.
VNFG_API std::string VNFG_GetGrabberLastErrorDescription(FGHANDLE handle);
