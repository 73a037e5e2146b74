// A camera's description, lookups of cameras by index and user name, the
// state of a grabber link, the camera frame callback, event messages to a
// camera, its last error and a diagnostic dump.

#include <cstddef>
#include <cstring>
#include <string>

#include "VNFGLibCamera.h"
#include "VNHWSelfTest.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/StatusCodes.h"
#include "device/VNFG_Device.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

// Answers questions about cameras and links from the records the library already keeps, and passes
// callbacks, events and the diagnostic dump on to the camera record or the board. A camera handle
// is resolved to its record through CheckCamera, or through CheckOpenCameraLogged where the call
// needs an open camera; a grabber handle goes through DecodeGrabberHandle. The lookup by user name
// chains two other entry points: name to slot index, then index to camera handle. Failures come
// back as status codes, except in the one call that returns text.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The largest 64-bit signed value, so it needs a platform whose long has 64 bits. No slot number
// can equal it, because slots are counted in 32 bits.
constexpr long kNoCameraIndex = 0x7FFFFFFFFFFFFFFF;

// Port states of VNFG_GetPortStatus.
constexpr uint32_t kPortNotSynchronized = 0;
// Synchronized, but the link's record names it neither master nor slave of a camera.
constexpr uint32_t kPortSynchronized = 1;
// Comes from a grabber-wide field, so while it is set each synchronized port of the grabber
// reports this value, not just the ports being changed.
constexpr uint32_t kPortReconfiguring = 0x10;
constexpr uint32_t kPortCameraLink = 0x11;

// Catches null and the all-ones address, which is what a -1 cast to a pointer gives. Other bad
// addresses pass, so callers must still hand in real memory.
bool BadPointer(const void* pointer) {
    return pointer == nullptr || reinterpret_cast<uintptr_t>(pointer) == ~uintptr_t{0};
}

}  // namespace

// Fills the caller's structure up to the size that its `version` announces. The caller must set
// `version` before the call, since it is read here as input.
FGSTATUS VNFG_CameraInfo2(CAMHANDLE handle, VNFGCAMERA_INFO2* info) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    CheckedCamera checked;
    if (CheckCamera(handle, &checked) != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (BadPointer(info)) return FGSTATUS_MEMORY_ERROR;
    // Versions 0 and 1 are known. For a higher number the layout is unknown, so nothing is written
    // at all.
    if (info->version > 1) {
        VNLOG(Poco::Message::PRIO_ERROR, "VNFGCAMERA_INFO2 with unsupported 'version' %u won't be filled",
              info->version);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    const VNFGCAMERA_INFO2& own = checked.camera->info;
    // The copy starts at masterLink, so the fields laid out before it keep what the caller put
    // there.
    const std::size_t from = offsetof(VNFGCAMERA_INFO2, masterLink);
    // A version 0 structure is taken to end before deviceFirmwareVersion, and copying further
    // would write past the caller's memory. Version 1 receives the rest of the structure too.
    const std::size_t to =
        info->version == 1 ? sizeof(VNFGCAMERA_INFO2) : offsetof(VNFGCAMERA_INFO2, deviceFirmwareVersion);
    // One block copy relies on the order of the fields: a field added between the two offsets
    // would shift the layout for existing callers.
    std::memcpy(reinterpret_cast<char*>(info) + from, reinterpret_cast<const char*>(&own) + from, to - from);
    return FGSTATUS_OK;
}

// Copies field by field because VNFGCAMERA_INFO is a separate type with its own layout and takes
// only part of the record. CheckCamera does not ask for an open camera, so the description can be
// read before the open.
FGSTATUS VNFG_CameraInfo(CAMHANDLE handle, VNFGCAMERA_INFO* info) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camHandle 0x%X", handle);
    CheckedCamera checked;
    if (CheckCamera(handle, &checked) != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (BadPointer(info)) return FGSTATUS_MEMORY_ERROR;
    const VNFGCAMERA_INFO2& own = checked.camera->info;
    info->masterLink = own.masterLink;
    info->linkMask = own.linkMask;
    info->linkSpeed = own.linkSpeed;
    info->streamId = own.streamId;
    // The sizes are those of the destination arrays, here and below, so the arrays of
    // VNFGCAMERA_INFO must not grow larger than their counterparts in VNFGCAMERA_INFO2.
    std::memcpy(info->deviceVersion, own.deviceVersion, sizeof info->deviceVersion);
    std::memcpy(info->deviceVendorName, own.deviceVendorName, sizeof info->deviceVendorName);
    std::memcpy(info->deviceManufacturerInfo, own.deviceManufacturerInfo, sizeof info->deviceManufacturerInfo);
    std::memcpy(info->deviceModelName, own.deviceModelName, sizeof info->deviceModelName);
    std::memcpy(info->deviceID, own.deviceID, sizeof info->deviceID);
    std::memcpy(info->deviceUserID, own.deviceUserID, sizeof info->deviceUserID);
    info->outputCamera = own.outputCamera;
    info->virtualCamera = own.virtualCamera;
    return FGSTATUS_OK;
}

// Walks the slots upwards and stops at the first match, so of two cameras with the same user name
// the lower slot wins. `index` may be null when only the existence of the camera matters.
FGSTATUS VNFG_GetCameraIndex(FGHANDLE handle, const std::string& deviceUserID, long* index) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    // Written before the handle is checked, so both failure returns below leave the no-camera
    // value and not a stale index.
    if (index != nullptr) *index = kNoCameraIndex;
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    for (uint32_t i = 0; i < VN_MAX_CAMERAS; ++i) {
        const FG_CAMERA_INTERNAL_INFO& camera = record->cameras[i];
        // Only records that hold a camera can match, so an empty name does
        // not find an empty slot.
        if (camera.cameraHandle == INVALID_CAMERA_HANDLE) continue;
        // strnlen stops at the end of the array, so a name that fills it without a terminator is
        // still read within bounds. The comparison is exact, including case.
        if (deviceUserID ==
            std::string(camera.info.deviceUserID, strnlen(camera.info.deviceUserID, sizeof camera.info.deviceUserID))) {
            if (index != nullptr) *index = static_cast<long>(i);
            return FGSTATUS_OK;
        }
    }
    VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_CONNECTED", FGSTATUS_CAMERA_NOT_CONNECTED);
    return FGSTATUS_CAMERA_NOT_CONNECTED;
}

