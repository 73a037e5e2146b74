/*
 * Drives a CoaXPress grabber through the VNHW hardware calls and the PoCXP service. Init fills the
 * hardware facts that later steps rely on and registers a command callback as its last step; the
 * other set-up methods publish parameters from those facts. Register reads, writes and outgoing
 * camera events share one transfer routine. Incoming packets arrive at the static handler, are
 * matched to an open camera by connection id and go out as device events, camera events also to a
 * callback registered per channel. A mutex guards the channel table, and its entries are copied
 * out before use.
 */
#include "device/VNFG_CXP_Device.h"

#include <algorithm>
#include <cstring>

#include "VNFGLibBoardAccess.h"
#include "VNFGLibService.h"
#include "VNHWMonitorCalls_CXPLinks.h"
#include "VNHWMonitorCalls_PoCXP.h"
#include "VNHWControllerAccess.h"
#include "VNSettings.h"
#include "cameras/PoCXPRules.h"
#include "cameras/PowerOverCoaXPress.h"
#include "controllers/VNHWAdcReadoutMemory.h"
#include "parameters/FeatureAddresses.h"
#include "parameters/ParameterAccess.h"
#include "streams/StreamControl.h"
#include "core/FGLibLogger.h"
#include "core/StatusCodes.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("vnfg_device_cxp");

namespace {

constexpr uint32_t kLinkStatusRegister = 8;
constexpr uint32_t kLinkSynchronizedBits = 0x3;
// The top bit is what SendEvent tests for failure; the low 12 bits are left free for the hardware
// status that TransferResult adds.
constexpr uint32_t kTransferFailure = 0x83001000;
constexpr uint32_t kNoTransmitAddressRegistered = 0;
constexpr auto kMissLogInterval = std::chrono::seconds(2);
// The grabber description's address of the host core's link command
// time-out, and the logical register of the transfer options.
constexpr int64_t kDeviceLinkCommandTimeoutAddress = 0xA0400018;
constexpr uint64_t kTransferOptionsRegister = 0xC0002030;
constexpr int64_t kTransferMaxRetries = 3;
constexpr uint8_t kGrabberItself = 255;
// The camera-0 channel handle of a grabber's board-wide stream controller.
constexpr uint32_t kCameraZeroChannel = 0x100;
constexpr uint32_t kUnhalvedStreams = 4;
constexpr int64_t kCameraDiscoveryDelayDefault = 4000;
constexpr int64_t kAllLinks = -1;

#pragma pack(push, 1)
// Packed because it is copied byte for byte from the received packet: 4 + 8 = 12 bytes, where
// natural alignment would place cameraTime at offset 8 and make 16.
struct HeartbeatPacket {
    uint32_t masterHostConnectionId;
    uint64_t cameraTime;
};
// Without packing, words would move from offset 5 to 6 and the message with it. Packed, the sizes
// add up to 4 + 1 + 2 + 1024 = 1031.
struct EventPacket {
    uint32_t masterHostConnectionId;
    uint8_t tag;
    uint16_t words;  // 32-bit words the camera announced; the message holds at most 1024 bytes of them
    uint8_t message[1024];
};
// Shares its first two fields with CameraEvent, and both are copied over the start of a
// _VNDEVICE_EVENT. At 20 bytes it is the smaller one, so the size check on CameraEvent covers it
// too.
struct HeartbeatEvent {
    uint32_t eventId;
    uint32_t cameraHandle;
    uint32_t masterHostConnectionId;
    uint64_t cameraTime;
};
struct CameraEvent {
    uint32_t eventId;
    uint32_t cameraHandle;
    EventPacket packet;
};
#pragma pack(pop)
static_assert(sizeof(HeartbeatPacket) == 12, "heartbeat packet");
static_assert(sizeof(EventPacket) == 1031, "event packet");
static_assert(sizeof(CameraEvent) <= sizeof(_VNDEVICE_EVENT), "the event record holds a camera event");

int64_t NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Logs a miss at most once per interval, process-wide per kind.
bool MissMayBeLogged(std::atomic<int64_t>& since) {
    const int64_t now = NowMicroseconds();
    int64_t first = since.load();
    // Zero stands for no miss so far. The first miss only starts the interval and is not logged:
    // of misses at 0, 1 and 2.5 seconds, the last one alone is.
    if (first == 0) {
        since.compare_exchange_strong(first, now);
        return false;
    }
    if (now - first < std::chrono::duration_cast<std::chrono::microseconds>(kMissLogInterval).count()) return false;
    // The exchange restarts the interval. If two threads get here together, one succeeds and logs,
    // and the other gets false.
    return since.compare_exchange_strong(first, now);
}

std::atomic<int64_t> s_heartbeatMiss{0};
std::atomic<int64_t> s_eventMiss{0};

}  // namespace

