// Choosing and building a camera's stream controller, and the logical
// register addresses of a camera's acquisition counters.

#include <vector>

#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "streams/StreamControl.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kBoardClassGrabber = 0;
constexpr uint32_t kBoardClassGrabberAlt = 0x101;
constexpr uint32_t kBoardClassSimulator = 1;
constexpr uint32_t kLinkCoaXPress = 0;
constexpr uint32_t kLinkCameraLinkHS = 1;
constexpr uint32_t kLinkTenGigE = 2;
constexpr uint64_t kNoAddress = 0xFFFFFFFFFFFFFFFFull;

uint8_t BitNumber(uint32_t mask) { return mask == 0 ? 0 : static_cast<uint8_t>(31 - __builtin_clz(mask)); }

// The camera's channels from the connection record of its master link: one
// per connection (a virtual camera: the first only). A record that detection
// left empty gives the master link alone.
std::vector<uint8_t> CameraChannels(const FG_HANDLE_INFO& grabber, const FG_CAMERA_INTERNAL_INFO& camera) {
    std::vector<uint8_t> channels;
    const uint32_t master = camera.info.masterLink;
    if (master < FG_LINK_RECORDS) {
        const LINK_INFO& link = grabber.links[master];
        for (uint32_t i = 0; i < LINK_INFO_CONNECTIONS && link.connections[i] != 0; ++i) {
            channels.push_back(BitNumber(link.connections[i]));
            if (camera.info.virtualCamera != 0) break;
        }
    }
    if (channels.empty()) channels.push_back(static_cast<uint8_t>(master));
    return channels;
}

// The grabber record and camera index of a camera handle whose camera
// record holds a camera; null otherwise.
FG_HANDLE_INFO* CameraGrabber(CAMHANDLE camera, uint32_t* cameraIndex) {
    if (IsNullOrInvalidHandle(camera)) return nullptr;
    FG_HANDLE_INFO& grabber = FG_HANDLES[GrabberIndexOfHandle(camera)];
    if (!grabber.HasValidHardwareHandle()) return nullptr;
    *cameraIndex = CameraIndexOfHandle(camera);
    if (*cameraIndex >= grabber.info.maxCameras || *cameraIndex >= VN_MAX_CAMERAS) return nullptr;
    if (grabber.cameras[*cameraIndex].cameraHandle == INVALID_CAMERA_HANDLE) return nullptr;
    return &grabber;
}

}  // namespace

FGSTATUS CreateStreamControl(CAMHANDLE handle) {
    VNLOG_SCOPE_MSG(scope, "camera 0x%X", handle);
    uint32_t cameraIndex = 0;
    FG_HANDLE_INFO* grabber = CameraGrabber(handle, &cameraIndex);
    if (grabber == nullptr || !grabber->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    FG_CAMERA_INTERNAL_INFO& camera = grabber->cameras[cameraIndex];
    SetGrabberValueInt(handle, "CameraMasterLink", camera.info.masterLink, false);
    const std::vector<uint8_t> channels = CameraChannels(*grabber, camera);
    camera.streamControl.reset();
    const int64_t processing = GetGrabberValueInt(handle, "FW_System_Capable_ImageProcessing_Imp");
    const bool imageProcessing = processing != 0 && processing != INT64_MAX;
    const VNFG_Device& device = *grabber->device;
    const uint32_t boardClass = device.BoardClass();
    if ((boardClass == kBoardClassGrabber || boardClass == kBoardClassGrabberAlt) &&
        device.LinkType() == kLinkCoaXPress) {
        const bool isVirtual = camera.info.virtualCamera != 0;
        camera.streamControl.reset(new StreamControl(grabber->hwHandle, handle, channels.data(),
                                                     static_cast<uint32_t>(channels.size()),
                                                     isVirtual ? false : imageProcessing));
        camera.streamControl->Init(camera.streamControl->getStreamChannel(0));
    } else if (boardClass == kBoardClassSimulator || device.LinkType() == kLinkCameraLinkHS ||
               device.LinkType() == kLinkTenGigE) {
        VNLOG(Poco::Message::PRIO_ERROR, "No stream controller for board class %u, link type %u", boardClass,
              device.LinkType());
    }
    if (!camera.streamControl) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_MEMORY_ERROR", FGSTATUS_MEMORY_ERROR);
        return FGSTATUS_MEMORY_ERROR;
    }
    return FGSTATUS_OK;
}

uint64_t Calculate_CAMERA_CHANNEL_STATE_ADDR(int cameraIndex) {
    return static_cast<uint64_t>(static_cast<int64_t>(cameraIndex) + 0xC001) << 16;
}

uint64_t Calculate_CAMERA_FPS_ADDR(FGHANDLE grabberHandle, CAMHANDLE camera) {
    if (IsNullOrInvalidHandle(grabberHandle) ||
        !FG_HANDLES[GrabberIndexOfHandle(grabberHandle)].HasValidHardwareHandle()) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const FG_HANDLE_INFO& grabber = FG_HANDLES[GrabberIndexOfHandle(grabberHandle)];
    const uint32_t cameraIndex = CameraIndexOfHandle(camera);
    if (cameraIndex >= grabber.info.maxCameras || cameraIndex >= VN_MAX_CAMERAS ||
        grabber.cameras[cameraIndex].cameraHandle == INVALID_CAMERA_HANDLE)
        return kNoAddress;
    return 0xC0010008ull + (uint64_t{cameraIndex} << 16);
}

uint64_t Calculate_RX_FRAME_COUNTER_ADDR(FGHANDLE grabberHandle, CAMHANDLE camera) {
    if (IsNullOrInvalidHandle(grabberHandle) ||
        !FG_HANDLES[GrabberIndexOfHandle(grabberHandle)].HasValidHardwareHandle()) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const FG_HANDLE_INFO& grabber = FG_HANDLES[GrabberIndexOfHandle(grabberHandle)];
    const uint32_t cameraIndex = CameraIndexOfHandle(camera);
    if (cameraIndex >= grabber.info.maxCameras || cameraIndex >= VN_MAX_CAMERAS ||
        grabber.cameras[cameraIndex].cameraHandle == INVALID_CAMERA_HANDLE || !grabber.device)
        return kNoAddress;
    const uint32_t boardClass = grabber.device->BoardClass();
    if (boardClass == kBoardClassSimulator) return 0xA0200014ull;
    if (boardClass != kBoardClassGrabber && boardClass != kBoardClassGrabberAlt) return 0;
    const uint64_t master = grabber.cameras[cameraIndex].info.masterLink;
    switch (grabber.device->LinkType()) {
    case kLinkCoaXPress: return 0xA0402014ull + (uint64_t{cameraIndex} << 12);
    case kLinkCameraLinkHS: return 0xA040803Cull + (master << 12);
    case kLinkTenGigE: return 0xA0C4010Cull + (master << 19);
    default: return 0;
    }
}
