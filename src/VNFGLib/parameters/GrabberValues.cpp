// The library's own grabber and camera feature calls.

#include "parameters/GrabberValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "parameters/FeatureCallChecks.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "device/DeviceFactory.h"

// Reads and writes grabber and camera features by name for the library itself. A handle is first
// resolved to a grabber index and a camera index, then the value travels with its size and a mask
// of accepted interfaces to GetParameterValue or SetParameterValue. The typed calls differ mainly
// in that size and mask, and those returning a plain value turn a failure into a marker value. No
// call here detects concurrent use; the exported layer does that for some of its calls.
VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

// Common path of the generic and the typed numeric reads. `address` is only used once resolving
// has succeeded, and its camera index selects the copy of the feature that belongs to a camera
// handle.
FGSTATUS GrabberValueRead(uint32_t handle, const char* name, const FeatureValue& value) {
    GrabberFeatureAddress address;
    const FGSTATUS status = ResolveGrabberCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    // The camera-simulator board presents one camera whatever its
    // description says. The name is compared last: this runs on every read.
    if (address.record->device && address.record->device->BoardClass() == BOARD_CLASS_CAMERA_SIMULATOR &&
        (value.interfaces & InterfaceBit(GenApi::intfIInteger)) != 0 &&
        (value.size == kUnsizedValue || value.size >= sizeof(int64_t)) && std::strcmp(name, "MaxCameras") == 0) {
        // Eight bytes are stored, which is why the condition demands an unsized buffer or one of
        // at least that size; a 4-byte buffer takes the normal read instead. memcpy is used
        // because the target is untyped and may not be aligned.
        const int64_t one = 1;
        std::memcpy(value.data, &one, sizeof one);
        return FGSTATUS_OK;
    }
    return GetParameterValue(address.grabberIndex, address.cameraIndex, name, value, nullptr, nullptr);
}

// Counterpart of GrabberValueRead for writes. `force` is handed on unchanged, so each caller
// decides whether the access mode may be bypassed.
FGSTATUS GrabberValueWrite(uint32_t handle, const char* name, const ConstFeatureValue& value, bool force) {
    GrabberFeatureAddress address;
    const FGSTATUS status = ResolveGrabberCall(handle, address);
    if (status != FGSTATUS_OK) return status;
    return SetParameterValue(address.grabberIndex, address.cameraIndex, name, value, force, nullptr);
}

}  // namespace

FGSTATUS GetGrabberValue(uint32_t handle, const char* name, void* value) {
    // No size is known here, so the caller must supply a buffer that fits the feature's type.
    // Prefer the sized form below when the type is not certain.
    return GrabberValueRead(handle, name, FeatureValue{value, kUnsizedValue, kAnyInterface});
}

FGSTATUS GetGrabberValue(uint32_t handle, const char* name, void* value, std::size_t size) {
    return GrabberValueRead(handle, name, FeatureValue{value, size, kAnyInterface});
}

FGSTATUS SetGrabberValue(uint32_t handle, const char* name, const void* value, bool force) {
    return GrabberValueWrite(handle, name, ConstFeatureValue{value, kUnsizedValue, kAnyInterface}, force);
}

int64_t GetGrabberValueInt(uint32_t handle, const char* name) {
    int64_t value = 0;
    // The mask accepts Integer, Enumeration and Boolean features, which lets GetGrabberValueEnum
    // share this read. The local value is returned only on success.
    if (GrabberValueRead(handle, name, FeatureValue{&value, sizeof value, kIntegerInterfaces}) != FGSTATUS_OK)
        return INT64_MAX;
    return value;
}

int64_t GetGrabberValueEnum(uint32_t handle, const char* name) { return GetGrabberValueInt(handle, name); }

bool GetGrabberValueBool(uint32_t handle, const char* name) {
    // Boolean features are exchanged as one byte, not as a C++ bool; any nonzero byte counts as
    // true.
    uint8_t value = 0;
    if (GrabberValueRead(handle, name, FeatureValue{&value, sizeof value, InterfaceBit(GenApi::intfIBoolean)}) !=
        FGSTATUS_OK)
        return false;
    return value != 0;
}

