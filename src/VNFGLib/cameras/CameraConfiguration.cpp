/*
 * Brings one opened camera and its grabber channel from a handle to a configured stream path.
 * CameraConfigInitialParams drives the steps in a fixed order: stream controller, demo table row
 * for a built-in demo camera, stored parameters and sequences, CoaXPress negotiation, read-back of
 * geometry and rate, then the stream hardware. The negotiation helpers try named camera features
 * first and fall back to a raw register. Results collect in the camera's record, and the last step
 * hands its stream id and link mask to the stream decoder.
 */
#include "cameras/CameraConfiguration.h"

#include <cmath>
#include <cstring>
#include <string>

#include "VNFGLibParameters.h"
#include "VNFGPixelFormat.h"
#include "VNSettings.h"
#include "cameras/CameraRegisters.h"
#include "core/FGLibLogger.h"
#include "core/LibrarySettings.h"
#include "device/DemoGrabberProduct.h"
#include "device/VNFG_DemoGrabberCxp.h"
#include "device/VNFG_Device.h"
#include "VNHWDmaStream.h"
#include "imageproc/PixelFormatEnableMask.h"
#include "parameters/ConfigurationValues.h"
#include "parameters/GrabberValues.h"
#include "parameters/XmlSources.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "sequences/SequenceLoader.h"
#include "streams/StreamControl.h"
#include "device/DeviceFactory.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Doubles as the default passed to the settings lookup, so a setting that really holds 0xFFFFFFFF
// counts as absent.
constexpr uint32_t kNotSet = 0xFFFFFFFF;
constexpr int64_t kDefaultStreamPacketSize = 0x2000;
constexpr uint32_t kFifoThreshold = 0x2000000;
// Demo camera features that describe a CoaXPress 2.0 camera.
constexpr int64_t kDemoMaxSize = 4096;
constexpr int64_t kCxpStandard = 0xC0A79AE5;
constexpr int64_t kCxpRevision = 0x20001;
constexpr int64_t kXmlVersion = 0x10001;
constexpr int64_t kDemoControlPacketSize = 256;
constexpr uint32_t kMaxStreamId = 256;

// Serves the exit log only. The default branch also covers FGSTATUS_OK, which reaches it when the
// handle checks pass but the grabber has no device; the caller then returns
// FGSTATUS_UNKNOWN_HANDLE as well.
const char* CheckName(FGSTATUS status) {
    switch (status) {
    case FGSTATUS_CAMERA_NOT_OPENED: return "FGSTATUS_CAMERA_NOT_OPENED";
    case FGSTATUS_CAMERA_NOT_CONNECTED: return "FGSTATUS_CAMERA_NOT_CONNECTED";
    default: return "FGSTATUS_UNKNOWN_HANDLE";
    }
}

// Reads one optional override from the global configuration. kNotSet comes back when the key has
// no value, and callers compare against it before using the result.
uint32_t ConfSetting(const char* key) {
    uint32_t value = kNotSet;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, kNotSet, true, nullptr);
    return value;
}

// INT64_MAX is what the integer getters of camera and grabber values give when there is no value
// to read, so it is tested before a result is narrowed to 32 bits, where it would look like
// 0xFFFFFFFF.
bool Available(int64_t value) { return value != INT64_MAX; }

// Registers are big-endian and the host little-endian, so the same swap serves reading and
// writing: 0x00002000 becomes 0x00200000 and back.
uint32_t Swap(uint32_t value) { return __builtin_bswap32(value); }

// The first of the features that the camera has, else the register, read
// as a big-endian 32-bit value; 0 when none reads.
uint32_t ReadFeatureOrRegister(CAMHANDLE handle, const char* first, const char* second, uint64_t address) {
    for (const char* name : {first, second}) {
        const int64_t value = VNFG_GetCameraValueInt(handle, name);
        if (Available(value)) return static_cast<uint32_t>(value);
    }
    uint32_t raw = 0;
    // The register is touched only after both feature names failed. A caller can't tell a failed
    // read from a register that holds 0.
    if (ReadCameraRegs(handle, address, &raw, sizeof raw) != FGSTATUS_OK) return 0;
    return Swap(raw);
}

// Writes the first of the features that takes the value, else the register
// big-endian.
void WriteFeatureOrRegister(CAMHANDLE handle, const char* first, const char* second, uint64_t address, uint32_t value) {
    // Stops at the first accepted write, so a camera that has both names gets the value once.
    for (const char* name : {first, second})
        if (VNFG_SetCameraValueInt(handle, name, value) == FGSTATUS_OK) return;
    const uint32_t raw = Swap(value);
    WriteCameraRegs(handle, address, &raw, sizeof raw);
}

