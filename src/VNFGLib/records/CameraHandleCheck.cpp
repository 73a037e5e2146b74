/*
 * Turns a camera handle into pointers to its grabber and camera records, in layers: CheckCamera
 * decodes and finds the slot, CheckOpenCamera adds the state tests, and CheckOpenCameraLogged adds
 * the log entry. The caller's result is written only on success.
 */
#include "records/CameraHandleCheck.h"

#include "core/FGLibLogger.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

FGSTATUS CheckCamera(uint32_t handle, CheckedCamera* checked) {
    const DecodedCameraHandle decoded = DecodeCameraHandle(handle);
    // Must come before the indexing below, since GRABBER_ITSELF is a marker and not a slot of the
    // cameras array.
    if (decoded.record == nullptr || decoded.cameraIndex == GRABBER_ITSELF) return FGSTATUS_UNKNOWN_HANDLE;
    FG_CAMERA_INTERNAL_INFO& camera = decoded.record->cameras[decoded.cameraIndex];
    if (camera.cameraHandle == INVALID_CAMERA_HANDLE) return FGSTATUS_UNKNOWN_HANDLE;
    checked->grabber = decoded.record;
    checked->camera = &camera;
    checked->cameraIndex = decoded.cameraIndex;
    return FGSTATUS_OK;
}

FGSTATUS CheckOpenCamera(uint32_t handle, CheckedCamera* checked) {
    CheckedCamera found;
    const FGSTATUS status = CheckCamera(handle, &found);
    if (status != FGSTATUS_OK) return status;
    // Tested before the connection, so a camera that is both closed and disconnected is reported
    // as not opened.
    if (!found.camera->opened) return FGSTATUS_CAMERA_NOT_OPENED;
    if (found.camera->connectionLost != 0) return FGSTATUS_CAMERA_NOT_CONNECTED;
    *checked = found;
    return FGSTATUS_OK;
}

// FGSTATUS_OK would also fall to the default, so callers pass only refusals.
const char* CheckOpenCameraName(FGSTATUS status) {
    switch (status) {
    case FGSTATUS_CAMERA_NOT_OPENED: return "FGSTATUS_CAMERA_NOT_OPENED";
    case FGSTATUS_CAMERA_NOT_CONNECTED: return "FGSTATUS_CAMERA_NOT_CONNECTED";
    default: return "FGSTATUS_UNKNOWN_HANDLE";
    }
}

FGSTATUS CheckOpenCameraLogged(uint32_t handle, CheckedCamera* checked) {
    const FGSTATUS status = CheckOpenCamera(handle, checked);
    if (status != FGSTATUS_OK) VNFG_LOG_EXIT_ERROR(CheckOpenCameraName(status), status);
    return status;
}