// Builds the handle from the grabber's index and the slot number without looking at the slot's
// record. Success therefore means that the index is in range, not that a camera is present there.
FGSTATUS VNFG_GetCameraByIndex(FGHANDLE handle, int index, CAMHANDLE* camHandle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (DecodeGrabberHandle(handle) == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // `*camHandle` is first written after this check, so an unknown grabber handle leaves the
    // caller's variable unchanged.
    if (camHandle == nullptr) return FGSTATUS_INVALID_VALUE;
    // An index outside the camera records would wrap into another handle
    // (255 would name the grabber itself).
    if (index < 0 || static_cast<uint32_t>(index) >= VN_MAX_CAMERAS) {
        *camHandle = INVALID_CAMERA_HANDLE;
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    *camHandle = MakeCameraHandle(GrabberIndexOfHandle(handle), static_cast<uint32_t>(index));
    return FGSTATUS_OK;
}

// A failed name lookup is reported as FGSTATUS_CAMERA_NOT_CONNECTED whatever its cause, an unknown
// grabber handle included. A null `camHandle` is refused only once the name was found, by
// VNFG_GetCameraByIndex.
FGSTATUS VNFG_GetCameraByDeviceUserID(FGHANDLE handle, const char* deviceUserID, CAMHANDLE* camHandle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (camHandle != nullptr) *camHandle = INVALID_CAMERA_HANDLE;
    if (deviceUserID == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    long index = 0;
    if (VNFG_GetCameraIndex(handle, deviceUserID, &index) != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_CONNECTED", FGSTATUS_CAMERA_NOT_CONNECTED);
        return FGSTATUS_CAMERA_NOT_CONNECTED;
    }
    // The cast to int loses nothing: a successful lookup gives a slot below VN_MAX_CAMERAS, and
    // the no-camera value comes only with a failure status.
    return VNFG_GetCameraByIndex(handle, static_cast<int>(index), camHandle);
}

FGSTATUS VNFG_GetPortStatus(FGHANDLE handle, int port, uint32_t* status) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // On a grabber with four available links, ports 0 to 3 are accepted and 4 is refused. The same
    // bound protects the access to `links` below.
    if (status == nullptr || port < 0 || static_cast<uint32_t>(port) >= record->maxAvailableLinks) {
        VNLOG(Poco::Message::PRIO_ERROR, "portStatus=%p, port=%d", static_cast<void*>(status), port);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    // A record can be decoded while it holds no device; the synchronization query below would then
    // go through an empty pointer.
    if (!record->device) return FGSTATUS_UNKNOWN_HANDLE;
    const LINK_STATE state = record->links[port].state;
    // The first test that holds decides. A link recorded as master but out of synchronization
    // gives 0; once synchronized it gives 0x10 while links are being reconfigured, and 0x11 after
    // that.
    if (!record->device->IsLinkSynchronized(static_cast<unsigned>(port)))
        *status = kPortNotSynchronized;
    else if (record->linksInReconfiguration != 0)
        *status = kPortReconfiguring;
    else if (state == LINK_STATE_MASTER || state == LINK_STATE_SLAVE)
        *status = kPortCameraLink;
    else
        *status = kPortSynchronized;
    return FGSTATUS_OK;
}

FGSTATUS VNFG_CameraCallbackRegister(CAMHANDLE handle, CameraCallbackFunc function, void* userContext) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camHandle: 0x%X userFunc: %p, userContext: %p", handle, reinterpret_cast<void*>(function),
                    userContext);
    CheckedCamera checked;
    const FGSTATUS status = CheckOpenCameraLogged(handle, &checked);
    if (status != FGSTATUS_OK) return status;
    // The result only selects the log text, "Re-" marking a repeated registration. Both cases
    // return success.
    if (checked.camera->SetCameraCallback(function, userContext))
        VNLOG(Poco::Message::PRIO_WARNING, "%sCamera callback register: 0x%p, user context 0x%p", "Re-",
              reinterpret_cast<void*>(function), userContext);
    else
        VNLOG(Poco::Message::PRIO_INFORMATION, "%sCamera callback register: 0x%p, user context 0x%p", "",
              reinterpret_cast<void*>(function), userContext);
    return FGSTATUS_OK;
}

// Clears whichever callback is set; `function` is only logged and not compared with the registered
// one.
FGSTATUS VNFG_CameraCallbackUnregister(CAMHANDLE handle, CameraCallbackFunc function) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camHandle: 0x%X userFunc: %p", handle, reinterpret_cast<void*>(function));
    CheckedCamera checked;
    // A camera that is already gone counts as success, so callers may unregister after the camera
    // was removed. The camera need not be open either.
    if (CheckCamera(handle, &checked) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_WARNING, "Camera 0x%X already deleted", handle);
        VNLOG(Poco::Message::PRIO_WARNING, "Exit, Returning warning FGSTATUS_OK (0x%X)", FGSTATUS_OK);
        return FGSTATUS_OK;
    }
    checked.camera->SetCameraCallback(nullptr, nullptr);
    return FGSTATUS_OK;
}

