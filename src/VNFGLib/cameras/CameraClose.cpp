// Closing a camera.

#include "VNFGLibCamera.h"
#include "VNHWControllerAccess.h"
#include "cameras/CameraSharing.h"
#include "cameras/SharedCameraEntry.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "serial/SerialDeviceBridge.h"
#include "streams/BufferCalls.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The channel state a closed camera leaves: Disconnected, as before open.
constexpr int64_t kChannelStateDisconnected = 0;

}  // namespace

void ReleaseSharedCamera(const CheckedCamera& checked) {
    VNFG_Device& device = *checked.grabber->device;
    if (!device.SharedBoard()) return;
    VNHW_UnlockLinksFromProcess(checked.grabber->hwHandle, checked.camera->info.linkMask);
    if (uint8_t* entry = SharedCameraEntry::Entry(checked.grabber->camerasTable, checked.cameraIndex))
        SharedCameraEntry::SetOwnerPid(entry, 0);
}

FGSTATUS VNFG_CameraClose(CAMHANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camHandle 0x%X", handle);
    CheckedCamera checked;
    if (CheckCamera(handle, &checked) != FGSTATUS_OK || !checked.grabber->device) {
        VNLOG(Poco::Message::PRIO_WARNING, "Camera 0x%X already closed", handle);
        VNLOG(Poco::Message::PRIO_WARNING, "Exit, Returning warning FGSTATUS_OK (0x%X)", FGSTATUS_OK);
        return FGSTATUS_OK;
    }
    FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    if (!camera.opened) return FGSTATUS_OK;
    // A lost camera's acquisition ends on the grabber's side only: no
    // command goes to the camera.
    const FGSTATUS stopped = camera.connectionLost == 0 ? VNFG_CameraStop(handle)
                                                        : CameraStopAcquire(handle, FG_CALL_API | FG_CALL_GENTL);
    if (stopped != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", stopped);
        return stopped;
    }
    // A stream that stays (still claimed by an acquisition) keeps its camera
    // open: the record is closed only with no stream left on it.
    const FGSTATUS deleted = DeleteCameraStreams(handle);
    if (deleted != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", deleted);
        return deleted;
    }
    VNFG_Device& device = *checked.grabber->device;
    device.PrintStatistics(camera.info.masterLink);
    camera.acquiringStream = 0;
    SetGrabberValueInt(handle, "CameraChannelState", kChannelStateDisconnected, false);
    SerDev_SerialCameraClosed(handle);
    device.StopTessaroCameraMonitoring(handle);
    camera.Close();
    ReleaseSharedCamera(checked);
    return FGSTATUS_OK;
}