VNFG_CXP_Device::VNFG_CXP_Device() {
    // The settings are read into locals preset to their defaults and then converted to the
    // members' own types, since several are stored as numbers but used as flags.
    int64_t period = 0;
    VNSettings::Get<int64_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNFGLib.Heartbeats.MinHeartbeatPeriod",
                             period, 0, true,
                             "Minimum period im microseconds between VNDEVICE_EVENT_CXP2_HEARTBEAT callbacks");
    // A period of 0, the default, turns the heartbeat limit in EventFireHeartbeat off.
    m_minHeartbeatPeriod = period;
    uint32_t resync = 1;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_BETA, "VNHWLib.HostIPResyncUseChannelControl",
                              resync, 1, true, "Resynchronise CoaXPress links through their channel control");
    m_hostIPResyncUseChannelControl = resync != 0;
    uint32_t stitching = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_ALPHA,
                              "FGSTREAM.ImageStitchingImplemented-Overwrite", stitching, 0, true, nullptr);
    m_softwareCapable = stitching != 0 ? 1 : 0;
    uint32_t hex = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNFGLib.ADCReadout.HexRepresentation",
                              hex, 0, true, nullptr);
    m_adcFormat.hexadecimal = hex != 0;
    // A link camera is expected on the links.
    m_cameraDescriptors.push_back(CameraDescriptor{});
}

VNFG_CXP_Device::~VNFG_CXP_Device() = default;

// Each bit names a method defined below, so the mask has to change along with them.
// StopHardwareDeliveries, ResetLink and the two ChannelControl methods have no bit here.
uint64_t VNFG_CXP_Device::OverriddenSlots() const {
    return SlotBit(Slot_Init) | SlotBit(Slot_InitStreamController) | SlotBit(Slot_InitCommandController) |
           SlotBit(Slot_set_xml_hardware_info) | SlotBit(Slot_VeryBigStepToBeRedesigned) |
           SlotBit(Slot_IsLinkSynchronized) | SlotBit(Slot_ImplementsCameraConnectionsMonitoring) |
           SlotBit(Slot_StartCameraConnectionsDetection) | SlotBit(Slot_WaitCameraConnectionsDetection) |
           SlotBit(Slot_StopCameraConnectionsDetection) | SlotBit(Slot_GetCXPConnectionsInfo) |
           SlotBit(Slot_SendEvent) | SlotBit(Slot_RegisterEventCallback) | SlotBit(Slot_RegisterEventTxInterafce) |
           SlotBit(Slot__RemotePortWrite) | SlotBit(Slot__RemotePortRead) | SlotBit(Slot_should_pocxp_control) |
           SlotBit(Slot_MonitorPoCXP) | SlotBit(Slot_CreateRegistersTransport);
}

// A failure of the base step is passed on unchanged and nothing else is done. A failed PoCXP query
// is not fatal: the device then counts as not capable, which also switches off the ADC readouts
// below.
uint32_t VNFG_CXP_Device::Init(int index, VNHWHANDLE hwHandle, uint64_t capabilities) {
    const uint32_t base = VNFG_Device::Init(index, hwHandle, capabilities);
    if (base != 0) return base;
    m_hostIPAddress = VNHW_HostIPAddress(hwHandle);
    // The two factors join the hexadecimal flag set in the constructor; VeryBigStepToBeRedesigned
    // later hands the whole format to WriteAdcReadouts.
    VNHW_GetPoCXPMonitorAdcVoltageFormulaFrom(hwHandle, &m_adcFormat.voltageFactor);
    VNHW_GetPoCXPMonitorAdcCurrentFormulaFrom(hwHandle, &m_adcFormat.currentFactor);
    const FGHANDLE grabber = MakeGrabberHandle(static_cast<uint32_t>(index));
    m_autoPoCXPCapable = false;
    if (VNFG_ServiceCanMonitorPoCXP(grabber, &m_autoPoCXPCapable) != FGSTATUS_OK) {
        m_autoPoCXPCapable = false;
        VNLOG(Poco::Message::PRIO_WARNING,
              "Failed to detect PoCXP monitor capability, assuming this device is not auto PoCXP capable.");
    }
    if (m_autoPoCXPCapable)
        VNLOG(Poco::Message::PRIO_INFORMATION, "PoCXP monitor for device 0x%X is %spossible", grabber, "");
    else
        VNLOG(Poco::Message::PRIO_WARNING, "PoCXP monitor for device 0x%X is %spossible", grabber, "not ");
    uint32_t readouts = 1;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNFGLib.ADCReadout.(Default)", readouts,
                              1, true, nullptr);
    // Cleared first so that a repeated Init can't keep an old pointer. It stays null if the
    // setting is 0, the board is not capable or the memory can't be had, and set_xml_hardware_info
    // then shows "<no-data>".
    m_adcReadoutMemory = nullptr;
    if (readouts != 0 && m_autoPoCXPCapable) {
        const VNHWAdcReadoutMemory* memory = VNHW_AdcReadoutMemory(hwHandle);
        m_adcReadoutMemory = memory != nullptr ? memory->get() : nullptr;
        if (m_adcReadoutMemory == nullptr) VNLOG(Poco::Message::PRIO_WARNING, "AdcReadoutMemory couldn't be retrieved");
    }
    // Registered last, because the handler gets this as its context and may use the members set
    // above. A failure here fails the whole Init.
    if (VNHW_HWCxpCmdCallbackRegister(hwHandle, hwCxpCmdHandler, this) != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error INVALID_FGHANDLE (0x%X)", 0xFFFFFFFFu);
        return 0xFFFFFFFF;
    }
    return 0;
}

