#include "cameras/CameraDetection.h"

#include <atomic>

#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

std::atomic<CameraRegsRead_t> s_readCameraRegs{nullptr};
std::atomic<CameraRegsWrite_t> s_writeCameraRegs{nullptr};

// The CoaXPress host core's register of the number of host links.
constexpr uint64_t kHostCoreLinkCountRegister = 0x20;
constexpr uint32_t kDefaultLinkCount = 4;
constexpr uint32_t kMaxLinks = 8;

constexpr uint32_t kBoardClassGrabber = 0;
constexpr uint32_t kLinkCoaXPress = 0;
constexpr uint32_t kLinkCLHS = 1;
constexpr uint32_t kLinkGigE = 2;

// Default connection of a camera slot and its stream packet size.
constexpr int64_t kCxpDefaultConnection = 0x10028;
constexpr int64_t kCxpDefaultPacketSize = 0x2000;
constexpr int64_t kLinkDefaultConnection = 0x10050;
constexpr int64_t kLinkDefaultPacketSize = 0x1000;

// 10GigE defaults of every link: 169.254.190.27/16, the control port from
// 7589 on.
constexpr int64_t kGigEDefaultAddress = 0xA9FEBE1B;
constexpr int64_t kGigEDefaultSubnetMask = 0xFFFF0000;
constexpr int64_t kGigEFirstControlPort = 0x1DA5;
// A locally administered unicast address; the link index is added to it.
constexpr int64_t kGigEDefaultMacAddress = 0x02564E000000;

}  // namespace

void set_detection_interfaces(CameraRegsRead_t read, CameraRegsWrite_t write) {
    s_readCameraRegs = read;
    s_writeCameraRegs = write;
}

FGSTATUS __LinksDetetion(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (record->linkCountKnown) {
        VNLOG(Poco::Message::PRIO_WARNING, "__LinksDetetion was already done - not repeating it");
        return FGSTATUS_OK;
    }
    uint32_t links = kDefaultLinkCount;
    const VNFG_Device& device = *record->device;
    if (device.BoardClass() == kBoardClassGrabber && device.LinkType() == kLinkCoaXPress) {
        uint32_t value = 0;
        const uint64_t core = VNHW_HostIPAddress(record->hwHandle);
        if (VNHW_RegisterRead(record->hwHandle, core + kHostCoreLinkCountRegister, &value, 1) != HW_OK)
            value = record->info.links;
        if (value >= 1 && value <= kMaxLinks) links = value;
    }
    record->maxAvailableLinks = links;
    record->linkCountKnown = true;
    return FGSTATUS_OK;
}

FGSTATUS __PerCameraInitialization(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (record->perCameraInitializationDone) {
        VNLOG(Poco::Message::PRIO_WARNING, "__PerCameraInitialization_Done was already done - not repeating it");
        return FGSTATUS_OK;
    }
    const uint32_t linkType = record->device->LinkType();
    const int64_t selector = GetGrabberValueInt(handle, "CameraSelector");
    const uint32_t cameras = std::min<uint32_t>(record->info.maxCameras, VN_MAX_CAMERAS);
    for (uint32_t i = 0; i < cameras; ++i) {
        SetGrabberValueInt(handle, "CameraSelector", i, false);
        if (linkType == kLinkCoaXPress) {
            SetGrabberValueInt(handle, "ManualCameraConnectionConfig", kCxpDefaultConnection, false);
            SetGrabberValueInt(handle, "StreamPacketDataSize", kCxpDefaultPacketSize, false);
        } else if (linkType == kLinkCLHS || linkType == kLinkGigE) {
            SetGrabberValueInt(handle, "ManualCameraConnectionConfig", kLinkDefaultConnection, false);
            SetGrabberValueInt(handle, "StreamPacketDataSize", kLinkDefaultPacketSize, false);
        }
        SetGrabberValueInt(handle, "Image1StreamID", -1, false);
    }
    if (linkType == kLinkGigE) {
        for (uint32_t n = 0; n < record->maxAvailableLinks; ++n) {
            SetGrabberValueInt(handle, "GevInterfaceSelector", n, false);
            SetGrabberValueInt(handle, "GevCurrentIPAddress", kGigEDefaultAddress, false);
            SetGrabberValueInt(handle, "GevCurrentSubnetMask", kGigEDefaultSubnetMask, false);
            SetGrabberValueInt(handle, "GevMACAddress", kGigEDefaultMacAddress + n, false);
            SetGrabberValueInt(handle, "GevGVCPPort", kGigEFirstControlPort + n, false);
        }
        SetGrabberValueInt(handle, "GevInterfaceSelector", 0, false);
    }
    if (selector != INT64_MAX) SetGrabberValueInt(handle, "CameraSelector", selector, false);
    record->perCameraInitializationDone = true;
    return FGSTATUS_OK;
}

// Link discovery is not available on this build's grabber kinds yet: no
// camera is found on the links.
FGSTATUS detectConnectedCameras(FGHANDLE handle, uint32_t mode, std::vector<CAMERA_DETECTION_DETAILS>& /*list*/,
                                CAMHANDLE* /*handles*/, int* /*count*/, bool /*retainOpenCameras*/, uint32_t linkMask) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Grabber 0x%X: detection mode %u on links 0x%X found no camera", handle,
          mode, linkMask);
    return FGSTATUS_OK;
}

FGSTATUS detectConnectedCameras_new(FGHANDLE handle, uint32_t mode, std::vector<CAMERA_DETECTION_DETAILS>& list,
                                    CAMHANDLE* handles, int* count, bool retainOpenCameras, uint32_t linkMask) {
    return detectConnectedCameras(handle, mode, list, handles, count, retainOpenCameras, linkMask);
}
