// Choosing and building a camera's stream controller, and the logical
// register addresses of a camera's acquisition counters.

#include <cstdio>
#include <vector>

#include "VNFGLibBoardAccess.h"
#include "core/FGLibLogger.h"
#include "device/GigE_Device.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "simulator/VNFG_Tessaro_Device.h"
#include "streams/StreamControl.h"
#include "streams/StreamControlCLHS.h"
#include "streams/StreamControlGIGE.h"
#include "streams/StreamControlTessaro.h"
#include "streams/StreamControlVirtualChannel.h"
#include "device/DeviceFactory.h"

// Picks the stream controller that matches a camera's board class and link type and hands it to
// the camera's record. CreateStreamControl resolves the handle to a grabber record, derives the
// channel list and then builds the controller, since each constructor takes that list. The 10GigE
// branch may replace the list, so the slave link values are published after the branches, from the
// final one. The address functions at the end stand apart from this: they compute counter
// addresses from the camera index or the master link, and touch no hardware register themselves.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kBoardClassGrabberAlt = 0x101;
constexpr uint32_t kLinkCameraLinkHS = 1;
constexpr uint64_t kNoAddress = 0xFFFFFFFFFFFFFFFFull;
constexpr uint64_t kClhsDescriptorCount = 0x10010;
constexpr uint64_t kClhsDescriptors = 0x1001C;
constexpr uint32_t kCreateDefaultTransfer = 0xFFFFFFFF;

// Gives the position of the highest set bit, so 0x08 gives 31 - 28 = 3. Zero is tested first
// because __builtin_clz is undefined for it; masks 0 and 1 therefore both give 0.
uint8_t BitNumber(uint32_t mask) { return mask == 0 ? 0 : static_cast<uint8_t>(31 - __builtin_clz(mask)); }

// The camera's channels from the connection record of its master link: one
// per connection (a virtual camera: the first only). A record that detection
// left empty gives the channel of the camera index, as the base controller
// numbers decoders.
std::vector<uint8_t> CameraChannels(const FG_HANDLE_INFO& grabber, const FG_CAMERA_INTERNAL_INFO& camera,
                                    uint32_t cameraIndex) {
    std::vector<uint8_t> channels;
    const uint32_t master = camera.info.masterLink;
    // A master link beyond the record table is not an error here: the list stays empty and the
    // camera index is used below.
    if (master < FG_LINK_RECORDS) {
        const LINK_INFO& link = grabber.links[master];
        // The first zero entry ends the list, so connections stored after a gap are not seen.
        for (uint32_t i = 0; i < LINK_INFO_CONNECTIONS && link.connections[i] != 0; ++i) {
            channels.push_back(BitNumber(link.connections[i]));
            if (camera.info.virtualCamera != 0) break;
        }
    }
    // The list handed back is never empty; CreateStreamControl relies on that when it reads
    // channels[0].
    if (channels.empty()) channels.push_back(static_cast<uint8_t>(cameraIndex));
    return channels;
}

// The grabber record and camera index of a camera handle whose camera
// record holds a camera; null otherwise.
FG_HANDLE_INFO* CameraGrabber(CAMHANDLE camera, uint32_t* cameraIndex) {
    if (IsNullOrInvalidHandle(camera)) return nullptr;
    FG_HANDLE_INFO& grabber = FG_HANDLES[GrabberIndexOfHandle(camera)];
    if (!grabber.HasValidHardwareHandle()) return nullptr;
    *cameraIndex = CameraIndexOfHandle(camera);
    // Both limits are needed before the index is used: maxCameras is the grabber's own count,
    // VN_MAX_CAMERAS bounds the table.
    if (*cameraIndex >= grabber.info.maxCameras || *cameraIndex >= VN_MAX_CAMERAS) return nullptr;
    if (grabber.cameras[*cameraIndex].cameraHandle == INVALID_CAMERA_HANDLE) return nullptr;
    return &grabber;
}