uint32_t VNFG_CXP_Device::InitStreamController() {
    const FGHANDLE grabber = MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex));
    // The controller wants a channel handle, while the two calls below take the plain grabber
    // handle; setting the 0x100 bit turns the one into the other.
    StreamControl control(m_hwHandle, grabber | kCameraZeroChannel, nullptr, 0, false);
    control.stream_reset_decoder_parameters(grabber);
    // The count is corrected in the next step for boards without memory, but only if it is above
    // 4: 8 streams become 4, whereas 4 stay 4.
    control.stream_check_supported_amount(grabber, &m_maxAvailableStreams);
    // Without a memory module the board buffers half of its streams.
    if (m_maxAvailableStreams > kUnhalvedStreams && m_hwInfo.memorySize == 0) m_maxAvailableStreams >>= 1;
    return 0;
}

// Nothing in here fails the open: an unknown options address is registered as 0 with a warning,
// the result of the retry setting is not looked at, and the method returns 0.
uint32_t VNFG_CXP_Device::InitCommandController() {
    const FGHANDLE grabber = MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex));
    long options = 0;
    if (GetGrabberParameterAddress(grabber, "CxpRemoteTransferAllOptions", &options) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_WARNING, "Failed to detect address of the parameter '%s', will use 0",
              "CxpRemoteTransferAllOptions");
        options = 0;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "int64CxpRemoteTransferAllOptionsAddress: 0x%lX", options);
    // The hardware layer is given the address under the parameter's name, so the two spellings of
    // the name here have to stay the same.
    VNHW_RegisterKnownAddress(m_hwHandle, "CxpRemoteTransferAllOptions", options);
    VNLOG(Poco::Message::PRIO_INFORMATION, "int64DeviceLinkCommandTimeoutAddress: 0x%lX",
          static_cast<long>(kDeviceLinkCommandTimeoutAddress));
    VNHW_RegisterKnownAddress(m_hwHandle, "DeviceLinkCommandTimeout", kDeviceLinkCommandTimeoutAddress);
    SetGrabberValueInt(grabber, "CxpRemoteTransferMaxRetries", kTransferMaxRetries, true);
    return 0;
}

// Publishes what Init found out as grabber parameters. Each failure is logged and the next step
// still runs, so the result is FGSTATUS_OK in any case and callers can't learn of a failed write
// from it.
FGSTATUS VNFG_CXP_Device::set_xml_hardware_info() {
    const FGHANDLE grabber = MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex));
    VNLOG_SCOPE_MSG(scope, "FGHANDLE: 0x%X", grabber);
    FGSTATUS status = SetGrabberValueBool(grabber, "PoCXPAutoAvailable", m_autoPoCXPCapable, true);
    if (status != FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_ERROR, "Setting parameter PoCXP_AUTO_AVAILABLE failed with status 0x%X", status);
    ShowServiceMonitoring(grabber);
    int64_t delay = kCameraDiscoveryDelayDefault;
    VNSettings::Get<int64_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNFGLib.CXP.CameraDiscoveryTimeoutDefault",
                             delay, kCameraDiscoveryDelayDefault, true, nullptr);
    // The delay comes from the settings and falls back to 4000, so an installation can change it
    // without a rebuild.
    status = SetGrabberValueInt(grabber, "CameraDiscoveryDelay", delay, true);
    if (status != FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_ERROR, "Setting parameter CAMERA_DISCOVERY_DELAY failed with status 0x%X", status);
    // Selects all links (-1) before the query below, which asks about the same set.
    SetGrabberValueInt(grabber, "CxpPoCxpHostConnectionSelector", kAllLinks, true);
    // The links' power configuration as the service has it; without the
    // service there is none to show, which is no fault of the open.
    status = SendPoCXPCommandAndUpdateStatus(grabber, PocxCommand_Query, static_cast<int>(kAllLinks));
    if (status != FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_WARNING, "Sending PoCXPCommand with status update failed with status 0x%X", status);
    if (m_adcReadoutMemory == nullptr) SetGrabberValueString(grabber, "AdcReadout0", "<no-data>", true);
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "Returning FGSTATUS_OK (0x%X)", FGSTATUS_OK);
    return FGSTATUS_OK;
}

