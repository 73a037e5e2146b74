// Parameter callbacks, definitions walks and invalidation of whole node maps.

#include <mutex>

#include "VNFGLibParameters.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/LibrarySettings.h"
#include "device/VNFG_Device.h"
#include "parameters/FeatureCallChecks.h"
#include "parameters/FeatureTraversal.h"
#include "parameters/NodeInvalidation.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("(API)XMLParameters");

namespace {

#define API_SCOPE(var)                                                                            \
    VNLoggerScopeHandler<char> var(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, \
                                   Poco::Message::PRIO_DEBUG, nullptr)

// Requires a decodable handle and also a device in the record, because the definitions walk takes
// its lock from that device. The failure is logged here, so callers only return the status.
FG_HANDLE_INFO* KnownGrabber(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return nullptr;
    }
    return record;
}

// The record of an open, connected camera; null with the failure logged and
// `status` set.
FG_CAMERA_INTERNAL_INFO* KnownCamera(CAMHANDLE handle, CameraFeatureAddress& address, FGSTATUS& status) {
    // The record in the address is used only after FGSTATUS_OK; on any other status the caller
    // gets null and returns that status unchanged.
    status = ResolveCameraCall(handle, address);
    return status == FGSTATUS_OK ? &address.record->cameras[address.cameraIndex] : nullptr;
}

// A non-zero setting makes both definitions calls end with one extra callback that carries a null
// pointer and 0, so a callback must be prepared for null.
bool LegacyFinalCallback() { return VNFGLib_LoadSettings().invalidateAllAfterGettingDefinitions != 0; }

// Invalidates both node maps of a collection; swallows every failure.
void InvalidateCollection(VN_NODES& nodes) {
    try {
        // Either map may be absent: a null pointer makes InvalidateAllNodes return at once, and
        // the other map is still handled.
        InvalidateAllNodes(nodes.primary.get());
        InvalidateAllNodes(nodes.secondary.get());
    } catch (...) {
    }
}

// Holds the device's node-map lock, whatever its kind.
class NodeMapLock {
public:
    // Taken in the constructor and released in the destructor, so every return and every exception
    // of the walk gives the lock back.
    explicit NodeMapLock(VN_FlexMutex& lock) : m_lock(lock) { m_lock.lock(); }
    ~NodeMapLock() { m_lock.unlock(); }
    // A copy would unlock the same mutex a second time.
    NodeMapLock(const NodeMapLock&) = delete;
    NodeMapLock& operator=(const NodeMapLock&) = delete;

private:
    VN_FlexMutex& m_lock;
};

}  // namespace

FGSTATUS VNFG_SetGrabberConfigurationParameterCallback(FGHANDLE handle, ParameterCallbackFunc callback, void* context) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    FG_HANDLE_INFO* record = KnownGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // Function and context are stored together and read back as a pair by the definitions call.
    // Null is not refused here; it shows up later, when that call returns
    // FGSTATUS_NO_PARAMETER_CALLBACK.
    record->parameterCallback.Set(callback, context);
    return FGSTATUS_OK;
}

FGSTATUS VNFG_SetCameraConfigurationParameterCallback(CAMHANDLE handle, ParameterCallbackFunc callback, void* context) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    CameraFeatureAddress decoded;
    FGSTATUS status;
    FG_CAMERA_INTERNAL_INFO* camera = KnownCamera(handle, decoded, status);
    if (camera == nullptr) return status;
    // Stored per camera, so each camera of a grabber can have its own function and context.
    camera->parameterCallback.Set(callback, context);
    return FGSTATUS_OK;
}

