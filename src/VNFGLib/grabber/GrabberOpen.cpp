// Opening a grabber: the board in the hardware layer, the device object of
// its kind, the grabber's node map with its ports, the capability and
// hardware features, the monitor thread and the project file. A failed open
// undoes every step it completed, in the order of close.

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <exception>
#include <set>
#include <string>

#include "VNFGLibGrabber.h"
#include "VNFGLibInit.h"
#include "VNHWBoardInfo.h"
#include "VNHWCamerasTable.h"
#include "VNHWDmaStream.h"
#include "VNHWMessages.h"
#include "VNHWOpenClose.h"
#include "VNHWRegisters.h"
#include "VNSettings.h"
#include "cameras/CameraDetection.h"
#include "cameras/CameraRegisters.h"
#include "cameras/PowerOverCoaXPress.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/LibraryInit.h"
#include "core/LibrarySettings.h"
#include "core/ServiceClient.h"
#include "core/ServiceRequest.h"
#include "device/DeviceFactory.h"
#include "device/VNFG_Device.h"
#include "grabber/CloseAtExit.h"
#include "grabber/DeviceEvents.h"
#include "VNFGLibProjectOpen.h"
#include "grabber/GrabberInformation.h"
#include "grabber/GrabberOpen.h"
#include "grabber/GrabberTeardown.h"
#include "parameters/ConfigurationValues.h"
#include "parameters/FeatureTraversal.h"
#include "parameters/GrabberValues.h"
#include "parameters/ParameterExtensions.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"
#include "parameters/XmlLoad.h"
#include "ports/VN_GenApi_Transport.h"
#include "ports/VN_GenApi_Transport_I2CController.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "records/LastError.h"
#include "streams/FrameCallback.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Raised by a failing step with its reason; the open logs it, undoes what it
// built and keeps the reason for the caller.
struct OpenFailure {
    std::string reason;
};

// A major version with this value makes WriteCapabilities leave the firmware features unwritten.
constexpr uint64_t kFirmwareMajorNone = 0xFFFFFFFF;
// Counts characters without the terminator; the buffer in FillInformation adds one for it.
constexpr std::size_t kFirmwareTextMax = 131;

// Shared by all opens of the process; atomic, so that when two opens race just one of them
// installs the interfaces.
std::atomic<bool> s_transportInterfacesInstalled{false};

// The status of the read is ignored: the value starts as the default, so the default stands
// whenever the read leaves the value untouched.
template <class T>
T GrabberOpenReadSetting(VNSettings::FeatureType type, const char* key, T defaultValue) {
    T value = defaultValue;
    VNSettings::Get<T>(VNSettings::SCOPE_GLOBAL, type, key, value, defaultValue, true, nullptr);
    return value;
}

// Control leaves the current step at once and lands in the OpenFailure handler of OpenGrabber,
// which does the undoing; a step must not rely on code after this call for its cleanup.
[[noreturn]] void Fail(const std::string& reason) { throw OpenFailure{reason}; }

// Fails with `message` as the reason, logged.
void Require(bool ok, const char* message) {
    if (ok) return;
    VNLOG(Poco::Message::PRIO_ERROR, "%s", message);
    Fail(message);
}

bool RunsWithoutService() { return VNFGLib_InternalParameters().runWithoutService != 0; }

// Logs a line at a level chosen at run time.
void LogLine(int priority, const std::string& text) {
    // Levels without a case of their own are logged as debug. The text goes through "%s", so a
    // percent sign in it is not read as a format.
    switch (priority) {
    case Poco::Message::PRIO_ERROR: VNLOG(Poco::Message::PRIO_ERROR, "%s", text.c_str()); break;
    case Poco::Message::PRIO_WARNING: VNLOG(Poco::Message::PRIO_WARNING, "%s", text.c_str()); break;
    case Poco::Message::PRIO_INFORMATION: VNLOG(Poco::Message::PRIO_INFORMATION, "%s", text.c_str()); break;
    default: VNLOG(Poco::Message::PRIO_DEBUG, "%s", text.c_str()); break;
    }
}

std::string Hex(uint64_t value) {
    // The longest result, "0x" with 16 digits and the terminator, takes 19 bytes; 255 gives
    // "0xFF".
    char text[24];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
    return text;
}

// A capability feature of the grabber: its value from the hardware, the log
// levels of its missing, current-value and set lines, and its label.
struct CapabilityRow {
    const char* feature;
    uint64_t hardware;
    int missingLevel;
    int currentLevel;
    int setLevel;
    const char* label;
};