void VNFG_CXP_Device::ShowServiceMonitoring(FGHANDLE grabber) {
    bool monitored = false;
    // Only an answer is shown: the feature's write asks the service to start
    // or stop monitoring, and an unanswered question must never stop it.
    if (VNFG_ServiceIsPoCXPMonitored(grabber, &monitored) != FGSTATUS_OK) return;
    // An equal value is not written again, since even that write would reach the service as a
    // request.
    if (GetGrabberValueBool(grabber, "PoCXPAutoActive") == monitored) return;
    const FGSTATUS status = SetGrabberValueBool(grabber, "PoCXPAutoActive", monitored, true);
    if (status != FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_ERROR, "Setting parameter PoCXP_AUTO_ACTIVE failed with status 0x%X", status);
}

// The base step runs first and its result is returned as it is. The readouts are written whatever
// that result was, and the memory pointer passed on is null on boards without readouts.
uint32_t VNFG_CXP_Device::VeryBigStepToBeRedesigned(MonitorSystemStateRoutineContext& context) {
    const uint32_t result = VNFG_Device::VeryBigStepToBeRedesigned(context);
    WriteAdcReadouts(MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex)), m_adcReadoutMemory, m_adcFormat);
    return result;
}

// Handler and context must be the same pair that Init registered. The registration holds a raw
// pointer to this object and the defaulted destructor does not remove it, so this has to run
// before the device is destroyed.
void VNFG_CXP_Device::StopHardwareDeliveries() {
    if (m_hwHandle != INVALID_VNHWHANDLE) VNHW_HWCxpCmdCallbackUnregister(m_hwHandle, hwCxpCmdHandler, this);
}

bool VNFG_CXP_Device::IsLinkSynchronized(unsigned link) {
    uint32_t value = 0;
    // A failed read counts as 0, so a link that can't be asked is reported as not synchronized.
    if (VNHW_ChannelControlRead(m_hwHandle, link, kLinkStatusRegister, &value) != HW_OK) value = 0;
    // Both bits must be set: 0x3 or 0x7 passes, while 0x1 or 0x2 alone does not.
    return (value & kLinkSynchronizedBits) == kLinkSynchronizedBits;
}

bool VNFG_CXP_Device::ImplementsCameraConnectionsMonitoring() {
    uint32_t value = 1;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG,
                              "VNFGLib.VNFG_CameraScanEx.CXP.ConnectionsMonitor.(Default)", value, 1, true,
                              "Value 0 will suppress connections monitoring. This will cause switching to legacy "
                              "detection");
    return value != 0;
}

VN_RESULT VNFG_CXP_Device::StartCameraConnectionsDetection(const std::bitset<8>& links) {
    CXPConnectionsMonitorSettings settings;
    // One bit per link: links 0 and 2 give a mask of 0x5.
    settings.linkMask = links.to_ulong();
    const int64_t suppress = GetGrabberValueInt(MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex)),
                                                "CameraDiscoveryCxp2SuppressLinkMask");
    // INT64_MAX is taken as no value and gives an empty mask; without this test its low byte,
    // 0xFF, would set all eight links. Of other values the low eight bits are used.
    settings.cxp2SuppressMask = suppress == INT64_MAX ? 0 : static_cast<uint64_t>(suppress) & 0xFF;
    const VNHWSTATUS status = VNHW_StartCXPConnectionsMonitor(m_hwHandle, settings);
    if (status == HW_OK) return 0;
    VNLOG(Poco::Message::PRIO_ERROR, "Returning 0x80000000, hwStatus: 0x%X", static_cast<unsigned>(status));
    return VN_RESULT_FAILED;
}

// A time-out and a real fault give the caller the same result; only the fault is logged. A caller
// that polls in slices therefore has to keep its own limit on the total wait.
VN_RESULT VNFG_CXP_Device::WaitCameraConnectionsDetection(unsigned milliseconds) {
    const VNHWSTATUS status = VNHW_WaitCXPConnectionsMonitor(m_hwHandle, milliseconds);
    if (status == HW_OK) return 0;
    // Detection waits a slice at a time: a wait that ends before the monitor
    // completes is no fault.
    if (status == HW_CAMERA_MONITOR_TIMEOUT) return VN_RESULT_FAILED;
    VNLOG(Poco::Message::PRIO_ERROR, "Returning 0x80000000, %u Milliseconds, hwStatus: 0x%X", milliseconds,
          static_cast<unsigned>(status));
    return VN_RESULT_FAILED;
}

