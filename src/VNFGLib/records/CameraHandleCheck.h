#pragma once

// The check every call on an open camera makes of its handle.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"

struct FG_HANDLE_INFO;
struct FG_CAMERA_INTERNAL_INFO;

struct CheckedCamera {
    FG_HANDLE_INFO* grabber = nullptr;
    FG_CAMERA_INTERNAL_INFO* camera = nullptr;
    uint32_t cameraIndex = 0;
};

// FGSTATUS_OK with the records of the camera that `handle` names, open or
// not; FGSTATUS_UNKNOWN_HANDLE as CheckOpenCamera.
VNFG_API FGSTATUS CheckCamera(uint32_t handle, CheckedCamera* checked);

// FGSTATUS_OK with the records of the camera that `handle` names;
// FGSTATUS_UNKNOWN_HANDLE for 0, all ones, a grabber that is not open, a
// camera index at or beyond the grabber's camera count (or a handle of the
// grabber itself) or a record without a camera; FGSTATUS_CAMERA_NOT_OPENED
// for a camera that is not open; FGSTATUS_CAMERA_NOT_CONNECTED for one marked
// as disconnected.
VNFG_API FGSTATUS CheckOpenCamera(uint32_t handle, CheckedCamera* checked);

// The name a refusal of CheckOpenCamera is logged under:
// "FGSTATUS_CAMERA_NOT_OPENED", "FGSTATUS_CAMERA_NOT_CONNECTED", otherwise
// "FGSTATUS_UNKNOWN_HANDLE".
VNFG_API const char* CheckOpenCameraName(FGSTATUS status);

// CheckOpenCamera for an exported call: a refusal is logged as the call's
// exit error, under its name.
VNFG_API FGSTATUS CheckOpenCameraLogged(uint32_t handle, CheckedCamera* checked);