// Writes the hardware value to the feature when they differ (forced).
void SyncCapability(FGHANDLE handle, const CapabilityRow& row) {
    int64_t current = 0;
    // Only a feature that the node map lacks ends the sync here. Any other status goes on to the
    // comparison, with current starting at 0.
    if (GetGrabberValue(handle, row.feature, &current, sizeof current) == FGSTATUS_WRONG_PARAMETER_NAME) {
        LogLine(row.missingLevel, std::string(row.label) + " as GenICam parameter does not exists");
        return;
    }
    LogLine(row.currentLevel, std::string(row.label) + " as GenICam parameter is: " +
                                  Hex(static_cast<uint64_t>(current)) + ", in HW: " + Hex(row.hardware));
    // Compared as unsigned bit patterns: a mask with all 64 bits set reads as -1 in the signed
    // feature and still counts as equal. Equal values cause no write.
    if (static_cast<uint64_t>(current) == row.hardware) return;
    SetGrabberValueInt(handle, row.feature, static_cast<int64_t>(row.hardware), true);
    // Read back so that the log line shows what the feature now holds, not what was asked for.
    GetGrabberValue(handle, row.feature, &current, sizeof current);
    LogLine(row.setLevel, std::string(row.label) + " as GenICam parameter set: " + Hex(static_cast<uint64_t>(current)));
}

// Everything an open builds, step by step.
class GrabberOpening {
public:
    // `projectText`, when given, is the project file's content as its caller
    // read it: applied in place of the file, which is not read again.
    GrabberOpening(uint32_t index, const char* projectFile, const std::string* projectText)
        : m_index(index), m_handle(MakeGrabberHandle(index)), m_projectFile(projectFile), m_projectText(projectText) {}

    // The grabber's handle; OpenFailure (or any exception) when a step fails.
    FGHANDLE Run();
    // The board this open opened (closed when the open fails), else
    // INVALID_VNHWHANDLE.
    VNHWHANDLE OpenedBoard() const { return m_openedBoard ? m_hwHandle : INVALID_VNHWHANDLE; }

private:
    // Usable only while the slot holds a record; OpenGrabber fills the slot before it calls Run.
    FG_HANDLE_INFO& Record() { return *FG_HANDLE_PTRS[m_index]; }
    // Needs CreateDevice to have succeeded, since the device pointer is dereferenced without a
    // check.
    VNFG_Device& Device() { return *Record().device; }

    void OpenBoard();
    void CreateDevice();
    void InitializeDevice();
    void CheckDeviceStatus();
    void RegisterCallbacks();
    void FillInformation();
    void LoadNodeMaps();
    void ConnectPorts();
    void WriteDeviceFeatures();
    void WriteCapabilities();
    void ReadDmaCapabilities();
    void Traverse();
    void CheckPcie();
    void StartServices();
    void ApplyProjectFile();

    uint32_t m_index;
    FGHANDLE m_handle;
    // Borrowed from the caller for the length of the open. Null, unlike an empty path, lets
    // OverridingProjectFile choose the file.
    const char* m_projectFile;
    const std::string* m_projectText;
    // Filled by VNHW_Open; when the board is already open, OpenBoard uses it to look for the
    // record that holds the board.
    VNHWHANDLE m_hwHandle = INVALID_VNHWHANDLE;
    VNHWINFO m_hwInfo;
    // True only after VNHW_Open returned HW_OK, so a failed open never hands the teardown a board
    // that it did not open itself.
    bool m_openedBoard = false;
    // Decided once in InitializeDevice and read again in Run, so both halves of the eager link
    // setup follow the same choice.
    bool m_eagerLinks = false;
    // Built by FillInformation and written to the node map later by WriteCapabilities, so those
    // two steps must keep their order.
    std::string m_firmwareText;
    // Set when the board is already open in this process under another
    // grabber record: its handle.
    FGHANDLE m_existing = INVALID_FGHANDLE;
};

// Ends in one of three ways: the board is opened here, m_existing names the record of this process
// that already has it, or the open fails. Only the first sets m_openedBoard.
void GrabberOpening::OpenBoard() {
    const uint32_t single = GrabberOpenReadSetting<uint32_t>(VNSettings::FT_CONF, "ThreadStreamHandlerSingle", 0);
    const VNHWSTATUS status = VNHW_Open(m_index, &m_hwHandle, single != 0, 0);
    if (status == HW_OK) {
        m_openedBoard = true;
        return;
    }
    if (status != HW_ALREADY_OPEN) {
        VNLOG(Poco::Message::PRIO_ERROR, "Wasn't able to open device, error code: 0x%X", static_cast<unsigned>(status));
        Fail("Wasn't able to open device, error code: " + Hex(static_cast<uint64_t>(status)));
    }
    // The own slot is skipped because its record is new and cannot be the holder. A match on the
    // hardware handle means that the same board was opened under another index.
    for (uint32_t i = 0; i < VN_MAX_GRABBERS; ++i) {
        if (i == m_index || !FG_HANDLE_PTRS[i] || FG_HANDLE_PTRS[i]->hwHandle != m_hwHandle) continue;
        m_existing = MakeGrabberHandle(i);
        VNLOG(Poco::Message::PRIO_DEBUG, "The device is already open in the system, handle: 0x%X", m_existing);
        return;
    }
    // The board is open but no record here has its handle, so there is no grabber handle to
    // return.
    VNLOG(Poco::Message::PRIO_ERROR, "Device index %u is held by another user of the board", m_index);
    Fail("Device index " + std::to_string(m_index) + " is held by another user of the board");
}