// Stops the monitor first and fetches the connections after that. If the stop fails, the method
// returns before the fetch and the earlier list stays.
VN_RESULT VNFG_CXP_Device::StopCameraConnectionsDetection() {
    const VNHWSTATUS status = VNHW_StopCXPConnectionsMonitor(m_hwHandle);
    if (status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning 0x80000000, hwStatus: 0x%X", static_cast<unsigned>(status));
        return VN_RESULT_FAILED;
    }
    // The list belongs to the hardware layer, so it is copied into the member and later readers
    // don't depend on that pointer. If it can't be fetched, the previous list is kept and the stop
    // still counts as a success.
    const std::vector<CXP_CONNECTION_INFO>* connections = nullptr;
    if (VNHW_GetCXPConnectionsInfo(m_hwHandle, connections) == HW_OK && connections != nullptr)
        m_cxpConnectionsInfo = *connections;
    return 0;
}

// The pointer is to the device's own member: it is never null, must not outlive the device, and
// shows new contents after the next successful StopCameraConnectionsDetection. No lock covers it.
const std::vector<CXP_CONNECTION_INFO>* VNFG_CXP_Device::GetCXPConnectionsInfo() const { return &m_cxpConnectionsInfo; }

// Decides whether this process or the service switches camera power, so that the two don't both do
// it. The suppress setting wins over everything; next, a board the service can't monitor is left
// to the process; after that the service's own answer decides. No answer is treated like an
// inactive monitor.
bool VNFG_CXP_Device::should_pocxp_control() const {
    uint32_t suppress = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_ALPHA,
                              "VNFGLib.CXP.SuppressSoftwarePocxpControl", suppress, 0, true,
                              "Always suppress PoCXP control by the process - either Service or manual control is "
                              "possible");
    if (suppress != 0) return false;
    if (!m_autoPoCXPCapable) return true;
    bool monitored = false;
    // The flags are static, so each message appears once per process and not once per grabber. The
    // exchange lets one thread log even if several arrive together.
    static std::atomic<bool> s_loggedUnknown{false};
    static std::atomic<bool> s_loggedInactive{false};
    if (VNFG_ServiceIsPoCXPMonitored(MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex)), &monitored) !=
        FGSTATUS_OK) {
        if (!s_loggedUnknown.exchange(true))
            VNLOG(Poco::Message::PRIO_WARNING,
                  "Failed to detect PoCXP monitor, assuming it is not running and returning true");
        return true;
    }
    if (monitored) return false;
    if (!s_loggedInactive.exchange(true))
        VNLOG(Poco::Message::PRIO_INFORMATION, "PoCXP monitor is not active, returning true");
    return true;
}

uint32_t VNFG_CXP_Device::MonitorPoCXP(bool activate) {
    const VNHWSTATUS status = activate ? VNHW_StartPoCXPMonitor(m_hwHandle) : VNHW_StopPoCXPMonitor(m_hwHandle);
    if (status == HW_OK) return 0;
    VNLOG(Poco::Message::PRIO_ERROR, "Returning fgStatus (0x%X)", static_cast<unsigned>(status));
    return VN_RESULT_FAILED;
}

std::shared_ptr<VN_GenApi_Transport_Abstract> VNFG_CXP_Device::CreateRegistersTransport(
    unsigned handle, FG_GENIAPI_TRANSPORT_CAPABILITIES* capabilities) {
    std::shared_ptr<VN_GenApi_Transport_Abstract> port = VNFG_Device::CreateRegistersTransport(handle, capabilities);
    // The rules are installed on the port the base class has built, before anyone else gets it. A
    // null port is returned as null and gets no rules.
    if (port) InstallPoCXPRules(handle, *port);
    return port;
}

// A status of 0x12 becomes 0x83001012. Status bits above the low 12 are dropped, so two codes that
// differ only there look alike to the caller.
uint32_t VNFG_CXP_Device::TransferResult(VNHWSTATUS status) {
    return status == HW_OK ? 0 : kTransferFailure | (static_cast<uint32_t>(status) & 0xFFF);
}

// Any hardware error comes back as FGSTATUS_UNKNOWN_ERROR here and in the two methods below; a
// caller that needs the exact status won't find it in the result.
FGSTATUS VNFG_CXP_Device::ChannelControlWrite(unsigned link, unsigned reg, unsigned value) {
    return VNHW_ChannelControlWrite(m_hwHandle, link, reg, value) == HW_OK ? FGSTATUS_OK : FGSTATUS_UNKNOWN_ERROR;
}

