// The interface calls: information, the device list and its update, device
// identifiers and information, device open, the parent system and close.

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "CallImplementations.h"
#include "CameraModule.h"
#include "DeviceDiscovery.h"
#include "DeviceModule.h"
#include "HandleChecks.h"
#include "InfoCalls.h"
#include "InterfaceModule.h"
#include "ProducerState.h"
#include "SystemModule.h"
#include "VNFGLib.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint64_t kTimestampFrequency = 1000000000;  // buffer timestamps are nanoseconds
// A device-list time-out from this long on (a year), like GENTL_INFINITE,
// lets link discovery run its full time.
constexpr uint64_t kUnboundedScanMs = uint64_t{365} * 24 * 3600 * 1000;

// The device list after a discovery run. The list is rebuilt when the
// cameras differ from the ones it names (also cameras of an earlier open of
// the grabber); otherwise its devices stay and the closed ones take their
// cameras' current descriptions.
GC_ERROR ApplyDiscovery(InterfaceModule& iface, const DiscoveryResult& result, bool* changed) {
    *changed = false;
    if (result.scan != FGSTATUS_OK) {
        SetErrorMessage("IFUpdateDeviceList - GC_ERR_ERROR: wasn't able to scan for cameras");
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s", GetErrorMessage().c_str());
        return GC_ERR_ERROR;
    }
    iface.set_scanned();
    if (result.info != FGSTATUS_OK) {
        SetErrorMessage("IFUpdateDeviceList - GC_ERR_NOT_AVAILABLE: wasn't able to get camera info");
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s", GetErrorMessage().c_str());
        return GC_ERR_NOT_AVAILABLE;
    }
    const int count = static_cast<int>(result.handles.size());
    if (iface.same_cameras(result.handles.data(), count)) {
        iface.refresh_descriptions(result.records.data());
        VNLOG(Poco::Message::PRIO_INFORMATION, "Number of detected cameras hasn't changed");
        return GC_ERR_SUCCESS;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "detectedCameras = %d", count);
    VNLOG(Poco::Message::PRIO_INFORMATION, "get_CameraAmount = %d", iface.get_CameraAmount());
    if (iface.set_camera_handles(result.handles.data(), result.records.data(), count) != count) {
        SetErrorMessage("IFUpdateDeviceList - GC_ERR_ERROR: wasn't able initiate camera module");
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s", GetErrorMessage().c_str());
        return GC_ERR_ERROR;
    }
    *changed = true;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit IFUpdateDeviceList, cameras found=%d", count);
    return GC_ERR_SUCCESS;
}

// The deadline of a device-list update with `timeout` ms that began at
// `start`; none (Clock's max) for an unbounded one.
DeviceDiscovery::Clock::time_point UpdateDeadline(DeviceDiscovery::Clock::time_point start, uint64_t timeout) {
    if (timeout >= kUnboundedScanMs) return DeviceDiscovery::Clock::time_point::max();
    return start + std::chrono::milliseconds(timeout);
}

}  // namespace

InfoAnswer DeviceInfo(const CameraModule& camera, const std::string& id, DEVICE_INFO_CMD command) {
    const VNFGCAMERA_INFO2& info = camera.get_camera_info();
    switch (command) {
    case DEVICE_INFO_ID: return InfoAnswer::String(id);
    case DEVICE_INFO_VENDOR: return InfoAnswer::String(info.deviceVendorName);
    case DEVICE_INFO_MODEL:
    case DEVICE_INFO_DISPLAYNAME:
    case DEVICE_INFO_USER_DEFINED_NAME: return InfoAnswer::String(info.deviceModelName);
    case DEVICE_INFO_TLTYPE: return InfoAnswer::String(GrabberGetTransportLayer(camera.get_parent()->get_index()));
    case DEVICE_INFO_ACCESS_STATUS:
        return InfoAnswer::Number(INFO_DATATYPE_INT32, camera.is_open() ? DEVICE_ACCESS_STATUS_OPEN_READWRITE
                                                                        : DEVICE_ACCESS_STATUS_READWRITE);
    case DEVICE_INFO_SERIAL_NUMBER: return InfoAnswer::String(info.deviceID);
    case DEVICE_INFO_VERSION: return InfoAnswer::String(info.deviceVersion);
    case DEVICE_INFO_TIMESTAMP_FREQUENCY: return InfoAnswer::Number(INFO_DATATYPE_UINT64, kTimestampFrequency);
    default: return InfoAnswer();
    }
}