// Creates the device object from the board's classification and protocol, then ties the record to
// the board. The other steps reach the device through this record, so none of them can run
// earlier.
void GrabberOpening::CreateDevice() {
    // The exchange returns the old value, so only the first caller sees false and installs the
    // interfaces; later opens skip this.
    if (!s_transportInterfacesInstalled.exchange(true)) set_transport_interfaces(ReadCameraRegsNew, WriteCameraRegsNew);
    VNHW_GetInfo(m_hwHandle, &m_hwInfo);
    FG_HANDLE_INFO& record = Record();
    // The leading :: picks the factory function; without it the name would resolve to this method.
    record.device =
        ::CreateDevice(m_hwInfo.deviceClassification, m_hwInfo.communicationProtocol, DEVICES_INFO[m_index]);
    Require(record.device != nullptr, "Wasn't able to create VNFG_Device");
    record.hwHandle = m_hwHandle;
    record.productId = DEVICES_INFO[m_index];
    VNHW_GetCamerasTable(m_hwHandle, &record.camerasTable);
}

void GrabberOpening::InitializeDevice() {
    // The reset, when asked for, comes before Init, so the device object is set up on a board that
    // has already been reset.
    if (ShouldResetOnOpen()) Require(complete_fg_reset(m_index) == FGSTATUS_OK, "Grabber reset failed");
    Require(Device().Init(static_cast<int>(m_index), m_hwHandle, m_hwInfo.systemCapabilities) == 0,
            "Could not initialize device instance");
    // A laziness of 0 means that links are detected now; otherwise detection is left out here and
    // Run skips the per-camera initialization too.
    m_eagerLinks = __LinksDetectionLaziness() == 0;
    if (m_eagerLinks) __LinksDetetion(m_handle);
    FG_HANDLE_INFO& record = Record();
    const uint32_t enforce =
        GrabberOpenReadSetting<uint32_t>(VNSettings::FT_CONF, "VNFG_Device.EnforcePhysicalLinksCount", 1);
    const uint32_t physical = Device().HardwareInfo().boardInfo.maxPhysicalLinks;
    // Lowers the limit and never raises it: 8 available links with 4 physical ones become 4, while
    // 4 available with 8 physical stay 4. Other link types, or a setting other than 1, keep the
    // count as it is.
    if (Device().LinkType() == LINK_TYPE_CLHS && enforce == 1 && physical < record.maxAvailableLinks) {
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "The number of maximum available links(%u) was enforced by specified physical number of links(%u)",
              record.maxAvailableLinks, physical);
        record.maxAvailableLinks = physical;
    }
}

void GrabberOpening::CheckDeviceStatus() {
    _VNDEVICE_STATUS status{};
    status.version = 2;
    Device().DeviceStatus(&status);
    // The debug setting is read only when errors are present, and true lets the open go on in
    // spite of them. Warnings never stop it.
    if (status.errors != 0)
        Require(GrabberOpenReadSetting<bool>(VNSettings::FT_DEBUG, "VNFG_Device.AllowOpenWithErrors", false),
                "The device reports errors");
    if ((status.warnings & VNDEVICE_STATUS_WARNING_FIRMWARE_UPDATE_REQUIRED) != 0)
        VNLOG(Poco::Message::PRIO_WARNING, "Firmware update required");
}

void GrabberOpening::RegisterCallbacks() {
    FG_HANDLE_INFO& record = Record();
    // Only the service, which streams nothing, goes without the frame
    // callback: a process that runs without a service streams like any
    // other, or its acquisitions would start and never deliver a frame.
    if (!VNFGService::IsServiceProcess()) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Not a service process");
        const VNFGLib_InitParameters& params = VNFGLib_PublicParameters();
        // The flag counts only from structure version 2 on: a version 1 caller gets the frame
        // callback whatever the field holds.
        if (!(params.version >= 2 && params.noVideoStreamProcess != 0)) {
            VNLOG(Poco::Message::PRIO_INFORMATION,
                  "VNFGLib_InitParameters.version: %u, VNFGLib_InitParameters.noVideoStreamProcess: %d", params.version,
                  static_cast<int>(params.noVideoStreamProcess));
            // The callback receives the record's address as its context, so the record must stay
            // in its slot for as long as the callback is registered.
            const VNHWSTATUS dma =
                VNHW_DMACallbackRegister(m_hwHandle, VNFG_CallbackFunc, &record.dmaCallbackDetails, &record);
            // A disabled facility is tolerated with a warning and the open continues without frame
            // delivery; any other failure ends the open.
            if (dma == HW_FACILITY_DISABLED)
                VNLOG(Poco::Message::PRIO_WARNING, "DMACallback was not registered due to disabled facility");
            else
                Require(dma == HW_OK, "DMACallback was not registered");
        }
    }
    // Registered in the service process as well, outside the condition above, with the same
    // tolerance for a disabled facility.
    const VNHWSTATUS messages = VNHW_HWMSGCallbackRegister(m_hwHandle, hwGenericMsgHandler, &record);
    if (messages == HW_FACILITY_DISABLED)
        VNLOG(Poco::Message::PRIO_WARNING, "HWMSGCallback was not registered due to disabled facility");
    else
        Require(messages == HW_OK, "HWMSGCallback was not registered");
}