FGSTATUS VNFG_CameraSendEventMessage(CAMHANDLE handle, uint32_t eventId, const void* buffer, uint32_t size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camHandle 0x%X, eventid %u, pBuffer %p, size %u", handle, eventId, buffer, size);
    CheckedCamera checked;
    const FGSTATUS status = CheckOpenCameraLogged(handle, &checked);
    if (status != FGSTATUS_OK) return status;
    // The event goes out on the camera's master link with a 16-bit id: an eventId of 0x12345 is
    // sent as 0x2345.
    const VN_RESULT result = checked.grabber->device->SendEvent(static_cast<unsigned short>(eventId & 0xFFFF),
                                                                checked.camera->info.masterLink, buffer, size);
    // A VN_RESULT read as a signed number is a failure when negative; zero and positive values
    // count as success.
    if (static_cast<int32_t>(result) >= 0) return FGSTATUS_OK;
    VNFG_LOG_EXIT_ERROR("VN_RESULT2FGSTATUS(res)", VN_RESULT2FGSTATUS(result));
    return VN_RESULT2FGSTATUS(result);
}

// Needs no open camera, because the text matters most after an open that failed and left the
// camera closed.
std::string VNFG_GetCameraLastErrorDescription(CAMHANDLE handle) {
    VNFG_LIBRARY_CALL(std::string());
    CheckedCamera checked;
    if (CheckCamera(handle, &checked) != FGSTATUS_OK) return "Unknown camera handle";
    return checked.camera->lastErrorDescription;
}

FGSTATUS VNFG_CameraDebug(CAMHANDLE handle, int* /*unused*/) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    CheckedCamera checked;
    const FGSTATUS status = CheckOpenCameraLogged(handle, &checked);
    if (status != FGSTATUS_OK) return status;
    // The dump is asked for by the grabber's hardware handle; the camera handle serves only to
    // find that grabber.
    VNHW_CameraDebug(checked.grabber->hwHandle, nullptr);
    return FGSTATUS_OK;
}
