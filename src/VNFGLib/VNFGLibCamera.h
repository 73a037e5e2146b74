#pragma once

// Camera calls.

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

extern "C" {
// Closes the camera (acquisition stopped, streams deleted).
// FGSTATUS_UNKNOWN_HANDLE for a handle that names no camera of an open
// grabber, FGSTATUS_CAMERA_NOT_OPENED for a camera that is not open.
VNFG_API FGSTATUS VNFG_CameraClose(CAMHANDLE handle);
// Stops the camera's acquisition. FGSTATUS_UNKNOWN_HANDLE,
// FGSTATUS_CAMERA_NOT_OPENED or FGSTATUS_CAMERA_NOT_CONNECTED for a camera
// that cannot be addressed.
VNFG_API FGSTATUS VNFG_CameraStop(CAMHANDLE handle);
}