void GrabberOpening::FillInformation() {
    FG_HANDLE_INFO& record = Record();
    // Cleared first so that no old value survives. The device fills the structure after the
    // general call, so whatever it writes is what stands.
    record.info = _fg_info{};
    GetInfo(m_handle, &record.info);
    Device().GetInfo(&record.info);
    const uint32_t limit =
        GrabberOpenReadSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.limit_max_cameras", 0xFFFFFFFF);
    // The smallest of the three wins, so the debug setting can lower the camera count but not
    // raise it; its default of 0xFFFFFFFF changes nothing.
    record.info.maxCameras = std::min({record.info.maxCameras, limit, VN_MAX_CAMERAS});

    const char* name = VN_DeviceDisplayName(static_cast<int>(m_index));
    VNLOG(Poco::Message::PRIO_INFORMATION, "Opened %s with PID: 0x%X <%s", name != nullptr ? name : "",
          record.productId, std::string(94, '=').c_str());
    const _fg_info& info = record.info;
    char timestamp[40] = "";
    // A zero here leaves the timestamp text empty, so versions 1, 2 and 3 give plain "1.2.3".
    // Otherwise the seconds are shown in local time in brackets after the version.
    if (info.firmwareInfo[4] != 0) {
        const std::time_t when = info.firmwareInfo[4];
        std::tm local{};
        localtime_r(&when, &local);
        std::strftime(timestamp, sizeof timestamp, " (%Y-%m-%d %H:%M:%S)", &local);
    }
    char version[kFirmwareTextMax + 1];
    // Longer text is cut to 131 characters and still terminated, so the copy into m_firmwareText
    // has a definite end.
    std::snprintf(version, sizeof version, "%d.%d.%d%s", static_cast<int>(info.firmwareInfo[0]),
                  static_cast<int>(info.firmwareInfo[1]), static_cast<int>(info.firmwareInfo[2]), timestamp);
    m_firmwareText = version;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Device Details: FW Version - %s (old %f), Serial - %d, Revision - %d ;",
          version, static_cast<double>(info.firmwareVersion), static_cast<int>(info.serialNumber),
          static_cast<int>(info.revision));
    VNLOG(Poco::Message::PRIO_INFORMATION, "PCIe Info: Gen - %d, Lanes - %d, Supported Links - %d ;",
          static_cast<int>(info.pciGeneration), static_cast<int>(info.pciLanes), static_cast<int>(info.links));
}

// Builds both node maps and their histories anew after releasing what the record held, but loads a
// description into the primary map only. ConnectPorts and the feature writes need this map, so it
// must come before them.
void GrabberOpening::LoadNodeMaps() {
    VN_NODES& nodes = Record().nodes;
    nodes.ReleaseAll();
    nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
    nodes.primaryHistory.reset(new VORN::NodesHistory);
    nodes.secondary.reset(new GenApi::CNodeMapRef("Device"));
    nodes.secondaryHistory.reset(new VORN::NodesHistory);
    if (PerformXmlLoad(m_handle, *nodes.primary, std::string(), nullptr, 0, XmlOrigin::File) != FGSTATUS_OK) {
        // The load may leave its explanation in the record. It is copied into the reason here
        // because the record does not outlast a failed open, while the reason does.
        const std::string& why = Record().lastError;
        Fail("The grabber's description could not be loaded" + (why.empty() ? std::string() : ": " + why));
    }
}

// Gives the loaded node map its ways to the hardware: the register port made by the device and the
// I2C controller port. Feature access that goes through these ports works only after this step.
void GrabberOpening::ConnectPorts() {
    FG_HANDLE_INFO& record = Record();
    uint64_t software = 0;
    GetSoftwareCapabilities(record, &software);
    // Lives on the stack and is passed by address, so it is there for the transport only until
    // this method returns.
    FG_GENIAPI_TRANSPORT_CAPABILITIES capabilities(software, GetDebugCapabilities());
    std::shared_ptr<VN_GenApi_Transport_Abstract> port = Device().CreateRegistersTransport(m_handle, &capabilities);
    Device().SetRegistersTransport(port);
    // The hardware layer gets a bare pointer, which does not keep the port alive; a shared owner
    // has to outlast its use there.
    VNHW_SetIHardwareLogicalRegs(m_hwHandle, port.get());
    // The device may supply no port; then the map's "Device" port stays unconnected and the open
    // still goes on.
    if (port) record.nodes._Connect(port, "Device");
    std::shared_ptr<VN_GenApi_Transport_Abstract> i2c =
        std::make_shared<VN_GenApi_Transport_I2CController>(m_handle, nullptr);
    record.nodes._Connect(i2c, "I2CController");
    // Set last, once the ports have been connected, so the flag never announces a map that is
    // still being wired.
    record.nodeMapReady = 1;
}

void GrabberOpening::WriteDeviceFeatures() {
    SetGrabberValueInt(m_handle, "CameraDiscoveryLinkMask", 255, true);
    // The slot is called only on device kinds that override it; for the others the step is left
    // out.
    if (Device().Overrides(VNFG_Device::Slot_InitCommandController)) Device().InitCommandController();
    SetGrabberValueString(m_handle, "DeviceStatus", Device().DeviceStatus().c_str(), true);
}