// The lane arrangement mode of a Camera Link HS camera: bits 7-6 of the
// lowest byte of the 64-bit (big-endian) word at 0x1001C + 8 * N, where N is
// the big-endian word at 0x10010.
uint32_t CameraLinkHSSectionMode(VNFG_Device& device, const FG_CAMERA_INTERNAL_INFO& camera) {
    const unsigned link = camera.info.masterLink;
    // The read's status is not checked. The buffers start as all ones, so if neither read fills
    // its buffer the mode comes out as 3, which is still within 0 to 3.
    uint8_t count[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    device.RemotePortRead(link, kClhsDescriptorCount, count, sizeof count, true, kCreateDefaultTransfer,
                          kCreateDefaultTransfer);
    // The top byte is widened before its shift, so a value of 0x80 or more there cannot run into
    // an int's sign bit. Bytes 00 00 00 02 give 2, and the next read goes to 0x1001C + 16 =
    // 0x1002C.
    const uint64_t index = (uint64_t{count[0]} << 24) | (count[1] << 16) | (count[2] << 8) | count[3];
    uint8_t value[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    device.RemotePortRead(link, kClhsDescriptors + 8 * index, value, sizeof value, true, kCreateDefaultTransfer,
                          kCreateDefaultTransfer);
    // The word is big-endian, so its lowest byte is the last one read: 0x80 there gives mode 2.
    return (value[7] & 0xC0) >> 6;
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
    std::vector<uint8_t> channels = CameraChannels(*grabber, camera, cameraIndex);
    // The old controller is dropped before a new one is built, so an error return further down
    // leaves the camera without a controller rather than with a stale one.
    camera.SetStreamControl(nullptr);
    std::unique_ptr<StreamControl> control;
    const int64_t processing = GetGrabberValueInt(handle, "FW_System_Capable_ImageProcessing_Imp");
    // INT64_MAX counts as "not available", just as 0 does; without this test it would pass for a
    // capability.
    const bool imageProcessing = processing != 0 && processing != INT64_MAX;
    VNFG_Device& device = *grabber->device;
    const uint32_t boardClass = device.BoardClass();
    const bool isGrabber = boardClass == BOARD_CLASS_GRABBER || boardClass == kBoardClassGrabberAlt;
    if (boardClass == BOARD_CLASS_CAMERA_SIMULATOR) {
        VNFG_Tessaro_Device* simulator = dynamic_cast<VNFG_Tessaro_Device*>(&device);
        if (simulator == nullptr) {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "Returning FGSTATUS_UNKNOWN_HANDLE, Wrong device passed to InstallParameterReflector");
            return FGSTATUS_UNKNOWN_HANDLE;
        }
        const bool newSequencer = (simulator->SequencerCapabilities() & 1u) != 0;
        control.reset(new StreamControlTessaro(grabber->hwHandle, handle, channels.data(),
                                                            static_cast<uint32_t>(channels.size()), imageProcessing,
                                                            newSequencer));
    } else if (isGrabber && device.LinkType() == LINK_TYPE_COAXPRESS) {
        const bool isVirtual = camera.info.virtualCamera != 0;
        const uint32_t count = static_cast<uint32_t>(channels.size());
        // A virtual camera is always built with image processing off, whatever the capability
        // value says.
        if (isVirtual)
            control.reset(
                new StreamControlVirtualChannel(grabber->hwHandle, handle, channels.data(), count, false));
        else
            control.reset(
                new StreamControl(grabber->hwHandle, handle, channels.data(), count, imageProcessing));
        // This is the only branch that calls Init here, and it does so before the controller
        // reaches the camera record. The channel is asked of the controller, not taken from the
        // local list.
        control->Init(control->getStreamChannel(0));
    } else if (isGrabber && device.LinkType() == kLinkCameraLinkHS) {
        control.reset(new StreamControlCLHS(grabber->hwHandle, handle, channels.data(),
                                                         static_cast<uint32_t>(channels.size()), imageProcessing,
                                                         CameraLinkHSSectionMode(*grabber->device, camera)));
    } else if (isGrabber && device.LinkType() == LINK_TYPE_10GIGE) {
        const int64_t duplication = GetGrabberValueEnum(handle, "StreamDuplicationChannel0");
        // A duplication value of 3 (bits 0 and 1) makes a list of two channels and 15 (bits 0 to
        // 3) one of four. The camera's own channel stays first, and the added ones are fixed
        // numbers. Other values leave the detected list alone.
        if (duplication == 3) channels = {channels[0], 1};
        if (duplication == 15) channels = {channels[0], 1, 2, 3};
        GigE_Device* gige = dynamic_cast<GigE_Device*>(&device);
        if (gige == nullptr) {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "Returning FGSTATUS_UNKNOWN_HANDLE, Incompatible pointer value for pGigE_Device");
            return FGSTATUS_UNKNOWN_HANDLE;
        }
        // Zeroed first, because the call's result is not checked: fields it does not fill reach
        // the controller as 0.
        GigE_Device::GIGE_CH_CONNECTION_INFO details{};
        gige->VNGIGE_GetConnectionDetails(camera.info.masterLink, &details);
        GigEStreamConnection connection;
        connection.word0 = details.macHigh;
        connection.word1 = details.macLow;
        connection.hostIpAddress = details.hostIp;
        connection.cameraIpAddress = details.cameraIp;
        connection.streamPort = details.streamPort;
        control.reset(new StreamControlGIGE(grabber->hwHandle, handle, channels.data(),
                                                         static_cast<uint32_t>(channels.size()), imageProcessing,
                                                         connection));
    } else {
        VNLOG(Poco::Message::PRIO_ERROR, "No stream controller for board class %u, link type %u", boardClass,
              device.LinkType());
    }
    // Slave links start at entry 1, as entry 0 is the camera's first channel. With duplication 15
    // this sets CameraSlave1Link to 1, CameraSlave2Link to 2 and CameraSlave3Link to 3. It also
    // runs when no controller was built for the link type.
    if (isGrabber && device.LinkType() != LINK_TYPE_COAXPRESS) {
        char name[48];
        for (size_t i = 1; i < channels.size(); ++i) {
            std::snprintf(name, sizeof name, "CameraSlave%zuLink", i);
            SetGrabberValueInt(handle, name, channels[i], false);
        }
    }
    // Reached with a null pointer when no branch matched the board class and link type, so that
    // case too is reported as FGSTATUS_MEMORY_ERROR.
    if (!control) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_MEMORY_ERROR", FGSTATUS_MEMORY_ERROR);
        return FGSTATUS_MEMORY_ERROR;
    }
    // Ownership passes to the camera record; the local pointer is empty afterwards.
    camera.SetStreamControl(std::move(control));
    return FGSTATUS_OK;
}