FGSTATUS VNFG_CXP_Device::ChannelControlRead(unsigned link, unsigned reg, unsigned* value) {
    return VNHW_ChannelControlRead(m_hwHandle, link, reg, value) == HW_OK ? FGSTATUS_OK : FGSTATUS_UNKNOWN_ERROR;
}

FGSTATUS VNFG_CXP_Device::ResetLink(unsigned long link) {
    return VNHW_ResetLink(m_hwHandle, static_cast<uint32_t>(link)) == HW_OK ? FGSTATUS_OK : FGSTATUS_UNKNOWN_ERROR;
}

// Common path of remote reads and writes: fetches the grabber's transfer options, lets the
// hardware call use and change them, and stores them again if they differ. The options are read
// anew for each transfer, so a change made through the parameter takes effect with the next one.
uint32_t VNFG_CXP_Device::RemotePortTransfer(unsigned link, unsigned long address, void* buffer, unsigned long size,
                                             unsigned long burstCount, unsigned timeout8nsec, bool isRead,
                                             bool checkStatus) {
    const FGHANDLE grabber = MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex));
    uint64_t options = 0;
    uint32_t optionsSize = sizeof options;
    // Without readable options the transfer goes ahead with none set.
    if (VNFG_GrabberReadReg(grabber, kTransferOptionsRegister, &options, &optionsSize) != FGSTATUS_OK) options = 0;
    // Kept for comparison, because the call below gets options by address and may change them.
    const uint64_t before = options;
    const VNHWSTATUS status = VNHW_RemotePortTransfer(m_hwHandle, link, address, buffer, size, burstCount, timeout8nsec,
                                                      isRead ? DeviceToHost : HostToDevice, checkStatus, &options);
    // The controller may take a one-shot option back (a tag reset, say).
    if (options != before) {
        // The new options are stored even after a failed transfer, since the test above looks at
        // the options and not at the status. 255 in place of a camera index addresses the
        // grabber's own parameter.
        const int64_t value = static_cast<int64_t>(options);
        SetParameterValue(static_cast<uint8_t>(m_grabberIndex), kGrabberItself, "CxpRemoteTransferAllOptions", &value,
                          true, nullptr);
    }
    return TransferResult(status);
}

uint32_t VNFG_CXP_Device::_RemotePortWrite(unsigned channel, unsigned long address, const void* data,
                                           unsigned long size, bool checkStatus, unsigned long burstSize,
                                           unsigned timeout) {
    // The cast is needed because one routine serves both directions; false marks the buffer as the
    // source. Mind the order: checkStatus comes last here, right after the direction flag, and the
    // compiler would accept the two swapped.
    return RemotePortTransfer(channel, address, const_cast<void*>(data), size, burstSize, timeout, false, checkStatus);
}

uint32_t VNFG_CXP_Device::_RemotePortRead(unsigned channel, unsigned long address, void* data, unsigned long size,
                                          bool checkStatus, unsigned long burstSize, unsigned timeout) {
    return RemotePortTransfer(channel, address, data, size, burstSize, timeout, true, checkStatus);
}

// Replaces any earlier registration of the channel; a null callback turns the delivery off. The
// handler works on a copy of the entry, so a delivery that has already begun may still call the
// old callback after this returns, and the old context must live that long.
uint32_t VNFG_CXP_Device::RegisterEventCallback(unsigned channel, EventCallback callback, void* context) {
    if (channel >= kChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Channel %u exceeds the maximum available channels %zu", channel,
              static_cast<std::size_t>(kChannels));
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error 0x80000000 (0x%X)", VN_RESULT_FAILED);
        return VN_RESULT_FAILED;
    }
    // Callback and context change under one lock, so ChannelEntry can't copy a new callback with
    // an old context.
    std::lock_guard<std::mutex> guard(m_channelEventsLock);
    m_channelEvents[channel].callback = callback;
    m_channelEvents[channel].context = context;
    return 0;
}

// Sets where and in what portions SendEvent writes for this channel. The size counts the message
// header as well, so a size no larger than the header leaves no room for data.
uint32_t VNFG_CXP_Device::RegisterEventTxInterafce(unsigned channel, long address, unsigned long size) {
    if (channel >= kChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Channel %u exceeds the maximum available channels %zu", channel,
              static_cast<std::size_t>(kChannels));
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error 0x80000000 (0x%X)", VN_RESULT_FAILED);
        return VN_RESULT_FAILED;
    }
    std::lock_guard<std::mutex> guard(m_channelEventsLock);
    ChannelEvents& entry = m_channelEvents[channel];
    // A chunk must carry data and fit the chunk buffer.
    if (size <= kEventHeader) {
        // An interface that is too small is not an error: -1 marks the channel as having none, the
        // result is 0, and SendEvent then returns 0 without sending.
        entry.transmitAddress = -1;
        entry.maxChunk = -1;
        return kNoTransmitAddressRegistered;
    }
    entry.transmitAddress = address;
    // The limit is the smaller of the camera's size and the stack buffer in SendEvent, less the
    // header, so header plus chunk fits both.
    entry.maxChunk = static_cast<int64_t>(std::min<unsigned long>(size, kEventChunkBuffer) - kEventHeader);
    return 0;
}