// Mirrors what the hardware, the device object and the library can do into features of the node
// map. It has to follow ConnectPorts, and it comes before ReadDmaCapabilities and the walk, which
// read features of the same map.
void GrabberOpening::WriteCapabilities() {
    VNFG_Device& device = Device();
    const VNHWINFO& hw = device.HardwareInfo();
    // Short names for the rows below, whose levels stand in the order missing, current, set: W, D,
    // D warns about a missing feature and logs its values as debug.
    const int W = Poco::Message::PRIO_WARNING, D = Poco::Message::PRIO_DEBUG, I = Poco::Message::PRIO_INFORMATION,
              E = Poco::Message::PRIO_ERROR;
    SyncCapability(m_handle, {"FW_System_Capable_AllBits", hw.systemCapabilities, W, D, D, "System Capabilities"});
    if (hw.newVersionMajor != kFirmwareMajorNone) {
        SetGrabberValueString(m_handle, "DeviceFirmwareVersion", m_firmwareText.c_str(), true);
        SetGrabberValueInt(m_handle, "DeviceFirmwareType", hw.firmwareType, true);
        SetGrabberValueInt(m_handle, "DeviceFirmwareTimestamp", hw.newVersionTimestamp, true);
        SetGrabberValueInt(m_handle, "DeviceFirmwareFlashsize", hw.flashSize, true);
    }
    // The array may be filled to its last byte without a terminator; strnlen stops at its size, so
    // the string never reads past it.
    const std::string userId(hw.softInfo.deviceUserID,
                             strnlen(hw.softInfo.deviceUserID, sizeof hw.softInfo.deviceUserID));
    // The one write in this method without the force flag.
    SetGrabberValueString(m_handle, "DeviceUserID", userId.c_str(), false);
    SyncCapability(m_handle, {"FW_Dma_Capable_AllBits", hw.dmaCapabilities, W, I, I, "DMA Capabilities"});
    SyncCapability(m_handle, {"FW_ImageProcessing_Capable_AllBits", hw.imageProcessingCapabilities, W, I, I,
                              "Image Processing Capabilities"});
    // Devices without the override count as 0, and the 0 is synced too, so a non-zero value in the
    // feature is replaced.
    const uint64_t fiber =
        device.Overrides(VNFG_Device::Slot_getFiberDeviceCapabilities) ? device.getFiberDeviceCapabilities() : 0;
    SyncCapability(m_handle, {"FiberDevice_Capable_AllBits", fiber, W, I, I, "Fiber Device Capabilities"});
    SyncCapability(m_handle,
                   {"Hardware_Fan_Capable_AllBits", device.getFanCapabilities(), W, I, I, "Fan Capabilities"});
    SyncCapability(m_handle, {"IOCapable_AllBits", device.getGPIOFeatures(), W, I, I, "GPIO Capabilities"});
    uint64_t software = 0;
    GetSoftwareCapabilities(Record(), &software);
    // The device object decides on camera access, so this bit is added after the general
    // capabilities were collected and before they are synced.
    if (device.CameraAccessEnabled()) software |= SW_CAPABILITY_CAMERA_ACCESS;
    SyncCapability(m_handle, {"SWCapable_AllBits", software, E, D, D, "Software Capabilities"});
    SetGrabberValueString(m_handle, "DeviceFirmwareStatus", device.FirmwareStatus().c_str(), true);
    SetGrabberValueString(m_handle, "DeviceSoftwareStatus", device.SoftwareStatus().c_str(), true);
    SyncCapability(m_handle,
                   {"SWDebugCapable_AllBits", GetDebugCapabilities(), W, I, I, "Software Debug Capabilities"});
}

// Moves the DMA abilities that streaming depends on from the node map into plain fields of the
// record.
void GrabberOpening::ReadDmaCapabilities() {
    const int64_t newInterrupt = GetGrabberValueInt(m_handle, "FW_Dma_Capable_NewInterruptSource_Imp");
    const int64_t queued = GetGrabberValueInt(m_handle, "FW_Dma_Capable_QueuedBuffers_Imp");
    const int64_t frameStart = GetGrabberValueInt(m_handle, "FW_Dma_Capable_FrameStartCallback_Imp");
    const int64_t imageId = GetGrabberValueInt(m_handle, "FW_Dma_Capable_FrameImageId_Imp");
    VNLOG(
        Poco::Message::PRIO_INFORMATION,
        "DMA Capabilities: New interrupt source - %ld, Queued buffer - %ld, Framestart interrupt - %ld, ImageId - %ld",
        static_cast<long>(newInterrupt), static_cast<long>(queued), static_cast<long>(frameStart),
        static_cast<long>(imageId));
    // Only exactly 1 counts as supported. INT64_MAX, the value CheckPcie takes as no answer,
    // therefore gives 0 as well.
    Record().queuedBuffersSupported = queued == 1 ? 1 : 0;
    Record().frameStartCallbackSupported = frameStart == 1 ? 1 : 0;
}