void LOG_DECODER_STATISTICS(const char* /*text*/, CAMHANDLE /*camera*/, uint32_t /*channel*/) {}

// Each camera has a 64 KB block, the first at 0xC0010000; index 2 gives 0xC003 << 16 = 0xC0030000.
// The index is not checked, so the caller must pass a valid one.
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
    // This lies 8 bytes into the block that Calculate_CAMERA_CHANNEL_STATE_ADDR gives for the same
    // camera: index 1 yields 0xC0020008.
    return 0xC0010008ull + (uint64_t{cameraIndex} << 16);
}

// Two results mean "no counter" and callers must tell them apart: kNoAddress when the camera or
// device is absent, 0 when the board class or link type has no such counter.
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
    if (boardClass == BOARD_CLASS_CAMERA_SIMULATOR) return 0xA0200014ull;
    if (boardClass != BOARD_CLASS_GRABBER && boardClass != kBoardClassGrabberAlt) return 0;
    const uint64_t master = grabber.cameras[cameraIndex].info.masterLink;
    // CoaXPress steps by camera index, the other two by master link. Their steps match the decoder
    // windows: 0x1000 per link for Camera Link HS and 0x80000 for 10GigE, so master link 1 gives
    // 0xA040903C and 0xA0CC010C.
    switch (grabber.device->LinkType()) {
    case LINK_TYPE_COAXPRESS: return 0xA0402014ull + (uint64_t{cameraIndex} << 12);
    case kLinkCameraLinkHS: return 0xA040803Cull + (master << 12);
    case LINK_TYPE_10GIGE: return 0xA0C4010Cull + (master << 19);
    default: return 0;
    }
}