double GetGrabberValueFloat(uint32_t handle, const char* name) {
    double value = 0;
    if (GrabberValueRead(handle, name, FeatureValue{&value, sizeof value, InterfaceBit(GenApi::intfIFloat)}) !=
        FGSTATUS_OK)
        return std::numeric_limits<double>::infinity();
    return value;
}

FGSTATUS GetGrabberValueString(uint32_t handle, const char* name, std::string& text) {
    // A camera handle reads the camera's copy of a per-camera feature, as
    // the other reads do.
    GrabberFeatureAddress address;
    // Text has its own access function, so this call resolves the handle itself instead of going
    // through GrabberValueRead.
    const FGSTATUS resolved = ResolveGrabberCall(handle, address);
    if (resolved != FGSTATUS_OK) return resolved;
    GenICam::gcstring value;
    const FGSTATUS status = GetParameterValueString(address.grabberIndex, address.cameraIndex, name, &value);
    // `text` is assigned only on success, so it keeps its former content after a failure. Passing
    // the length preserves embedded null characters.
    if (status == FGSTATUS_OK) text.assign(value.c_str(), value.size());
    return status;
}

_cam_property_type GetGrabberValueType(uint32_t handle, const char* name) {
    if (DecodeGrabberHandle(handle) == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "handle: 0x%X, param: '%s'", handle, name != nullptr ? name : "");
        VNFG_LOG_EXIT_ERROR("PROPERTY_TYPE_UNKNOWN", PROPERTY_TYPE_UNKNOWN);
        return PROPERTY_TYPE_UNKNOWN;
    }
    // Camera index 255 addresses the grabber itself, so a camera handle gets the type of the
    // grabber's feature. Unlike the reads, this path checks only that the handle decodes.
    return GetParameterValueType(static_cast<uint8_t>(GrabberIndexOfHandle(handle)), 255, name);
}

FGSTATUS SetGrabberValueInt(uint32_t handle, const char* name, int64_t value, bool force) {
    return GrabberValueWrite(handle, name, ConstFeatureValue{&value, sizeof value, kIntegerInterfaces}, force);
}

FGSTATUS SetGrabberValueBool(uint32_t handle, const char* name, bool value, bool force) {
    // Normalised to exactly 0 or 1 in one byte, the layout GetGrabberValueBool reads back.
    const uint8_t byte = value ? 1 : 0;
    return GrabberValueWrite(handle, name, ConstFeatureValue{&byte, sizeof byte, InterfaceBit(GenApi::intfIBoolean)},
                             force);
}

FGSTATUS SetGrabberValueFloat(uint32_t handle, const char* name, double value, bool force) {
    return GrabberValueWrite(handle, name, ConstFeatureValue{&value, sizeof value, InterfaceBit(GenApi::intfIFloat)},
                             force);
}

FGSTATUS SetGrabberValueString(uint32_t handle, const char* name, const char* text, bool force) {
    // Null must be refused before strlen. The size includes the terminator: "Line1" is passed as 6
    // bytes.
    if (text == nullptr) return FGSTATUS_INVALID_VALUE;
    return GrabberValueWrite(handle, name,
                             ConstFeatureValue{text, std::strlen(text) + 1, InterfaceBit(GenApi::intfIString)}, force);
}

FGSTATUS SetGrabberValueEnum_ByValueName(uint32_t handle, const char* name, const char* entry, bool force) {
    // Decodes the handle and computes the indexes itself, since setting an entry by name uses its
    // own access function.
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const uint32_t camera = CameraIndexOfHandle(handle);
    // Capped at VN_MAX_CAMERAS so that a larger count reported by the grabber cannot widen the
    // range of indexes accepted below.
    const uint32_t count = std::min<uint32_t>(record->info.maxCameras, VN_MAX_CAMERAS);
    uint8_t cameraIndex = 255;
    if (camera != GRABBER_ITSELF) {
        // The range test must come first, because it protects the array access after it. A camera
        // that is not opened is reported like an unknown handle.
        if (camera >= count || !record->cameras[camera].opened) return FGSTATUS_UNKNOWN_HANDLE;
        // Indexes from `count` upward mean the grabber's feature on behalf of a camera: with a
        // count of 4, camera 1 becomes 5. A handle without a camera part keeps 255.
        cameraIndex = static_cast<uint8_t>(camera + count);
    }
    return SetParameterValueEnum_ByValueName(static_cast<uint8_t>(GrabberIndexOfHandle(handle)), cameraIndex, name,
                                             entry, force);
}

