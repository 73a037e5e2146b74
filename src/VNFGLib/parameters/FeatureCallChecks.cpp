#include "parameters/FeatureCallChecks.h"

#include <algorithm>

#include "core/FGLibLogger.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

FGSTATUS ResolveGrabberCall(uint32_t handle, GrabberFeatureAddress& address) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (record->nodeMapReady == 0) return FGSTATUS_XML_FILE_NOT_LOADED;
    const uint32_t camera = CameraIndexOfHandle(handle);
    const uint32_t count = std::min<uint32_t>(record->info.maxCameras, VN_MAX_CAMERAS);
    if (camera == GRABBER_ITSELF)
        address.cameraIndex = 255;
    else if (camera < count)
        address.cameraIndex = static_cast<uint8_t>(camera + count);
    else
        return FGSTATUS_UNKNOWN_HANDLE;
    address.record = record;
    address.grabberIndex = static_cast<uint8_t>(GrabberIndexOfHandle(handle));
    return FGSTATUS_OK;
}

FGSTATUS ResolveCameraCall(uint32_t handle, CameraFeatureAddress& address) {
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
    address.record = decoded.record;
    address.grabberIndex = static_cast<uint8_t>(decoded.grabberIndex);
    address.cameraIndex = static_cast<uint8_t>(decoded.cameraIndex);
    return FGSTATUS_OK;
}
