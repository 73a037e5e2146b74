/*
 * Turns a packed handle back into the grabber record and camera index it names, with
 * DecodeCameraHandle building on DecodeGrabberHandle's checks.
 */
#include "records/Handles.h"

#include "records/GrabberTable.h"

FG_HANDLE_INFO* DecodeGrabberHandle(uint32_t handle) {
    if (IsNullOrInvalidHandle(handle)) return nullptr;
    FG_HANDLE_INFO& record = FG_HANDLES[GrabberIndexOfHandle(handle)];
    return record.HasValidHardwareHandle() ? &record : nullptr;
}

DecodedCameraHandle DecodeCameraHandle(uint32_t handle) {
    DecodedCameraHandle decoded;
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) return decoded;
    const uint32_t cameraIndex = CameraIndexOfHandle(handle);
    // The sentinel 255 must pass before the range checks: 0x20100 gives camera 0, 0x20000 the
    // grabber itself.
    if (cameraIndex != GRABBER_ITSELF && (cameraIndex >= record->info.maxCameras || cameraIndex >= VN_MAX_CAMERAS))
        return decoded;
    decoded.record = record;
    decoded.grabberIndex = GrabberIndexOfHandle(handle);
    decoded.cameraIndex = cameraIndex;
    return decoded;
}