FGSTATUS SetCameraValue(uint32_t cameraHandle, const char* name, const void* value, bool force) {
    CameraFeatureAddress address;
    // Camera handles go through ResolveCameraCall, so the value is written to the camera's own
    // feature and not to the grabber's.
    const FGSTATUS status = ResolveCameraCall(cameraHandle, address);
    if (status != FGSTATUS_OK) return status;
    return SetParameterValue(address.grabberIndex, address.cameraIndex, name, value, force, nullptr);
}

FGSTATUS SetCameraValueInt(uint32_t cameraHandle, const char* name, int64_t value, bool force) {
    CameraFeatureAddress address;
    const FGSTATUS status = ResolveCameraCall(cameraHandle, address);
    if (status != FGSTATUS_OK) return status;
    // Accepts the same three integer-like interfaces as SetGrabberValueInt, so it can also set an
    // enumeration by number.
    return SetParameterValue(address.grabberIndex, address.cameraIndex, name,
                             ConstFeatureValue{&value, sizeof value, kIntegerInterfaces}, force, nullptr);
}

bool CameraOffersFeature(uint32_t cameraHandle, const char* name) {
    CameraFeatureAddress address;
    if (ResolveCameraCall(cameraHandle, address) != FGSTATUS_OK) return false;
    // Asks for the node context only and reads no value. False also covers a camera that cannot be
    // resolved.
    return ResolveFeature(address.grabberIndex, address.cameraIndex).nodes.FindNodeContext(name) != nullptr;
}

bool CameraFeatureWritable(uint32_t cameraHandle, const char* name) {
    CameraFeatureAddress address;
    if (ResolveCameraCall(cameraHandle, address) != FGSTATUS_OK) return false;
    const FeatureAddress feature = ResolveFeature(address.grabberIndex, address.cameraIndex);
    // GenApi may throw while working out the access mode, so any exception is answered with false
    // and does not reach the caller.
    try {
        const GenApi::INode* node = feature.nodes._GetNode(name);
        // A missing node counts as not writable. The answer holds only for this moment, as the
        // access mode can change with other features.
        return node != nullptr && GenApi::IsWritable(node->GetAccessMode());
    } catch (const GenICam::GenericException&) {
        return false;
    } catch (...) {
        return false;
    }
}

FGSTATUS SetCameraValueEnum_ByValueName(uint32_t cameraHandle, const char* name, const char* entry, bool force) {
    CameraFeatureAddress address;
    const FGSTATUS status = ResolveCameraCall(cameraHandle, address);
    if (status != FGSTATUS_OK) return status;
    return SetParameterValueEnum_ByValueName(address.grabberIndex, address.cameraIndex, name, entry, force);
}

FGSTATUS InvalidateGrabberParameter(uint8_t grabberIndex, const char* name) {
    FeatureAddress address = ResolveFeature(grabberIndex, 255);
    VN_NODES& nodes = address.nodes;
    // Takes a grabber index rather than a handle. Without a primary node map there is nothing to
    // invalidate, and the name is reported as wrong.
    if (!nodes.primary) return FGSTATUS_WRONG_PARAMETER_NAME;
    try {
        GenApi::INode* node = nodes._GetNode(name);
        if (node == nullptr) return FGSTATUS_WRONG_PARAMETER_NAME;
        // Only marks the cached value as stale; the device is asked at the next read.
        node->InvalidateNode();
        return FGSTATUS_OK;
    } catch (const GenICam::GenericException& e) {
        // Only GenICam exceptions carry a description worth storing as the grabber's last error;
        // others yield the same status without one.
        StoreGrabberLastError(address.record, e);
        return FGSTATUS_WRONG_PARAMETER_NAME;
    } catch (...) {
        return FGSTATUS_WRONG_PARAMETER_NAME;
    }
}
