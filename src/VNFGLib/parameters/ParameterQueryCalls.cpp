// The exported descriptor, enumeration and selector queries.

#include "VNFGLibParameterQueries.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "parameters/FeatureCallChecks.h"
#include "parameters/ParameterDescriptors.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Created on the first call that needs it and then shared; it gives the scope lines a logger of
// their own, apart from the unit logger bound above.
VNPocoLogger* QueryApiLogger() {
    static VNPocoLogger* s_logger = InitLogger(nullptr, "(API)XMLParameters", VNLOG_LEVEL_INHERIT);
    return s_logger;
}

// Has to be a macro: __LINE__ and __FUNCTION__ must name the exported call that uses it. The
// object lives until that call returns, so it spans the whole query. The VNFG_ calls here use it,
// the VN_ calls do not.
#define API_SCOPE(var)                                                                           \
    VNLoggerScopeHandler<char> var(QueryApiLogger(), "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, \
                                   Poco::Message::PRIO_DEBUG, nullptr)

// The grabber index of an open grabber's handle (the camera part ignored).
bool OpenGrabberIndex(uint32_t handle, uint8_t& grabberIndex) {
    if (DecodeGrabberHandle(handle) == nullptr) {
        // Only logs the status; the caller has to return it itself, and grabberIndex keeps its old
        // value.
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return false;
    }
    grabberIndex = static_cast<uint8_t>(GrabberIndexOfHandle(handle));
    return true;
}

}  // namespace

// The handle is checked before the pointers, so a bad handle with a null name gives
// FGSTATUS_UNKNOWN_HANDLE. Camera index 255 addresses the grabber's own features. The
// pointer-to-pointer argument picks the GetNodeDescriptor overload that hands out a descriptor
// pointer.
FGSTATUS VN_GetGrabberParameterDescriptor(FGHANDLE handle, const char* name, const NodeDescriptor** descriptor) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    uint8_t grabber = 0;
    if (!OpenGrabberIndex(handle, grabber)) return FGSTATUS_UNKNOWN_HANDLE;
    if (name == nullptr || descriptor == nullptr) return FGSTATUS_INVALID_VALUE;
    return GetNodeDescriptor(grabber, 255, name, descriptor);
}

FGSTATUS VN_GetCameraParameterDescriptor(CAMHANDLE handle, const char* name, const NodeDescriptor** descriptor) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    CameraFeatureAddress address;
    // Fills in both indices from the handle; a failure here is returned unchanged and wins over a
    // null name or descriptor.
    const FGSTATUS status = ResolveCameraCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    if (name == nullptr || descriptor == nullptr) return FGSTATUS_INVALID_VALUE;
    return GetNodeDescriptor(address.grabberIndex, address.cameraIndex, name, descriptor);
}

// Same checks as VN_GetGrabberParameterDescriptor, but the plain pointer picks the overload that
// works on the caller's own NodeDescriptor.
FGSTATUS VNFG_GetGrabberValueDescriptor(FGHANDLE handle, const char* name, NodeDescriptor* descriptor) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    uint8_t grabber = 0;
    if (!OpenGrabberIndex(handle, grabber)) return FGSTATUS_UNKNOWN_HANDLE;
    if (name == nullptr || descriptor == nullptr) return FGSTATUS_INVALID_VALUE;
    return GetNodeDescriptor(grabber, 255, name, descriptor);
}

FGSTATUS VNFG_GetCameraValueDescriptor(CAMHANDLE handle, const char* name, NodeDescriptor* descriptor) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    CameraFeatureAddress address;
    const FGSTATUS status = ResolveCameraCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    if (name == nullptr || descriptor == nullptr) return FGSTATUS_INVALID_VALUE;
    return GetNodeDescriptor(address.grabberIndex, address.cameraIndex, name, descriptor);
}

FGSTATUS VN_GetEnumParameterDefinition(unsigned long handle, const char* name, EnumParameterDefinition& definition) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    // Handles are 32 bits wide; where unsigned long has 64, the upper half is dropped before
    // decoding.
    const uint32_t low = static_cast<uint32_t>(handle);
    uint8_t grabber = 0;
    if (!OpenGrabberIndex(low, grabber)) return FGSTATUS_UNKNOWN_HANDLE;
    if (name == nullptr) return FGSTATUS_INVALID_VALUE;
    // One entry point serves both kinds of handle. A grabber handle must branch off here, because
    // the camera checks below would not apply to it.
    if (CameraIndexOfHandle(low) == GRABBER_ITSELF) return GetEnumParameterDefinition(grabber, 255, name, definition);
    CheckedCamera checked;
    // Whatever the reason CheckCamera gives, the caller sees FGSTATUS_UNKNOWN_HANDLE. The camera
    // pointer in `checked` is used only after this test has passed.
    if (CheckCamera(low, &checked) != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // A known camera that is not open gets its own status, so callers can tell it from a bad
    // handle. The null name was tested earlier and wins over both.
    if (!checked.camera->opened) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_OPENED", FGSTATUS_CAMERA_NOT_OPENED);
        return FGSTATUS_CAMERA_NOT_OPENED;
    }
    return GetEnumParameterDefinition(grabber, static_cast<uint8_t>(checked.cameraIndex), name, definition);
}

// Only the handle is checked here: the names are references, and selectorValue goes on to
// GetValueSelector as given.
FGSTATUS VNFG_GetGrabberValueSelector(FGHANDLE handle, const VORN::kcstring& name, VORN::kcstring& selectorName,
                                      int64_t* selectorValue) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    uint8_t grabber = 0;
    if (!OpenGrabberIndex(handle, grabber)) return FGSTATUS_UNKNOWN_HANDLE;
    return GetValueSelector(grabber, 255, name, selectorName, selectorValue);
}

FGSTATUS VNFG_GetCameraValueSelector(CAMHANDLE handle, const VORN::kcstring& name, VORN::kcstring& selectorName,
                                     int64_t* selectorValue) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    CameraFeatureAddress address;
    // The resolved address carries the grabber index too, so no separate grabber check is needed
    // for a camera handle.
    const FGSTATUS status = ResolveCameraCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    return GetValueSelector(address.grabberIndex, address.cameraIndex, name, selectorName, selectorValue);
}

#undef API_SCOPE
