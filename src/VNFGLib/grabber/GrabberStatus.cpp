// The exported status calls of a grabber.

#include "VNFGLibGrabber.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "device/VNFG_Device.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Logs the exit code itself, so the exported calls below return FGSTATUS_UNKNOWN_HANDLE without
// logging it again. A record that decodes but holds no device is treated like an unknown handle.
// The pointer is borrowed: the record keeps ownership.
VNFG_Device* GrabberDevice(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return nullptr;
    }
    return record->device.get();
}

}  // namespace

FGSTATUS VNDevice_GetStatus(FGHANDLE handle, _VNDEVICE_STATUS* status) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNFG_Device* device = GrabberDevice(handle);
    if (device == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // Tested after the handle, so a bad handle together with a null pointer is reported as the
    // unknown handle.
    if (status == nullptr) return FGSTATUS_INVALID_VALUE;
    // A board whose system module gives no status must not look healthy.
    if (!device->DeviceStatus(status)) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_HARDWARE_ERROR", FGSTATUS_HARDWARE_ERROR);
        return FGSTATUS_HARDWARE_ERROR;
    }
    return FGSTATUS_OK;
}

FGSTATUS VNDevice_GetStatusString(FGHANDLE handle, const char** text) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    // Cleared before the handle is looked at, so a caller that ignores the error code reads null
    // and not a stale pointer.
    if (text != nullptr) *text = nullptr;
    VNFG_Device* device = GrabberDevice(handle);
    if (device == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    if (text == nullptr) return FGSTATUS_INVALID_VALUE;
    *text = device->DeviceStatusString();
    return FGSTATUS_OK;
}