// The stream id the camera reports: its feature, else the register its
// stream-id address register names (little- or big-endian below 256).
uint32_t CameraStreamId(CAMHANDLE handle) {
    // A feature value is taken as it is, without the range check that register values go through
    // below.
    const int64_t feature = VNFG_GetCameraValueInt(handle, "Image1StreamID");
    if (Available(feature)) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Found Stream Id in camera Gen<i>Cam parameters with value=%ld",
              static_cast<long>(feature));
        return static_cast<uint32_t>(feature);
    }
    uint32_t raw = 0;
    // This register holds the address of the stream id, not the id itself. Starting from 0 means
    // that a read which leaves raw untouched ends in the fallback to stream id 1.
    ReadCameraRegs(handle, kStreamIdAddressRegister, &raw, sizeof raw);
    const uint32_t address = Swap(raw);
    if (address == 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "Wrong Stream Id address 0x%u in camera, reset to value=1", address);
        return 1;
    }
    uint32_t value = 0;
    ReadCameraRegs(handle, address, &value, sizeof value);
    // The byte order of this register varies between cameras, so the order that gives a value
    // below 256 is believed. A raw 0x00000003 is taken as 3 directly, while 0x03000000 is too
    // large and becomes 3 after the swap. A value such as 0x00010100 fits neither way and falls
    // back to 1.
    if (value < kMaxStreamId) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Found Stream Id in camera register 0x%X with LittleEndian value=%ld",
              address, static_cast<long>(value));
        return value;
    }
    if (Swap(value) < kMaxStreamId) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Found Stream Id in camera register 0x%X with BigEndian value=%ld",
              address, static_cast<long>(Swap(value)));
        return Swap(value);
    }
    VNLOG(Poco::Message::PRIO_WARNING, "Wrong Stream Id value %u in camera, reset to value=1", value);
    return 1;
}

// strnlen bounds the copy by the array size, so a field filled to its last byte without a
// terminator is still read correctly.
std::string Text(const char (&field)[VNFGCAMERA_TEXT_SIZE]) { return std::string(field, strnlen(field, sizeof field)); }

// The demo table's row goes into the features that the camera's description
// lets one write; one that the description computes from others (the
// payload size from width, height and pixel format, say) follows them.
void WriteRowInteger(CAMHANDLE handle, const char* name, int64_t value) {
    if (CameraFeatureWritable(handle, name)) VNFG_SetCameraValueInt(handle, name, value);
}

void WriteRowText(CAMHANDLE handle, const char* name, const std::string& text) {
    if (CameraFeatureWritable(handle, name)) VNFG_SetCameraValueString(handle, name, text.c_str());
}

