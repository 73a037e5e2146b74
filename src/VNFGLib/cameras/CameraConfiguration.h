#pragma once

// A camera's initial configuration, run at every open and after link
// monitoring reconnected it: the stream controller, the initial parameters,
// packet size, host connection id and stream id negotiated with a CoaXPress
// camera, geometry, frame rate and pixel format read back, the grabber's
// pixel transform and the stream path of the camera's channel. A demo
// grabber's camera first gets its features written from the demo table.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// FGSTATUS_OK, or the handle checks, the stream controller's creation,
// FGSTATUS_OPERATION_BLOCKED under silent discovery when configured so,
// FGSTATUS_CONFIG_NOT_LOADED for a demo pixel format with a bad subtype,
// FGSTATUS_MEMORY_ERROR without initial parameters or bound sequences.
VNFG_API FGSTATUS CameraConfigInitialParams(CAMHANDLE handle);

// Bytes per pixel of a CoaXPress pixel-format code (type in the high byte,
// subtype in bits 4-7, depth code in bits 0-3): 3 for type 4, 4 for type 5,
// the subtype (1 to 3) for types 6 to 8, else 1; doubled for a depth code
// other than 1. 0 for types 6 to 8 with another subtype.
VNFG_API uint32_t DemoBytesPerPixel(uint16_t pixelFormat);