// Returns a copy so that the lock is not held during a slow remote write or a foreign callback,
// which may itself register on a channel. The index is not checked here; both callers compare it
// with kChannels first.
VNFG_CXP_Device::ChannelEvents VNFG_CXP_Device::ChannelEntry(unsigned channel) const {
    std::lock_guard<std::mutex> guard(m_channelEventsLock);
    return m_channelEvents[channel];
}

// Splits the data into chunks, each with its own header and written to the address the channel
// registered. With a maxChunk of 100, 250 bytes go out as 100, 100 and 50.
VN_RESULT VNFG_CXP_Device::SendEvent(unsigned short eventId, unsigned port, const void* data, unsigned long size) {
    if (port >= kChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Channel %u exceeds the maximum available channels %zu", port,
              static_cast<std::size_t>(kChannels));
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error 0x80000000 (0x%X)", VN_RESULT_FAILED);
        return VN_RESULT_FAILED;
    }
    const ChannelEvents entry = ChannelEntry(port);
    // Having nothing to send, or no interface to send it to, counts as success. The test on
    // maxChunk also keeps the loop below from running forever with empty chunks.
    if (size == 0 || entry.transmitAddress < 0 || entry.maxChunk <= 0 || data == nullptr) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (unsigned long sent = 0; sent < size;) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<unsigned long>(size - sent, entry.maxChunk));
        uint8_t buffer[kEventChunkBuffer] = {};
        // The length is in the upper 16 bits, the id in the low 12, and the swap puts the word in
        // big-endian order: a chunk of 16 bytes with id 5 is 0x00108005, sent as 00 10 80 05.
        // Higher id bits are cut off.
        const uint32_t header = __builtin_bswap32((chunk << 16) | 0x8000u | (eventId & 0xFFFu));
        std::memcpy(buffer, &header, sizeof header);
        std::memcpy(buffer + kEventHeader, bytes + sent, chunk);
        const uint32_t result = _RemotePortWrite(port, static_cast<unsigned long>(entry.transmitAddress), buffer,
                                                 chunk + kEventHeader, true, 0xFFFFFFFF, 0xFFFFFFFF);
        // The rest is not sent once a chunk fails: the camera would get a gap.
        if (result & VN_RESULT_FAILED) return result;
        sent += chunk;
    }
    return 0;
}

// The driver takes a plain function, so the object comes back through the context, which is the
// this pointer given in Init.
int VNFG_CXP_Device::hwCxpCmdHandler(unsigned char type, void* packet, void* context) {
    return static_cast<VNFG_CXP_Device*>(context)->CxpCmdHandler(type, packet);
}

// Sorts packets by type; other types and a null packet are ignored, and the result is 0 in every
// case. The packet comes without a length, so its buffer must hold the full record of its type: 12
// bytes for a heartbeat, 1031 for an event.
int VNFG_CXP_Device::CxpCmdHandler(unsigned char type, void* packet) {
    if (packet == nullptr) return 0;
    if (type == kPacketEvent) EventFireCXP2Event(packet);
    if (type == kPacketHeartbeat) EventFireHeartbeat(packet);
    return 0;
}

// Finds the open camera whose host connection id matches. 0 means none, both as an id and as a
// result, so an unset id can't match a camera that has none yet.
uint32_t VNFG_CXP_Device::CameraOfConnectionId(uint32_t id) const {
    if (id == 0 || m_grabberRecord == nullptr) return 0;
    uint32_t found = 0;
    // Entries with an invalid handle are passed over, as their connection id means nothing. The
    // loop runs to the end, so the last match would win if an id occurred twice.
    for (const FG_CAMERA_INTERNAL_INFO& camera : m_grabberRecord->cameras)
        if (camera.cameraHandle != INVALID_CAMERA_HANDLE && camera.hostConnectionId == id) found = camera.cameraHandle;
    return found;
}