// Writes the demo table's row of the camera into its features.
FGSTATUS ConfigureDemoCamera(CAMHANDLE handle, const CheckedCamera& checked, int64_t streamPacketSize) {
    const VNFG_DemoGrabber::Camera& row = VNFG_DemoGrabber::GetCamera(checked.cameraIndex);
    // Checked before the first feature is written, so a row with a bad pixel format leaves the
    // camera's features as they were.
    const uint32_t bytes = DemoBytesPerPixel(row.pixelFormat);
    if (bytes == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid VIDEO_DATA_SUBTYPE 0x%X in PixelFormat",
              (row.pixelFormat >> 4) & 0xF);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CONFIG_NOT_LOADED", FGSTATUS_CONFIG_NOT_LOADED);
        return FGSTATUS_CONFIG_NOT_LOADED;
    }
    const VNFGCAMERA_INFO2& info = checked.camera->info;
    // One bit stands for one link: a linkMask of 0x0F gives 4 connections.
    const int64_t connections = __builtin_popcount(info.linkMask);
    // The payload size is the product of the row's geometry and its bytes per pixel: 1024 by 512
    // at 2 bytes gives 1048576. The bytes are widened to 64 bits first, so the product is not cut
    // to 32 bits.
    const struct {
        const char* name;
        int64_t value;
    } integers[] = {
        {"WidthMax", kDemoMaxSize},       {"Width", row.width},
        {"HeightMax", kDemoMaxSize},      {"Height", row.height},
        {"PixelFormat", row.pixelFormat}, {"PayloadSize", static_cast<int64_t>(bytes) * row.height * row.width},
        {"Standard", kCxpStandard},       {"Revision", kCxpRevision},
        {"XmlVersion", kXmlVersion},      {"XmlSchemaVersion", kXmlVersion},
    };
    for (const auto& feature : integers) WriteRowInteger(handle, feature.name, feature.value);
    const struct {
        const char* name;
        std::string text;
    } texts[] = {
        {"DeviceVersion", Text(info.deviceVersion)},
        {"DeviceVendorName", Text(info.deviceVendorName)},
        {"DeviceManufacturerInfo", Text(info.deviceManufacturerInfo)},
        {"DeviceModelName", Text(info.deviceModelName)},
        {"DeviceID", Text(info.deviceID)},
        {"DeviceUserID", Text(info.deviceUserID)},
    };
    for (const auto& feature : texts) WriteRowText(handle, feature.name, feature.text);
    // The speed code sits in the low half and the number of links above bit 16: speed 0x50 on four
    // links gives 0x40050.
    const int64_t connection = row.linkSpeed | (connections << 16);
    WriteRowInteger(handle, "ConnectionConfig", connection);
    WriteRowInteger(handle, "ConnectionConfigDefault", connection);
    WriteRowInteger(handle, "Image1StreamID", 1);
    WriteRowInteger(handle, "MasterHostConnectionID", handle);
    WriteRowInteger(handle, "ControlPacketDataSize", kDemoControlPacketSize);
    WriteRowInteger(handle, "StreamPacketDataSize", streamPacketSize);
    if (CameraFeatureWritable(handle, "AcquisitionFrameRate"))
        VNFG_SetCameraValueFloat(handle, "AcquisitionFrameRate", row.frameRate);
    // Kept in the grabber's record, not the camera's, so configuring another demo camera of the
    // same grabber replaces it.
    checked.grabber->demoFrameRate = row.frameRate;
    const std::string& xml = checked.camera->xmlContent;
    LoadDemoXmlFile(handle, xml.c_str(), static_cast<long>(xml.size()));
    return FGSTATUS_OK;
}

// Packet sizes, host connection id and stream id negotiated with a
// CoaXPress camera; the stream id as the camera reports it.
uint32_t NegotiateCoaXPress(CAMHANDLE handle, FG_CAMERA_INTERNAL_INFO& camera, int64_t streamPacketSize) {
    // Asked for only while it is unknown. As a failed read yields 0, the next configuration of
    // this camera tries again.
    if (camera.controlPacketDataSize == 0)
        camera.controlPacketDataSize = ReadFeatureOrRegister(handle, "ControlPacketDataSize", "ControlPacketSizeMax",
                                                             kControlPacketSizeMaxRegister);
    WriteFeatureOrRegister(handle, "StreamPacketDataSize", "StreamPacketSizeMax", kStreamPacketSizeMaxRegister,
                           static_cast<uint32_t>(streamPacketSize));
    WriteFeatureOrRegister(handle, "MasterHostConnectionID", "MasterHostLinkID", kMasterHostConnectionIdRegister,
                           handle);
    // The camera's handle itself serves as the host connection id; the record keeps the same value
    // that was just sent.
    camera.hostConnectionId = handle;
    return CameraStreamId(handle);
}

// The camera's frame rate, or the line rate of a line-scan camera; 0 when its
// description offers neither or neither can be read. A rate the description
// does not offer is not asked for: the question would log an error.
double CameraRate(CAMHANDLE handle) {
    for (const char* name : {"AcquisitionFrameRate", "AcquisitionLineRate"}) {
        if (!CameraOffersFeature(handle, name)) continue;
        // An infinite result marks a rate that could not be read, so the loop goes on to the next
        // name instead of storing it.
        const double rate = VNFG_GetCameraValueFloat(handle, name);
        if (!std::isinf(rate)) return rate;
    }
    return 0;
}

// The grabber's pixel transform for the camera's pixel format.
void ChoosePixelTransform(CAMHANDLE handle, FG_CAMERA_INTERNAL_INFO& camera) {
    int format = 0;
    VIDEO_PIXELIF pixelInterface{};
    // When decoding fails, the camera keeps its earlier pixel interface. The enable mask is set in
    // both cases, from whatever format code the decoder left, which starts at 0.
    if (VNFG_DecodePixelFormat(handle, &pixelInterface, &format, nullptr) == FGSTATUS_OK)
        camera.pixelInterface = pixelInterface;
    SetGrabberPixelFormatEnableMask(handle, format);
}

}  // namespace

