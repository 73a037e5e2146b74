// Closing a camera.

#include "VNFGLibCamera.h"
#include "core/FGLibLogger.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

FGSTATUS VNFG_CameraClose(CAMHANDLE handle) {
    VNLOG_SCOPE_MSG(scope, "Handle: 0x%x", handle);
    const DecodedCameraHandle decoded = DecodeCameraHandle(handle);
    if (decoded.record == nullptr || decoded.cameraIndex == GRABBER_ITSELF) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    FG_CAMERA_INTERNAL_INFO& camera = decoded.record->cameras[decoded.cameraIndex];
    if (!camera.opened) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_OPENED", FGSTATUS_CAMERA_NOT_OPENED);
        return FGSTATUS_CAMERA_NOT_OPENED;
    }
    camera.Close();
    return FGSTATUS_OK;
}
