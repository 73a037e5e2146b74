/*
 * Turns the handle of a feature call into the record, grabber index and camera index the parameter
 * core works with, or into the status to refuse with. Both resolvers fill the output struct only
 * once the checks have passed, so a refused call leaves it as it was.
 */
#include "parameters/FeatureCallChecks.h"

#include <algorithm>

#include "core/FGLibLogger.h"
#include "records/CameraHandleCheck.h"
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
    // With N = 4, camera 2 becomes index 6 and camera 4 is refused.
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
    CheckedCamera checked;
    const FGSTATUS status = CheckOpenCamera(handle, &checked);
    switch (status) {
    case FGSTATUS_OK: break;
    case FGSTATUS_CAMERA_NOT_OPENED: VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_OPENED", status); return status;
    case FGSTATUS_CAMERA_NOT_CONNECTED: VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_CONNECTED", status); return status;
    // The log text is fixed, but the status is returned as CheckOpenCamera gave it.
    default: VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", status); return status;
    }
    address.record = checked.grabber;
    address.grabberIndex = static_cast<uint8_t>(GrabberIndexOfHandle(handle));
    // The plain index, without the + N of a grabber call, selects the camera's own feature.
    address.cameraIndex = static_cast<uint8_t>(checked.cameraIndex);
    return FGSTATUS_OK;
}

bool FeatureNameGiven(const char* name, const char* call) {
    if (name != nullptr) return true;
    VNLOG(Poco::Message::PRIO_ERROR, "%s: no feature name given, returning FGSTATUS_INVALID_VALUE (0x%X)", call,
          static_cast<unsigned>(FGSTATUS_INVALID_VALUE));
    return false;
}