void VNFG_CXP_Device::EventFireHeartbeat(const void* packet) {
    HeartbeatPacket heartbeat;
    std::memcpy(&heartbeat, packet, sizeof heartbeat);
    // The limit applies to all cameras of the device together. With a period of 1000, heartbeats
    // at 5000, 5400 and 6100 microseconds lead to two events: the second comes only 400 after the
    // first and is dropped.
    if (m_minHeartbeatPeriod > 0) {
        const int64_t now = NowMicroseconds();
        int64_t last = m_lastHeartbeatTime.load();
        if (last != 0 && now - last < m_minHeartbeatPeriod) return;
        // Of two heartbeats that pass the period at once, one is forwarded.
        if (!m_lastHeartbeatTime.compare_exchange_strong(last, now)) return;
    }
    const uint32_t camera = CameraOfConnectionId(heartbeat.masterHostConnectionId);
    if (camera == 0) {
        if (MissMayBeLogged(s_heartbeatMiss))
            VNLOG(Poco::Message::PRIO_ERROR,
                  "masterHostConnectionID 0x%X wasn't found in the set of open cameras, cameraTime: %lu",
                  heartbeat.masterHostConnectionId, static_cast<unsigned long>(heartbeat.cameraTime));
        // The id may belong to a camera that is not open here, so the packet is dropped and no
        // event is fired.
        return;
    }
    _VNDEVICE_EVENT event{};
    const HeartbeatEvent record{VNDEVICE_EVENT_CXP2_HEARTBEAT, camera, heartbeat.masterHostConnectionId,
                                heartbeat.cameraTime};
    // The record covers only the start of the event; the rest stays zero from the initialisation.
    std::memcpy(&event, &record, sizeof record);
    EventFire(event);
}

// Delivers a camera event twice: whole, as a device event, and then, with its header decoded, to
// the callback of the camera's channel. The checks after EventFire hold back only the second
// delivery.
void VNFG_CXP_Device::EventFireCXP2Event(const void* packet) {
    CameraEvent record;
    // Copied straight into its place in the outgoing record, so only the event id and the camera
    // handle remain to be filled in.
    std::memcpy(&record.packet, packet, sizeof record.packet);
    const uint32_t camera = CameraOfConnectionId(record.packet.masterHostConnectionId);
    if (camera == 0) {
        if (MissMayBeLogged(s_eventMiss))
            VNLOG(Poco::Message::PRIO_ERROR,
                  "masterHostConnectionID 0x%X wasn't found in the set of open cameras (tag: 0x%0X",
                  record.packet.masterHostConnectionId, record.packet.tag);
        return;
    }
    record.eventId = VNDEVICE_EVENT_CXP2_EVENT;
    record.cameraHandle = camera;
    _VNDEVICE_EVENT event{};
    std::memcpy(&event, &record, sizeof record);
    // Receivers of this event get the message as the camera sent it, still big-endian and with its
    // length not yet checked.
    EventFire(event);

    const DecodedCameraHandle decoded = DecodeCameraHandle(camera);
    // Must come before the lookup below: GRABBER_ITSELF is no index into the cameras, and the
    // record may be null.
    if (decoded.record == nullptr || decoded.cameraIndex == GRABBER_ITSELF) {
        VNLOG(Poco::Message::PRIO_ERROR, "Camera 0x%X invalid", camera);
        return;
    }
    // Callbacks are registered per channel, so the camera's master link picks the one to call. A
    // link beyond the table ends the delivery here.
    const uint32_t link = decoded.record->cameras[decoded.cameraIndex].info.masterLink;
    if (link >= kChannels) return;
    const ChannelEvents entry = ChannelEntry(link);
    if (entry.callback == nullptr) return;
    uint8_t message[sizeof record.packet.message];
    std::memcpy(message, record.packet.message, sizeof message);
    // The message's own length comes from the camera: it is handed on only as
    // far as the received record holds it.
    const uint32_t received = std::min<uint32_t>(uint32_t{record.packet.words} * 4, sizeof message);
    // The byte count is words times 4, cut to the array: 300 words claim 1200 bytes and count as
    // 1024. This test also keeps the unsigned subtraction below from wrapping to a huge length.
    if (received < kEventHeader) {
        VNLOG(Poco::Message::PRIO_ERROR, "Event of camera 0x%X carries %u bytes, less than its message header", camera,
              received);
        return;
    }
    uint32_t word0;
    std::memcpy(&word0, message, sizeof word0);
    word0 = __builtin_bswap32(word0);
    const uint32_t announced = word0 >> 16;
    // The shorter of the two lengths counts. If 40 bytes are announced and 32 follow the header,
    // 32 are handed on and the difference is logged; if 20 are announced, the surplus, such as
    // padding, is left out.
    const uint32_t length = std::min(announced, received - kEventHeader);
    if (length < announced)
        VNLOG(Poco::Message::PRIO_ERROR, "Event of camera 0x%X announces %u bytes and carries %u", camera, announced,
              length);
    // The low 12 bits are the id, the counterpart of the header in SendEvent: 0x8005 gives 5. The
    // call runs on the thread that brought the packet and without the lock. The data lies on this
    // stack frame, so the callback must copy what it wants to keep.
    entry.callback(link, static_cast<uint16_t>(word0 & 0xFFF), message + kEventHeader, length, entry.context);
}