// Mode 1, the default, walks from the root node and a failure ends the open. Mode 2 visits the
// nodes as a flat list and logs GenICam failures instead. Any other value skips the walk.
void GrabberOpening::Traverse() {
    FG_HANDLE_INFO& record = Record();
    const uint32_t mode = GrabberOpenReadSetting<uint32_t>(VNSettings::FT_DEBUG, "XML_Parameters.TraverseOnFGOpen", 1);
    if (mode == 1) {
        const VN_RESULT result = TraverseGenICamRootNode(record, record.nodes, nullptr, nullptr);
        // The result is judged by its sign: a code with the top bit set, such as 0x80000001, turns
        // negative and counts as a failure.
        Require(static_cast<int32_t>(result) >= 0, "The grabber's features could not be walked");
        return;
    }
    if (mode == 2) TraverseGrabberNodesFlat(record, record.nodes);
}

// Only ever warns, so a board in a slot that differs from the wanted one still opens. A generation
// of INT64_MAX means there is no requirement to compare with, and the check is skipped.
void GrabberOpening::CheckPcie() {
    const int64_t generation = GetGrabberValueInt(m_handle, "DevicePciGenerationMin");
    const int64_t lanes = GetGrabberValueInt(m_handle, "DevicePciLanesMin");
    const _fg_info& info = Record().info;
    if (generation != INT64_MAX &&
        (static_cast<int64_t>(info.pciGeneration) != generation || static_cast<int64_t>(info.pciLanes) != lanes))
        VNLOG(Poco::Message::PRIO_WARNING,
              "Bandwidth will be reduced at PCIgen %u %u links, minimal required is Gen %lu %lu links",
              info.pciGeneration, info.pciLanes, static_cast<unsigned long>(generation),
              static_cast<unsigned long>(lanes));
}

// Runs near the end because the monitor thread should meet a device whose node map, ports and
// features are already set up.
void GrabberOpening::StartServices() {
    VNFG_Device& device = Device();
    Require(device.create_monitor_function() == FGSTATUS_OK, "The monitor thread could not start");
    if (!RunsWithoutService() && device.Overrides(VNFG_Device::Slot_SerialPortIPCEnable))
        device.SerialPortIPCEnable(true);
    // A shared board needs the service connection, except in the service process itself or when
    // the library runs without a service.
    if (device.SharedBoard() && !VNFGService::IsServiceProcess() && !RunsWithoutService())
        Require(VNFGService::IsConnected(), "Lost connection to service, try to restart it");
}

void GrabberOpening::ApplyProjectFile() {
    // Only a null path falls back to the override. An empty string from the caller gives an empty
    // path, so nothing is loaded.
    const std::string path = m_projectFile != nullptr ? m_projectFile : OverridingProjectFile();
    if (path.empty()) return;
    if (m_projectText != nullptr) {
        // The values are read from the kept text (an empty one would send
        // the reading back to the file).
        if (m_projectText->empty()) Fail("Failed to load project file " + path + ": the file is empty");
        Record().configurationFileText = *m_projectText;
        Record().configurationFilePath = path;
    }
    std::string refusal;
    const FGSTATUS status = LoadConfigurationValues(m_handle, 255, path.c_str(), &refusal);
    if (status == FGSTATUS_OK) return;
    VNLOG(Poco::Message::PRIO_WARNING, "Failed to load project file %s", path.c_str());
    // The refusal names the file first; the reason names it once.
    const std::string named = path + ": ";
    // For path "a.cfg" and refusal "a.cfg: bad value", the first 7 characters match and go,
    // leaving "bad value". A refusal that is shorter or empty simply does not match.
    if (refusal.compare(0, named.size(), named) == 0) refusal.erase(0, named.size());
    // Without a text from the loader, the status code is the only explanation left for the caller.
    if (refusal.empty()) refusal = "status " + Hex(status);
    Fail("Failed to load project file " + path + ": " + refusal);
}

// The order matters: the device needs the board, the node map's ports need the device, and the
// feature writes need the connected map. A step that fails throws, so the ones after it never run.
FGHANDLE GrabberOpening::Run() {
    set_detection_interfaces(ReadCameraRegsNew, WriteCameraRegsNew);
    OpenBoard();
    // Returns before anything is built, leaving the new record empty for OpenGrabber to drop.
    if (m_existing != INVALID_FGHANDLE) return m_existing;
    CreateDevice();
    InitializeDevice();
    CheckDeviceStatus();
    RegisterCallbacks();
    FillInformation();
    LoadNodeMaps();
    ConnectPorts();
    WriteDeviceFeatures();
    WriteCapabilities();
    ReadDmaCapabilities();
    set_xml_hardware_info(m_handle);
    // Second half of the eager setup: the links were detected before the node map existed, while
    // this part waits until the map is loaded and connected.
    if (m_eagerLinks) __PerCameraInitialization(m_handle);
    Traverse();
    Device().InitializeBoundSequences();
    Device().InitializeDeviceParameters();
    CheckPcie();
    StartServices();
    // Comes last so that the project's values go over those written by the steps above, and a
    // refused file still undoes the whole open.
    ApplyProjectFile();
    return m_handle;
}