namespace gentl_impl {

GC_ERROR IFClose(IF_HANDLE hIface) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter IFClose");
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_interface_handle(hIface, "IFClose", false);
    if (check != GC_ERR_SUCCESS) return check;
    InterfaceModule* iface = FindInterface(hIface);
    // Delivery into the streams ends before the cameras go. A grabber whose
    // discovery holds it stays open with its discovery (a run in flight goes
    // on, and the cameras it found keep their records for the next open):
    // only the interface's open cameras close.
    iface->quiesce_streams();
    if (iface->discovery_holds_grabber()) {
        if (iface->is_open()) iface->close_open_cameras();
    } else {
        const FGSTATUS status = VNFG_Close(iface->get_handle());
        if (status != FGSTATUS_OK) VNLOG(Poco::Message::PRIO_WARNING, "VNFG_Close return error = %u", status);
    }
    if (!iface->is_open()) {
        VNLOG(Poco::Message::PRIO_ERROR, "Interface 0x%p already closed", hIface);
        GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    }
    iface->set_open_state(false);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit IFClose");
    return GC_ERR_SUCCESS;
}

GC_ERROR IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                   size_t* piSize) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter IFGetInfo info= %d ", iInfoCmd);
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || (pBuffer != nullptr && *piSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const GC_ERROR check = check_interface_handle(hIface, "IFGetInfo", true);
    if (check != GC_ERR_SUCCESS) return check;
    const InterfaceModule* iface = FindInterface(hIface);
    const InfoAnswer answer = InterfaceInfo(*iface, iInfoCmd);
    const GC_ERROR result = WriteInfo("IFGetInfo", answer, piType, pBuffer, piSize);
    if (result != GC_ERR_SUCCESS) GENTL_INFO_FAILURE(result, iInfoCmd, answer);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit IFGetInfo fgHandle=%X, info= %d ", iface->get_handle(), iInfoCmd);
    return GC_ERR_SUCCESS;
}

GC_ERROR IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter IFGetNumDevices");
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piNumDevices)) return GC_ERR_INVALID_PARAMETER;
    const GC_ERROR check = check_interface_handle(hIface, "IFGetNumDevices", true);
    if (check != GC_ERR_SUCCESS) return check;
    *piNumDevices = static_cast<uint32_t>(FindInterface(hIface)->get_CameraAmount());
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit IFGetNumDevices, camera amount=%d", static_cast<int>(*piNumDevices));
    return GC_ERR_SUCCESS;
}

GC_ERROR IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter IFGetDeviceID, handle=0x%p, index=%d, size=%d", hIface,
          static_cast<int>(iIndex), IsValidPointer(piSize) ? static_cast<int>(*piSize) : 0);
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piSize)) {
        SetErrorMessage("GC_ERR_INVALID_PARAMETER: piSize invalid parameter");
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    }
    const GC_ERROR check = check_interface_handle(hIface, "IFGetDeviceID", true);
    if (check != GC_ERR_SUCCESS) return check;
    const DeviceModule* device =
        iIndex >= 0x80000000u ? nullptr : FindInterface(hIface)->get_device(static_cast<int>(iIndex));
    if (device == nullptr) {
        SetErrorMessage("GC_ERR_INVALID_INDEX: invalid device index " + std::to_string(iIndex));
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        GENTL_EXIT_ERROR(GC_ERR_INVALID_INDEX);
    }
    const std::string id = device->GetModuleId();
    const size_t needed = id.size() + 1;
    if (sIDeviceID != nullptr) {
        if (*piSize < needed) {
            SetErrorMessage("GC_ERR_BUFFER_TOO_SMALL: buffer length is too small to hold Camera Id data");
            *piSize = needed;
            VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
            GENTL_EXIT_ERROR(GC_ERR_BUFFER_TOO_SMALL);
        }
        std::memcpy(sIDeviceID, id.c_str(), needed);
        VNLOG(Poco::Message::PRIO_INFORMATION, "New camera id was filled=%s", id.c_str());
    }
    *piSize = needed;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit IFGetDeviceID, size=%d, Device ID=%s", static_cast<int>(needed),
          id.c_str());
    return GC_ERR_SUCCESS;
}

GC_ERROR IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t iTimeout) {
    GENTL_DURATION_SCOPE();
    // The update returns by its time-out with what discovery found by then
    // (DeviceDiscovery.h).
    const auto deadline = UpdateDeadline(DeviceDiscovery::Clock::now(), iTimeout);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter IFUpdateDeviceList");
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_interface_handle(hIface, "IFUpdateDeviceList", true);
    if (check != GC_ERR_SUCCESS) return check;
    if (pbChanged != nullptr) *pbChanged = 0;
    InterfaceModule& iface = *FindInterface(hIface);
    const std::optional<DiscoveryResult> found = iface.discovery().Update(deadline, iface.open_cameras());
    // No run finished in time: the list stays as it is.
    if (!found) return GC_ERR_SUCCESS;
    bool changed = false;
    const GC_ERROR result = ApplyDiscovery(iface, *found, &changed);
    if (pbChanged != nullptr) *pbChanged = changed ? 1 : 0;
    return result;
}

