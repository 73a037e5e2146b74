// Stopping a camera's acquisition.

#include "VNFGLibCamera.h"
#include "core/FGLibLogger.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

FGSTATUS VNFG_CameraStop(CAMHANDLE handle) {
    VNLOG_SCOPE_MSG(scope, "Handle: 0x%x", handle);
    const DecodedCameraHandle decoded = DecodeCameraHandle(handle);
    if (decoded.record == nullptr || decoded.cameraIndex == GRABBER_ITSELF ||
        decoded.record->cameras[decoded.cameraIndex].cameraHandle == INVALID_CAMERA_HANDLE) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const FG_CAMERA_INTERNAL_INFO& camera = decoded.record->cameras[decoded.cameraIndex];
    if (!camera.opened) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_OPENED", FGSTATUS_CAMERA_NOT_OPENED);
        return FGSTATUS_CAMERA_NOT_OPENED;
    }
    if (camera.connectionLost != 0) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_CONNECTED", FGSTATUS_CAMERA_NOT_CONNECTED);
        return FGSTATUS_CAMERA_NOT_CONNECTED;
    }
    // A camera without a stream has no acquisition to stop.
    return FGSTATUS_OK;
}