// Checks the index, reuses a grabber that is already open, or else puts a new record into the slot
// and lets GrabberOpening fill it. Each failure returns INVALID_FGHANDLE; exceptions thrown by Run
// end here and do not reach the caller.
FGHANDLE OpenGrabber(int index, const char* projectFile, const std::string* projectText) {
    uint64_t duration = 0;
    VNLOG_NAMEDSCOPE_DURATION_t<char> timing(true, duration, VNLOG_FILE_LOGGER, "VNFG_OpenEx", "VNFG_OpenEx",
                                             Poco::Message::PRIO_INFORMATION);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", "VNFG_OpenEx", VNLOG_LEVEL_INHERIT,
                                     "device index %d, project file: '%s' <%s", index,
                                     projectFile != nullptr ? projectFile : "<null>", std::string(83, '=').c_str());
    if (index == -1) {
        const FGSTATUS status = VNFGLib_InitializeInternal(nullptr, nullptr);
        if (status != FGSTATUS_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Cannot initialize VNFGLib, status: 0x%X", static_cast<unsigned>(status));
            return INVALID_FGHANDLE;
        }
        // Index -1 opens the first board, also in a process that has not
        // scanned yet.
        index = 0;
        // Scans only when slot 0 has no board yet, so a list from an earlier scan is kept.
        if (DEVICES_INFO[0] == INVALID_DEVICE_ID) VNFG_Scan(nullptr, 0);
    }
    // Must come before the tables are read with the index. By now -1 has become 0, so any negative
    // number left is refused. No reason is kept, as no slot belongs to such an index.
    if (index < -1 || index >= static_cast<int>(VN_MAX_GRABBERS)) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning INVALID_FGHANDLE, requested index is out of range 0-%d", VN_MAX_GRABBERS);
        return INVALID_FGHANDLE;
    }
    const uint32_t grabber = static_cast<uint32_t>(index);
    if (DEVICES_INFO[index] == INVALID_DEVICE_ID) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning INVALID_FGHANDLE, INVALID_DEVICE_ID 0x%X at index %d", DEVICES_INFO[index], index);
        KeepFailedOpenReason(grabber, "The last scan found no board at index " + std::to_string(index));
        return INVALID_FGHANDLE;
    }
    // A second open returns the same handle and leaves the grabber as it is: the project file
    // passed with this call is not applied.
    if (FG_HANDLE_PTRS[grabber] && FG_HANDLE_PTRS[grabber]->HasValidHardwareHandle()) {
        VNLOG(Poco::Message::PRIO_WARNING, "Device index %d with handle %X is already opened.", index,
              FG_HANDLE_PTRS[grabber]->hwHandle.value());
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Exit, Returning success fgHand (0x%X)",
                         MakeGrabberHandle(grabber));
        return MakeGrabberHandle(grabber);
    }
    // The old reason goes before the new attempt, so a success never leaves the message of an
    // earlier failure behind. The record must be in its slot before Run, whose steps reach it
    // through the table.
    ForgetFailedOpenReason(grabber);
    FG_HANDLE_PTRS[grabber].reset(new FG_HANDLE_INFO);
    GrabberOpening opening(grabber, projectFile, projectText);
    std::string reason;
    try {
        const FGHANDLE handle = opening.Run();
        if (handle != MakeGrabberHandle(grabber)) FG_HANDLE_PTRS[grabber].reset();  // the board's other record
        // Reached only after a successful Run, including one that returned the handle of the
        // board's other record.
        ArmCloseAtExit();
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning success fgHand (0x%X)", handle);
        return handle;
    } catch (const OpenFailure& e) {
        reason = e.reason;
    } catch (const GenICam::GenericException& e) {
        StoreGrabberLastError(*FG_HANDLE_PTRS[grabber], e);
        VNLOG(Poco::Message::PRIO_ERROR, "GenICam exception '%s'", e.GetDescription());
        reason = std::string("GenICam exception: ") + e.GetDescription();
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exception '%s'", e.what());
        reason = std::string("Exception: ") + e.what();
    } catch (...) {
        reason = "Unknown exception";
    }
    VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error INVALID_FGHANDLE (0x%X)", INVALID_FGHANDLE);
    // The board is passed along only if this attempt opened it; otherwise the teardown gets
    // INVALID_VNHWHANDLE. The reason is a local string, so it is still there to be kept once the
    // teardown is done.
    TearDownGrabber(grabber, opening.OpenedBoard());
    KeepFailedOpenReason(grabber, reason);
    return INVALID_FGHANDLE;
}

}  // namespace

namespace {

// Binds the device-XML parameter reflector that a command's extension
// describes, as the walk's extension step does, once per context.
void BindCommandReflector(FG_HANDLE_INFO& record, VN_NodeContext& context) {
    GenicamParameterProperties& properties = context.properties;
    if ((properties.flags & PARAMETER_PROPERTIES_EXTENSION) == 0 ||
        (properties.flags & PARAMETER_PROPERTIES_EXTENSION_PROCESSED) != 0)
        return;
    const Json::Value& extension = properties.extension;
    // An extension without this member returns with the processed flag still clear, so that other
    // handling of the extension is not shut out.
    if (!extension.isObject() || !extension.isMember("DeviceXmlParameterReflector")) return;
    const Json::Value& reflector = extension["DeviceXmlParameterReflector"];
    if (!reflector.isObject()) {
        VNLOG(Poco::Message::PRIO_ERROR, "'DeviceXmlParameterReflector' must be object");
        return;
    }
    // Marked before the processing, so a reflector that throws midway is not bound a second time
    // on a later visit.
    properties.flags |= PARAMETER_PROPERTIES_EXTENSION_PROCESSED;
    ProcessDeviceXmlParameterReflector(record, context, reflector);
}

}  // namespace

