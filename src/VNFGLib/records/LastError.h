#pragma once

// What a failed grabber open leaves for its caller. A failed open destroys
// the grabber's record, and with it the record's last-error text; the reason
// of the failure is kept by grabber index instead, so that the caller reads
// it with the grabber's handle, (index + 1) << 16, through
// VNFG_GetGrabberLastErrorDescription. The next open of the index forgets it.

#include <cstdint>
#include <string>

#include "VNFGLibExport.h"

// Keeps `reason` for grabber index `grabberIndex` (0 to 7; others are ignored).
VNFG_API void KeepFailedOpenReason(uint32_t grabberIndex, const std::string& reason);
// Forgets the kept reason of grabber index `grabberIndex`.
VNFG_API void ForgetFailedOpenReason(uint32_t grabberIndex);