GC_ERROR IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pBuffer, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter IFGetDeviceInfo handle=0x%p, info=%d ", hIface, iInfoCmd);
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || !IsValidPointer(sDeviceID) ||
        (pBuffer != nullptr && *piSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const GC_ERROR check = check_interface_handle(hIface, "IFGetDeviceInfo", true);
    if (check != GC_ERR_SUCCESS) return check;
    const InterfaceModule* iface = FindInterface(hIface);
    const DeviceModule* device = iface->find_device(sDeviceID);
    if (device == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid device Id %s", sDeviceID);
        GENTL_EXIT_ERROR(GC_ERR_INVALID_ID);
    }
    const InfoAnswer answer = DeviceInfo(*device->get_camera(), sDeviceID, iInfoCmd);
    const GC_ERROR result = WriteInfo("IFGetDeviceInfo", answer, piType, pBuffer, piSize);
    if (result != GC_ERR_SUCCESS) GENTL_INFO_FAILURE(result, iInfoCmd, answer);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit IFGetDeviceInfo, device id=%d, info= %d ",
          iface->get_device_index(device), iInfoCmd);
    return GC_ERR_SUCCESS;
}

GC_ERROR IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlag, DEV_HANDLE* phDevice) {
    GENTL_DURATION_SCOPE();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter IFOpenDevice handle = 0x%p, flags=0x%X", hIface,
          static_cast<unsigned>(iOpenFlag));
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(phDevice) || !IsValidPointer(sDeviceID)) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const GC_ERROR check = check_interface_handle(hIface, "IFOpenDevice", true);
    if (check != GC_ERR_SUCCESS) return check;
    InterfaceModule* iface = FindInterface(hIface);
    // The device is the camera the grabber's discovery listed last, also
    // after the consumer closed and opened the interface or the whole system
    // again: it opens without being detected again. A discovery run in
    // flight ends first, since the open must not wait for it and it must not
    // run while the camera opens; one that finished is listed. Only a grabber
    // whose discovery never listed a camera is detected here, fully: an id
    // that a discovery listed and a later one dropped (its camera's link was
    // lost) is refused at once, with nothing detected.
    bool changed = false;
    DeviceDiscovery& discovery = iface->discovery();
    if (const std::optional<DiscoveryResult> found = discovery.EndRun())
        ApplyDiscovery(*iface, *found, &changed);
    else if (!iface->is_scanned())
        if (const std::optional<DiscoveryResult> known = discovery.Known()) ApplyDiscovery(*iface, *known, &changed);
    DeviceModule* device = iface->find_device(sDeviceID);
    const bool neverListed = iface->get_CameraAmount() == 0 && !discovery.ListedACamera();
    if (!iface->is_scanned() || (device == nullptr && neverListed)) {
        if (const std::optional<DiscoveryResult> found =
                discovery.Update(DeviceDiscovery::Clock::time_point::max(), iface->open_cameras()))
            ApplyDiscovery(*iface, *found, &changed);
        device = iface->find_device(sDeviceID);
    }
    if (device == nullptr) {
        SetErrorMessage(std::string("IFOpenDevice - GC_ERR_INVALID_ID: Invalid device Id ") + sDeviceID);
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        GENTL_EXIT_ERROR(GC_ERR_INVALID_ID);
    }
    CameraModule* camera = device->get_camera();
    if (camera->is_open()) {
        *phDevice = device;
        SetErrorMessage("IFOpenDevice - GC_ERR_RESOURCE_IN_USE: camera is already opened");
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        GENTL_EXIT_ERROR(GC_ERR_RESOURCE_IN_USE);
    }
    const int index = iface->get_device_index(device);
    const FGSTATUS status = VNFG_CameraOpen2(camera->get_handle(), nullptr);
    if (status != FGSTATUS_OK) {
        // The library's reason, when it has one, tells the consumer what to mend.
        const std::string reason = VNFG_GetCameraLastErrorDescription(camera->get_handle());
        SetErrorMessage("IFOpenDevice - GC_ERR_ACCESS_DENIED, VNFG_CameraOpen failed: error " +
                        std::to_string(static_cast<int32_t>(status)) + ", device id=" + std::to_string(index) +
                        (reason.empty() ? std::string() : ": " + reason));
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        GENTL_EXIT_ERROR(GC_ERR_ACCESS_DENIED);
    }
    camera->set_open_state(true);
    *phDevice = device;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit IFOpenDevice, camera id=%d, deviceHandle=0x%p", index,
          static_cast<void*>(device));
    return GC_ERR_SUCCESS;
}

GC_ERROR IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter IFGetParentTL");
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(phSystem)) return GC_ERR_INVALID_PARAMETER;
    const GC_ERROR check = check_interface_handle(hIface, "IFGetParentTL", true);
    if (check != GC_ERR_SUCCESS) return check;
    *phSystem = FindInterface(hIface)->get_parent();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit IFGetParentTL");
    return GC_ERR_SUCCESS;
}

}  // namespace gentl_impl