// Visits every node of the primary map without following the category tree. A GenICam exception
// costs only the node that raised it; other exception types outside the access check leave the
// loop and reach the caller.
void TraverseGrabberNodesFlat(FG_HANDLE_INFO& record, VN_NODES& nodes) {
    std::set<std::string> reported;  // GenICam failure texts already logged
    GenApi::NodeList_t all;
    nodes.primary->_GetNodes(all);
    for (GenApi::INode* node : all) {
        try {
            // Categories only group other nodes, and their members are in this list anyway.
            if (node->GetPrincipalInterfaceType() == GenApi::intfICategory) continue;
            const std::string name = node->GetName(false).c_str();
            GenApi::EAccessMode access = GenApi::NI;
            // An inner try, so that a failed access check is logged with the node's name and each
            // time, unlike the failures handled at the end of the loop.
            try {
                access = node->GetAccessMode();
            } catch (const GenICam::GenericException& e) {
                VNLOG(Poco::Message::PRIO_ERROR, "Failed to check IsImplemented for %s, reason=%s", name.c_str(),
                      e.what());
                continue;
            } catch (...) {
                VNLOG(Poco::Message::PRIO_ERROR, "Unknown issue checking IsImplemented for %s", name.c_str());
                continue;
            }
            if (!GenApi::IsImplemented(access)) {
                VNLOG(Poco::Message::PRIO_DEBUG, "Skipping unimplemented node '%s'", name.c_str());
                continue;
            }
            TraverseGenICamFeatures(record, nodes, GenApi::CNodePtr(node), nullptr, nullptr, nullptr, 0, nullptr, false,
                                    nullptr);
            // Commands get their reflector bound here, because this walk passes no extension step
            // of its own; the context is the one the node map keeps under the node's name.
            if (node->GetPrincipalInterfaceType() == GenApi::intfICommand)
                BindCommandReflector(record, nodes.InitNodeContext(name, node));
        } catch (const GenICam::GenericException& e) {
            // insert reports true only for a new text, so three nodes that fail with the same
            // message give one log line. The set lives for one call, and the next walk logs it
            // again.
            if (reported.insert(e.what()).second)
                VNLOG(Poco::Message::PRIO_DEBUG, "once per ex.what(): GenICam::GenericException::what(): %s", e.what());
        }
    }
}

// Picks the project file when the caller gave none: first the debug setting, then the library's
// JSON configuration. An empty result means that no project is loaded.
std::string OverridingProjectFile() {
    VORN::kcstring setting;
    const int missing =
        VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNProjectFile", setting, "", false, nullptr);
    // A setting that is present decides alone: even when it is empty the function returns here,
    // and the JSON entry is not consulted.
    if (missing == 0) {
        const std::string path = setting.c_str();
        if (!path.empty())
            VNLOG(Poco::Message::PRIO_WARNING, "Project file path is overridden by DEBUG setting 'VNProjectFile': '%s'",
                  path.c_str());
        return path;
    }
    // Held in a named local because the two references below point into it. A missing or wrongly
    // typed level turns into the null value, which is not a string, so the result is empty instead
    // of an exception.
    const Json::Value configuration = VNFGLib_Configuration();
    const Json::Value& open = configuration.isObject() ? configuration["VNFG_Open"] : Json::Value::null;
    const Json::Value& file = open.isObject() ? open["projectFile"] : Json::Value::null;
    if (!file.isString()) return std::string();
    VNLOG(Poco::Message::PRIO_WARNING,
          "Project file path is defined by 'VNFG_Open.projectFile' entry in 'VNFGLib.json': '%s'",
          file.asCString());
    return file.asString();
}

FGHANDLE VNFG_Open(int index) {
    VNFG_LIBRARY_CALL(INVALID_FGHANDLE);
    VNLOG_SCOPE_MSG(scope, "Index: %d", index);
    // Null rather than an empty path, so the override from the settings or the JSON file can still
    // apply.
    return VNFG_OpenEx(index, nullptr);
}

FGHANDLE VNFG_OpenEx(int index, const char* projectFile) {
    VNFG_LIBRARY_CALL(INVALID_FGHANDLE);
    return OpenGrabber(index, projectFile, nullptr);
}

// The text is passed by address and used only during the call, so the caller's string need not
// live longer. An empty text is refused by ApplyProjectFile when the path is not empty.
FGHANDLE OpenGrabberWithProjectText(int index, const std::string& projectFile, const std::string& text) {
    VNFG_LIBRARY_CALL(INVALID_FGHANDLE);
    return OpenGrabber(index, projectFile.c_str(), &text);
}