FGSTATUS VNFG_GetGrabberConfigurationParameterDefinitions(FGHANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    FG_HANDLE_INFO* record = KnownGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // Fetched once before the walk, so the whole walk and the final call use the same function and
    // context even if another pair is set meanwhile.
    const auto callback = record->parameterCallback.Get();
    if (callback.first == nullptr) return FGSTATUS_NO_PARAMETER_CALLBACK;
    try {
        // Held until the try block is left, so the user's callback, including the final one, runs
        // under this lock. On an exception it is released before the handlers below run.
        NodeMapLock lock(record->device->MonitoringLock());
        VNLOG(Poco::Message::PRIO_INFORMATION, "Starting TraverseGenICamFeatures for grabber 0x%X", handle);
        TraverseGenICamFeatures(*record, record->nodes, GenApi::CNodePtr(record->nodes._GetNode("Root")), nullptr,
                                callback.first, callback.second, 0, nullptr, true, nullptr);
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Finished TraverseGenICamFeatures for grabber 0x%X, Traversed %zu nodes, %zu filled NodeContext "
              "elements, %zu VN_NodeContext() ctors",
              handle, static_cast<std::size_t>(0), record->nodes.NodeContextCount(),
              static_cast<std::size_t>(VN_NodeContext::m_instanceCounter.load()));
        // Comes after the walk has finished without an exception; a failed walk never sends this
        // closing call.
        if (LegacyFinalCallback()) callback.first(callback.second, nullptr, 0);
        return FGSTATUS_OK;
    } catch (const GenICam::GenericException& e) {
        // Keeps the exception's text in the grabber's record, since the caller itself receives
        // only a status code.
        StoreGrabberLastError(*record, e);
        VNLOG(Poco::Message::PRIO_ERROR, "GenIcam Exception when TraverseGenICamFeatures for grabber 0x%X: %s", handle,
              e.what());
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

FGSTATUS VNFG_GetCameraConfigurationParameterDefinitions(CAMHANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    CameraFeatureAddress decoded;
    FGSTATUS status;
    FG_CAMERA_INTERNAL_INFO* camera = KnownCamera(handle, decoded, status);
    if (camera == nullptr) return status;
    // Unlike the grabber call, a missing callback is no error here: the walk runs with a null
    // function and only the final call is left out.
    const auto callback = camera->parameterCallback.Get();
    VN_NODES& nodes = camera->nodes;
    try {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Starting TraverseGenICamFeatures for camera 0x%X", handle);
        // The secondary map counts as an overlay only if the reference exists and holds a loaded
        // map; otherwise null is passed on and a single walk is made.
        const GenApi::CNodeMapRef* overlay =
            nodes.secondary && nodes.secondary->_Ptr != nullptr ? nodes.secondary.get() : nullptr;
        if (overlay != nullptr) {
            // The overlay is walked first, on its own and without an overlay argument. The later
            // walk of the primary map receives it as an argument, so the order of the two walks is
            // also the order in which the callback sees their features.
            TraverseGenICamFeatures(*decoded.record, nodes, GenApi::CNodePtr(overlay->_GetNode("Root")), nullptr,
                                    callback.first, callback.second, 0, nullptr, false, nullptr);
            VNLOG(Poco::Message::PRIO_DEBUG, "TraverseGenICamFeatures for camera 0x%X - done for user nodes", handle);
        }
        // The overlay is optional but the primary map is not. The test comes after the first walk,
        // so user nodes may already have been reported when this status is returned.
        if (!nodes.primary) {
            VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
            return FGSTATUS_UNKNOWN_ERROR;
        }
        TraverseGenICamFeatures(*decoded.record, nodes, GenApi::CNodePtr(nodes.primary->_GetNode("Root")), nullptr,
                                callback.first, callback.second, 0, overlay, false, nullptr);
        VNLOG(Poco::Message::PRIO_INFORMATION, "Finished TraverseGenICamFeatures for camera 0x%X", handle);
        if (LegacyFinalCallback() && callback.first != nullptr) callback.first(callback.second, nullptr, 0);
        return FGSTATUS_OK;
    } catch (const GenICam::GenericException& e) {
        // Stored in the camera's own record rather than the grabber's, so errors of different
        // cameras do not overwrite each other.
        camera->lastErrorDescription = e.GetDescription();
        camera->lastErrorDetail = e.what();
        VNLOG(Poco::Message::PRIO_ERROR, "GenIcam Exception when TraverseGenICamFeatures for camera 0x%X: %s", handle,
              e.what());
        VNFG_LOG_EXIT_ERROR("FGSTATUS_GENICAM_EXCEPTION", FGSTATUS_GENICAM_EXCEPTION);
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        // Without a GenICam exception there is no description to keep, so the camera's last-error
        // fields stay as they were.
        VNLOG(Poco::Message::PRIO_ERROR, "GenIcam Exception when TraverseGenICamFeatures for camera 0x%X", handle);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

FGSTATUS InvalidateParameters(uint8_t grabberIndex, uint8_t cameraIndex) {
    FeatureAddress address = ResolveFeature(grabberIndex, cameraIndex);
    // Failures of single nodes reach the log but not the status, because the helper swallows them.
    InvalidateCollection(address.nodes);
    return FGSTATUS_OK;
}

FGSTATUS VNFG_InvalidateGrabberParameters(FGHANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    // The handle is checked first because InvalidateParameters takes bare indices and makes no
    // check of its own.
    if (KnownGrabber(handle) == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    return InvalidateParameters(static_cast<uint8_t>(GrabberIndexOfHandle(handle)),
                                static_cast<uint8_t>(CameraIndexOfHandle(handle)));
}

FGSTATUS VNFG_InvalidateCameraParameters(CAMHANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    API_SCOPE(scope);
    CameraFeatureAddress decoded;
    FGSTATUS status;
    if (KnownCamera(handle, decoded, status) == nullptr) return status;
    // Uses the indices decoded during the check, so the handle is not taken apart a second time.
    return InvalidateParameters(static_cast<uint8_t>(decoded.grabberIndex), static_cast<uint8_t>(decoded.cameraIndex));
}

#undef API_SCOPE