// Splits the code by bit fields. For example 0x0623 has type 6, subtype 2 and depth code 3, so it
// gives 2 doubled to 4 bytes, while 0x0401 gives 3. Since 0 is not a possible size otherwise,
// ConfigureDemoCamera uses it as the error mark.
uint32_t DemoBytesPerPixel(uint16_t pixelFormat) {
    const uint32_t type = pixelFormat >> 8;
    const uint32_t subtype = (pixelFormat >> 4) & 0xF;
    const uint32_t depth = pixelFormat & 0xF;
    uint32_t bytes = 1;
    if (type == 4) {
        bytes = 3;
    } else if (type == 5) {
        bytes = 4;
    } else if (type >= 6 && type <= 8) {
        if (subtype < 1 || subtype > 3) return 0;
        bytes = subtype;
    }
    return depth != 1 ? bytes * 2 : bytes;
}

// Runs the whole sequence again on each call, so it also suits a reconnected camera. Steps are not
// rolled back on an early return: the stream controller created at the start remains when a later
// step fails.
FGSTATUS CameraConfigInitialParams(CAMHANDLE handle) {
    CheckedCamera checked;
    const FGSTATUS check = CheckOpenCamera(handle, &checked);
    if (check != FGSTATUS_OK || !checked.grabber->device) {
        VNFG_LOG_EXIT_ERROR(CheckName(check), check == FGSTATUS_OK ? FGSTATUS_UNKNOWN_HANDLE : check);
        return check == FGSTATUS_OK ? FGSTATUS_UNKNOWN_HANDLE : check;
    }
    FG_HANDLE_INFO& grabber = *checked.grabber;
    FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    VNFG_Device& device = *grabber.device;
    const FGSTATUS created = CreateStreamControl(handle);
    if (created != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", created);
        return created;
    }
    // The reference is valid only because CreateStreamControl has succeeded just before.
    StreamControl& stream = *camera.streamControl;
    const uint32_t channel = stream.getOperationalStreamChannel(checked.cameraIndex);

    int64_t streamPacketSize = GetGrabberValueInt(handle, "StreamPacketDataSize");
    // Both a missing value and 0 mean that nobody chose a packet size.
    if (!Available(streamPacketSize) || streamPacketSize == 0) streamPacketSize = kDefaultStreamPacketSize;
    if (grabber.silentDiscovery != 0 && VNFGLib_LoadSettings().blockCameraConfigInitialParams) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot proceed because Silent Discovery is ON");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_OPERATION_BLOCKED", FGSTATUS_OPERATION_BLOCKED);
        return FGSTATUS_OPERATION_BLOCKED;
    }
    // The configured override beats the grabber's value and the default, and it reaches both the
    // demo camera's features and the CoaXPress negotiation.
    const uint32_t packetOverwrite = ConfSetting("StreamPacketDataSize-Overwrite");
    if (packetOverwrite != kNotSet) streamPacketSize = packetOverwrite;

    // The camera-simulator board's camera is the simulator's own, never a demo
    // grabber's camera, whatever product id a simulated board carries.
    if (device.BoardClass() == BOARD_CLASS_CAMERA_SIMULATOR) {
        // The simulator needs no parameters, negotiation or decoder setup: its stream is stopped,
        // its DMA reset, and the configuration ends here successfully.
        stream.stream_disable(0);
        VNHW_DMAReset(grabber.hwHandle, 0);
        return FGSTATUS_OK;
    }
    // The demo table describes the demo grabber's built-in cameras only: a
    // camera that link discovery found on such a board (the one of the board
    // shared with the service) keeps its own features.
    if (IsDemoGrabberProduct(grabber.productId) && camera.info.virtualCamera == 1) {
        const FGSTATUS demo = ConfigureDemoCamera(handle, checked, streamPacketSize);
        if (demo != FGSTATUS_OK) return demo;
        // No board link carries the demo grabber's cameras: their streams are
        // simulated, the hardware layer completes their frames.
        camera.simulatedStream = grabber.productId == VNFG_DemoGrabberCxp::kProductId;
    }
    // Both the missing pointer and a null value inside it are refused, as the object is
    // dereferenced for ApplyParameterSet.
    if (!camera.initialParameters || camera.initialParameters->isNull()) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s is null", "Initial Parameters");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_MEMORY_ERROR", FGSTATUS_MEMORY_ERROR);
        return FGSTATUS_MEMORY_ERROR;
    }
    const uint8_t grabberIndex = static_cast<uint8_t>(GrabberIndexOfHandle(handle));
    const uint8_t cameraIndex = static_cast<uint8_t>(checked.cameraIndex);
    // Comes before the read-back of geometry, rate and pixel format below, so that changes made by
    // the stored parameters are what gets read.
    ApplyParameterSet(grabberIndex, cameraIndex, *camera.initialParameters, nullptr, nullptr);
    if (!camera.boundSequences || camera.boundSequences->isNull()) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s is null", "Bound Sequences");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_MEMORY_ERROR", FGSTATUS_MEMORY_ERROR);
        return FGSTATUS_MEMORY_ERROR;
    }
    InitializeBoundSequences(grabberIndex, cameraIndex, *camera.boundSequences);

    // These two stay 0 on links other than CoaXPress, where they appear only in the log and
    // info.streamId keeps its present value.
    uint32_t cameraStreamId = 0;
    int64_t grabberStreamId = 0;
    if (device.LinkType() == LINK_TYPE_COAXPRESS) {
        cameraStreamId = NegotiateCoaXPress(handle, camera, streamPacketSize);
        uint32_t streamId = cameraStreamId;
        grabberStreamId = GetGrabberValueInt(handle, "Image1StreamID");
        // -1 is the value that __PerCameraInitialization gives each slot, meaning that the user
        // chose no stream id. The order of precedence is override, grabber, camera: with 1 from
        // the camera, 3 from the grabber and 5 configured, the decoder gets 5.
        if (Available(grabberStreamId) && grabberStreamId != -1) streamId = static_cast<uint32_t>(grabberStreamId);
        const uint32_t streamIdOverwrite = ConfSetting("CameraStreamId-Overwrite");
        if (streamIdOverwrite != kNotSet) streamId = streamIdOverwrite;
        camera.info.streamId = streamId;
    }

    camera.width = static_cast<uint32_t>(VNFG_GetCameraValueInt(handle, "Width"));
    camera.height = static_cast<uint32_t>(VNFG_GetCameraValueInt(handle, "Height"));
    camera.frameRate = CameraRate(handle);
    ChoosePixelTransform(handle, camera);
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "\nCamera Details:\nWidth: %d\nHeight: %d\nPixelFormat: 0x%X\nStream Id: %d (camera_orig=%d, "
          "override_grabber=%d)",
          static_cast<int>(camera.width), static_cast<int>(camera.height),
          static_cast<unsigned>(VNFG_GetCameraValueInt(handle, "PixelFormat")), static_cast<int>(camera.info.streamId),
          static_cast<int>(cameraStreamId), static_cast<int>(Available(grabberStreamId) ? grabberStreamId : -1));

    SetGrabberValueInt(handle, "SegmentsPerBuffer", 1, false);
    SetGrabberValueInt(handle, "FramesPerStream", 16, false);
    // The channel is stopped before its reset is raised, and image processing is set up while the
    // reset holds. stream_reset with false ends it further down, before the threshold and the
    // decoder are written.
    stream.stream_disable(channel);
    stream.stream_reset(channel, true);
    stream.reset_statistics_counters(channel);
    if (!stream.isImageProcessingAvailable()) {
        // A channel without image processing has no decimation or format settings to restore, so
        // only the debayer mode is written.
        SetGrabberValueInt(handle, "DebayerMode", 0x100, false);
    } else {
        stream.imgProccess_reset(channel, true);
        stream.imgProccess_reset(channel, false);
        for (const char* name : {"DecimationVerticalMode", "DecimationHorizontalMode"})
            SetGrabberValueInt(handle, name, 0, false);
        // The neutral decimation factor is 1, unlike the modes above, whose neutral value is 0.
        for (const char* name : {"DecimationVertical", "DecimationHorizontal"})
            SetGrabberValueInt(handle, name, 1, false);
        SetGrabberValueInt(handle, "PixelFormat", 0, false);
    }
    stream.stream_reset(channel, false);
    SetGrabberValueInt(handle, "FifoThreshold", kFifoThreshold, false);
    // Writes to the controller the same threshold that the grabber value has just received, so the
    // two agree.
    stream.set_threshold(channel, kFifoThreshold);
    // Needs the final stream id, so it has to follow the choice between camera, grabber and
    // override above.
    stream.configure_stream_decoder(channel, camera.info.streamId, camera.info.linkMask);
    return FGSTATUS_OK;
}
