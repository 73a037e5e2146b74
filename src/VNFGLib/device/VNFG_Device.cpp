/*
 * Holds what grabber devices have in common and gives the protocol-specific methods neutral
 * defaults that return 0, false, null or a failure code until a derived device overrides them.
 * Init has to succeed first: it binds the grabber's record, the hardware handle and the board
 * information on which the camera scan, the monitor thread and the scripted reflectors rely.
 * CameraScan then copies the descriptors queued in m_cameraDescriptors into that record. Device
 * events take a separate path, from EventFire to the callbacks in a map that m_eventCallbacksMutex
 * guards.
 */
#include "device/VNFG_Device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "HardwareSystemModule.h"
#include "VNBoostNamedMutex.h"
#include "VNFGLibGrabber.h"
#include "VNHWBoardInfo.h"
#include "VNHWService.h"
#include "VNIPCEndpoint.h"
#include "VNServiceClientMessenger.h"
#include "VNSettings.h"
#include "cameras/CameraRegistration.h"
#include "core/FGLibLogger.h"
#include "core/LibraryInit.h"
#include "core/Plugin.h"
#include "core/StatusCodes.h"
#include "grabber/MonitorThread.h"
#include "ports/DeviceLogicalRegsFG.h"
#include "parameters/ParameterExtensions.h"
#include "parameters/VN_NodeContext.h"
#include "ports/VN_GenApi_Transport.h"
#include "records/FG_CAMERA_INTERNAL_INFO.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "sequences/ScriptedAddressReflector.h"
#include "sequences/ScriptedReflectorLock.h"
#include "sequences/SequenceLoader.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

namespace {

// Stands in the board information from construction until Init asks the hardware layer.
constexpr uint32_t kUnknownBoardKind = 0xFFFF;
// Default of the two reset time-out overrides, meaning that the record's own value stays. It can
// therefore not be used as a time-out itself.
constexpr uint32_t kKeepSetting = 0xFFFFFFFF;
// Size of the logical register space a grabber device keeps.
constexpr unsigned long kLogicalRegsSize = 0x110000;
constexpr uint32_t kCamerasPerGrabber = 16;
// The first link record of the cameras a device provides itself.
constexpr uint32_t kFirstVirtualLink = 8;

// Copies at most the text field's size less its terminator.
template <std::size_t N>
void DeviceCopyText(char (&field)[N], const std::string& text) {
    // A 10-character text in an 8-byte field keeps its first 7 characters. The cut is made by
    // bytes, and whatever followed the terminator stays in the field.
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// The statistic counters read before a camera stops, in print order.
const char* const kStatisticNames[] = {"DropFrameCounter",     "CRCErrorCounter",     "RXPacketCounter",
                                       "DropPacketCounter",    "RXFrameCounter",      "OutOfOrderPackets",
                                       "OverflowCounter",      "DropStreamIdCounter", "FEC_RXPackets",
                                       "FEC_CorrectedPackets", "FEC_CorruptedPackets"};

// The value starts as the default, so a lookup that leaves it untouched still gives a defined
// result. The outcome of Get is not passed on: callers cannot tell a missing setting from one that
// equals the default.
template <class T>
T ReadSetting(VNSettings::FeatureType type, const char* key, T defaultValue, const char* description = nullptr) {
    T value = defaultValue;
    VNSettings::Get<T>(VNSettings::SCOPE_GLOBAL, type, key, value, defaultValue, true, description);
    return value;
}

}  // namespace

// The statistics and log-level settings are read once here, so changing them later has no effect
// on these members of an existing device. The handle stays invalid until Init.
VNFG_Device::VNFG_Device()
    : m_boundSequences(std::make_shared<Json::Value>()),
      m_monitoringLock(VN_FlexMutex::Std, nullptr),
      m_hwHandle(INVALID_VNHWHANDLE) {
    m_hwInfo.deviceClassification = kUnknownBoardKind;
    m_hwInfo.communicationProtocol = kUnknownBoardKind;
    m_printStatistics = ReadSetting<uint32_t>(VNSettings::FT_CONF, "VNFG_Device.PrintStatistics", 0) != 0;
    m_resetStatistics = ReadSetting<uint32_t>(VNSettings::FT_CONF, "VNFG_Device.ResetStatistics", 0) != 0;
    m_preStopStatisticsLogLevel =
        ReadSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFG_Device.PreStopStatisticsLogLevel", 0,
                              "Loglevel of statistic messages printed BEFORE CameraStop performed");
    m_remotePortStatisticsEnable =
        ReadSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFG_Device.RemotePortStatisticsEnable", 0) != 0;
    m_remotePortReadLogLevel = ReadSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFG_Device.RemotePortReadLogLevel", 7);
    m_remotePortWriteLogLevel = ReadSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFG_Device.RemotePortWriteLogLevel", 7);
    for (const char* name : kStatisticNames) m_statistics.push_back({name, INT64_MAX});
}

VNFG_Device::~VNFG_Device() { VNLOG(Poco::Message::PRIO_DEBUG, "."); }

// Creates the messenger on first use; the mutex makes sure that two threads do not create two. It
// covers the creation only, not what callers do with the returned reference.
VNServiceClientMessenger& VNFG_Device::TrayMessenger() {
    std::lock_guard<std::mutex> guard(m_trayMutex);
    if (!m_trayMessenger) m_trayMessenger.reset(new VNServiceClientMessenger(VNIPC::TrayEndpointName().c_str()));
    return *m_trayMessenger;
}

// Fails with 1 before any member is changed when the index has no record. Methods that may run
// without a bound record, such as CameraScan and create_monitor_function, test m_grabberRecord for
// null.
uint32_t VNFG_Device::Init(int index, VNHWHANDLE hwHandle, uint64_t capabilities) {
    // Open creates the grabber's record before the device; the stand-in
    // record of unknown indexes is never written.
    if (index < 0 || index >= static_cast<int>(VN_MAX_GRABBERS) || !FG_HANDLE_PTRS[index]) {
        VNLOG(Poco::Message::PRIO_ERROR, "No grabber record at index %d", index);
        return 1;
    }
    m_capabilities = capabilities;
    m_grabberIndex = index;
    m_grabberRecord = &FG_HANDLES[static_cast<unsigned long>(index)];
    m_hwHandle = hwHandle;
    VNHW_GetInfo(hwHandle, &m_hwInfo);
    m_deviceInfo = VN_DEVICE_INFO{};
    // Has to follow the clearing of the struct and precede the call that fills it. The bus, slot
    // and function obtained here later name the scripted reflectors' lock.
    m_deviceInfo.version = 2;
    VN_DeviceInfo(index, &m_deviceInfo);

    FG_HANDLE_INFO& record = *m_grabberRecord;
    // An override replaces the record's time-out only when it is set. A setting of 0 is a real
    // value and is written, which is why the marker for "not set" is not 0.
    const uint32_t preReset =
        ReadSetting<uint32_t>(VNSettings::FT_CONF, "VNFGLib.PreCameraResetIPRegsTimeout-Overwrite", kKeepSetting);
    if (preReset != kKeepSetting) record.PreCameraResetIPRegsTimeout = preReset;
    const uint32_t postReset =
        ReadSetting<uint32_t>(VNSettings::FT_CONF, "VNFGLib.PostCameraResetTimeout-Overwrite", kKeepSetting);
    if (postReset != kKeepSetting) record.PostCameraResetTimeout = postReset;
    VNLOG(Poco::Message::PRIO_INFORMATION, "PreCameraResetIPRegsTimeout will be set to %u",
          record.PreCameraResetIPRegsTimeout);
    VNLOG(Poco::Message::PRIO_INFORMATION, "PostCameraResetTimeout will be set to %u", record.PostCameraResetTimeout);

    record.outputStatistics = ReadSetting<uint32_t>(VNSettings::FT_CONF, "OutputStatistics", 0) != 0;
    VNLOG(Poco::Message::PRIO_INFORMATION, "OutputStatistics: %d", record.outputStatistics ? 1 : 0);
    record.logDecoderStatistics = ReadSetting<uint32_t>(VNSettings::FT_CONF, "VNFGLib.LogDecoderStatistics", 0) != 0;
    // On by default, and only the value 1 keeps it on; the flags above count any non-zero value as
    // on.
    record.cameraSyncLossCheck = ReadSetting<uint32_t>(VNSettings::FT_CONF, "VNFGLib.CameraSyncLossCheck", 1) == 1;

    // Starts as false so that the board counts as unshared if the call leaves the flag alone.
    bool shared = false;
    VNHW_IsInterProcessSharingSupported(hwHandle, &shared);
    m_sharedBoard = shared;
    m_logicalRegs = std::make_shared<DeviceLogicalRegsFG>(MakeGrabberHandle(static_cast<uint32_t>(index)), record,
                                                          kLogicalRegsSize);
    return 0;
}

// The caller gives the reflector away: without a transport it is deleted here, so the pointer must
// not be used after the call.
void VNFG_Device::InstallAddressReflector(long address, AbstractAddressReflector* reflector) {
    if (m_registersTransport)
        m_registersTransport->InstallAddressReflector(address, reflector);
    else
        delete reflector;
}

// Builds one reflector from its JSON description, checks its address, adds the read and write
// steps and only then installs it, so the transport is not handed one without its sequences. A
// wrong address or a failed installation returns VN_RESULT_VNFGLibXml_INVALID_CONFIG, and the
// smart pointers release the reflector.
VN_RESULT VNFG_Device::InstallScriptedReflector(const Json::Value& description, VN_NodeContext& context) {
    // All scripted reflectors of this device share one lock, created with the first of them. The
    // mutex kind is read at that moment, so later changes to the setting do not reach this device.
    if (!m_scriptedReflectorLock) {
        const uint32_t kind =
            ReadSetting<uint32_t>(VNSettings::FT_CONF, "Serialize.ScriptedAddressReflector.ReadWriteMutex", 6,
                                  "0 - Dummy, 1 - Fast, 3 - Std, 4 - Spin, 5 - Platform, 6 - BoostNamed, 7 - VNIpc");
        ReadSetting<uint32_t>(VNSettings::FT_CONF, "Serialize.ScriptedAddressReflector.ResetReadWriteMutexes", 0,
                              "if not 0, all ScriptedAddressReflector's mutexes left from previous processes will be "
                              "cleaned up before initialization");
        // The name is built from the board's location, for example Bus3_Slot0_Func0, rather than
        // from the grabber index. Processes that open the same board thus arrive at the same name,
        // while boards at other locations get their own.
        char location[64];
        std::snprintf(location, sizeof location, "Bus%d_Slot%d_Func%d", static_cast<int>(m_deviceInfo.bus),
                      static_cast<int>(m_deviceInfo.slot), static_cast<int>(m_deviceInfo.function));
        m_scriptedReflectorLock.reset(
            new ScriptedReflectorLock(kind, std::string("VORN_") + location + "_ScriptedReflectors"));
    }
    const unsigned int handle = MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex));
    // The reflector receives plain pointers to the transport and the lock, which remain the
    // device's. The transport may still be null here; the installation below turns that into an
    // error.
    std::unique_ptr<ScriptedAddressReflector> reflector(new ScriptedAddressReflector(
        handle, m_registersTransport.get(), context, m_scriptedReflectorLock.get()));
    const Json::Value& hwAddress = description["hw_address"];
    // Text is read as hexadecimal with or without a prefix: "0x1F0" and "1F0" both give 496. A
    // JSON integer is taken as it is, and a value of another type, or text that does not start
    // with a hexadecimal number, gives 0.
    const int64_t address =
        hwAddress.isString() ? static_cast<int64_t>(std::strtoull(hwAddress.asCString(), nullptr, 16))
                             : (hwAddress.isInt64() ? hwAddress.asInt64() : 0);
    // INT64_MAX means that the context carries no verified address, and the comparison is skipped.
    if (context.verifiedAddress != INT64_MAX && context.verifiedAddress != address) {
        VNLOG(Poco::Message::PRIO_ERROR, "\"%s\": \"hw_address\" 0x%lX is not equal to the verified address 0x%lX",
              context.name.c_str(), static_cast<unsigned long>(address),
              static_cast<unsigned long>(context.verifiedAddress));
        VNFG_LOG_EXIT_ERROR("VN_RESULT_VNFGLibXml_INVALID_CONFIG", VN_RESULT_VNFGLibXml_INVALID_CONFIG);
        return VN_RESULT_VNFGLibXml_INVALID_CONFIG;
    }
    reflector->AddReadSequenceStep(description["ReadSequence"]);
    reflector->AddWriteSequenceStep(description["WriteSequence"]);
    // Ownership leaves the unique_ptr only in the branch with a transport. Without one the
    // reflector is still held here and is freed on return.
    const FGSTATUS installed =
        m_registersTransport
            ? m_registersTransport->InstallAddressReflector(static_cast<long>(address),
                                                            std::shared_ptr<AbstractAddressReflector>(reflector.release()))
            : FGSTATUS_UNKNOWN_HANDLE;
    if (installed != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("VN_RESULT_VNFGLibXml_INVALID_CONFIG", VN_RESULT_VNFGLibXml_INVALID_CONFIG);
        return VN_RESULT_VNFGLibXml_INVALID_CONFIG;
    }
    return VN_RESULT_VNFGLibXml_OK;
}

uint32_t VNFG_Device::InitStreamController() { return 0; }
uint32_t VNFG_Device::InitCommandController() { return 0; }
uint32_t VNFG_Device::getFiberDeviceCapabilities() { return 0; }
FGSTATUS VNFG_Device::set_xml_hardware_info() { return FGSTATUS_OK; }
FGSTATUS VNFG_Device::create_monitor_function() {
    if (m_grabberRecord == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    // The leading :: selects the free function; the plain name would find this member first. The
    // thread it creates belongs to the monitorThread entry of the grabber's record.
    return ::create_monitor_function(MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex)),
                                     m_grabberRecord->monitorThread);
}

// Assigns a new value to the JSON object instead of replacing the shared pointer, so other holders
// of the pointer see the update. A descriptor that is missing, is not an object or has no
// "Sequences" leaves a null value, and no sequence is initialised.
void VNFG_Device::InitializeBoundSequences() {
    VNLOG_SCOPE(scope);
    const Json::Value* descriptor = m_hwInfo.descriptor.get();
    *m_boundSequences =
        descriptor != nullptr && descriptor->isObject() ? descriptor->get("Sequences", Json::Value()) : Json::Value();
    if (!m_boundSequences->isNull())
        ::InitializeBoundSequences(static_cast<uint8_t>(m_grabberIndex), 255, *m_boundSequences);
}

// Drops the event callbacks and nothing else: the record pointer, hardware handle and registers
// transport stay as they are.
uint32_t VNFG_Device::Close() {
    std::lock_guard<std::mutex> guard(m_eventCallbacksMutex);
    m_eventCallbacks.clear();
    return 0;
}

bool VNFG_Device::IsLinkSynchronized(unsigned /*link*/) { return false; }

// Checks the set bits from the lowest upwards and stops at the first link that is not
// synchronised. With mask 0x6, link 1 synchronised and link 2 not, failedLink becomes 2. An empty
// mask gives false without setting failedLink, so callers should not read it in that case.
bool VNFG_Device::IsLinkSynchronizedMask(unsigned mask, unsigned long& failedLink) {
    if (mask == 0) return false;
    for (unsigned link = 0; link < 32; ++link) {
        if ((mask & (1u << link)) == 0) continue;
        if (!IsLinkSynchronized(link)) {
            failedLink = link;
            return false;
        }
    }
    return true;
}

// One DMA channel that is not virtual and carries data from the board to the host is enough for a
// true result. During a bandwidth test the answer is false whatever the channels are.
bool VNFG_Device::ExpectsRemoteCameras() {
    if (m_bandwidthTestInProgress != 0) return false;
    for (const StreamHardwareChannel& channel : m_hwInfo.dmaChannels)
        if (channel.direction == StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST && channel.isVirtual == 0)
            return true;
    return false;
}

// Appends to the cameras already found: count is both the next free index on entry and the new
// total on return. If it enters as 2 and two descriptors qualify, they take camera indexes 2 and 3
// but link records 8 and 9, since the link number depends on the cameras added by this call. A
// handles array, if given, must have room up to the final count.
uint32_t VNFG_Device::CameraScan(unsigned* handles, int& count) {
    if (m_grabberRecord == nullptr) return 0;
    FG_HANDLE_INFO& record = *m_grabberRecord;
    const bool bandwidthTest = m_bandwidthTestInProgress != 0;
    uint32_t added = 0;
    for (const CameraDescriptor& descriptor : m_cameraDescriptors) {
        // A normal scan takes built-in descriptors only. A bandwidth test accepts any descriptor,
        // but the break at the end of the loop stops after the first one.
        if (!descriptor.builtIn && !bandwidthTest) continue;
        const uint32_t index = static_cast<uint32_t>(count);
        const uint32_t link = kFirstVirtualLink + added;
        // Descriptors beyond the camera or link records are left out, and the scan still returns
        // 0; count tells how many cameras there are.
        if (index >= VN_MAX_CAMERAS || link >= FG_LINK_RECORDS) break;
        FG_CAMERA_INTERNAL_INFO& camera = record.cameras[index];
        camera.info.virtualCamera = 1;
        camera.info.outputCamera = descriptor.kind == CameraDescriptor::kOutputCamera ? 1 : 0;
        DeviceCopyText(camera.info.deviceModelName, descriptor.modelName);
        DeviceCopyText(camera.info.deviceVendorName, descriptor.vendorName);
        DeviceCopyText(camera.info.deviceID, descriptor.serialNumber);
        DeviceCopyText(camera.info.deviceUserID, descriptor.userId);
        LINK_INFO& linkInfo = record.links[link];
        // This mask is the bit of the link record itself, whereas connections[0] below is the bit
        // of the link the descriptor asks for. The two need not agree: a descriptor for link 9
        // that comes first gets record 8, hence 0x100 here and 0x200 there.
        linkInfo.linkMask = 1u << link;
        linkInfo.state = LINK_STATE_MASTER;
        linkInfo.linkConfig = 0x10000;
        linkInfo.connections[0] = 1u << descriptor.link;
        // The descriptor's own file takes precedence over the device-wide name. If both are empty,
        // the path already in the camera record is kept.
        const std::string file = descriptor.xmlFile.empty() ? CameraXMLFileName() : descriptor.xmlFile;
        if (!file.empty()) camera.xmlPath = VNFGLib_LibraryFolder() + "/" + file;
        camera.initialParameters = descriptor.initialParameters;
        camera.boundSequences = descriptor.boundSequences;
        CallfnVNFGCAMERA_INFO2_Update(&camera.info);
        camera.info.masterLink = static_cast<uint8_t>(link);
        camera.cameraHandle = MakeCameraHandle(static_cast<uint32_t>(m_grabberIndex), index);
        if (handles != nullptr) handles[index] = camera.cameraHandle;
        camera.connectionLost = 0;
        ++count;
        ++added;
        if (bandwidthTest) break;
    }
    return 0;
}

uint32_t VNFG_Device::GetInfo(_fg_info* info) {
    if (info != nullptr) info->maxCameras = kCamerasPerGrabber;
    return 0;
}

uint32_t VNFG_Device::SetGenICamDefaultValues(unsigned /*cameraHandle*/) { return 0; }
// Matches the three detection methods below, which fail in this class. A derived device that
// returns true here has to override them as well.
bool VNFG_Device::ImplementsCameraConnectionsMonitoring() { return false; }
VN_RESULT VNFG_Device::StartCameraConnectionsDetection(const std::bitset<8>& /*links*/) { return VN_RESULT_FAILED; }
VN_RESULT VNFG_Device::WaitCameraConnectionsDetection(unsigned /*milliseconds*/) { return VN_RESULT_FAILED; }
VN_RESULT VNFG_Device::StopCameraConnectionsDetection() { return VN_RESULT_FAILED; }
uint32_t VNFG_Device::StartTessaroCameraMonitoring(unsigned /*cameraHandle*/) { return 0; }
uint32_t VNFG_Device::StopTessaroCameraMonitoring(unsigned /*cameraHandle*/) { return 0; }
// Null means that the device keeps no connection list, so callers have to test the pointer before
// using it.
const std::vector<CXP_CONNECTION_INFO>* VNFG_Device::GetCXPConnectionsInfo() const { return nullptr; }

// The function pointer is the key: registering the same function again keeps one entry and
// replaces its context. Clearing the flag lets EventFire warn anew should the registry become
// empty later.
void VNFG_Device::EventCallBackRegister(VNDeviceEventCallBack callback, void* context) {
    {
        std::lock_guard<std::mutex> guard(m_eventCallbacksMutex);
        m_eventCallbacks[callback] = context;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "VNDeviceEventCallBack %p registered with userContext %p",
          reinterpret_cast<void*>(callback), context);
    m_emptyRegistryWarned = false;
}

// An EventFire already under way works on its own copy and may still call the callback after this
// returns, so the context has to stay valid until then. Unregistering an unknown callback changes
// nothing in the map.
void VNFG_Device::EventCallBackUnregister(VNDeviceEventCallBack callback) {
    {
        std::lock_guard<std::mutex> guard(m_eventCallbacksMutex);
        m_eventCallbacks.erase(callback);
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "VNDeviceEventCallBack %p unregistered", reinterpret_cast<void*>(callback));
    m_emptyRegistryWarned = false;
}

// Copies the map under the lock and calls the callbacks without it. A callback may therefore
// register or unregister from within the call; with the lock held it would block on the
// non-recursive mutex. Such changes take effect from the next event on.
void VNFG_Device::EventFire(_VNDEVICE_EVENT& event) {
    std::map<VNDeviceEventCallBack, void*> callbacks;
    {
        std::lock_guard<std::mutex> guard(m_eventCallbacksMutex);
        callbacks = m_eventCallbacks;
    }
    if (callbacks.empty()) {
        // The exchange lets just one caller see false, so even with several threads firing there
        // is one warning until a callback is registered or unregistered.
        if (!m_emptyRegistryWarned.exchange(true))
            VNLOG(Poco::Message::PRIO_WARNING,
                  "deviceEventCallbackListenners is empty, NOT firing deviceEventCallbackFunc");
        return;
    }
    // The map orders the callbacks by their address.
    for (const auto& entry : callbacks) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Firing deviceEventCallbackFunc with eventId %d",
              static_cast<int>(event.eventId));
        // Each callback has its own handler, so one that throws is logged and the remaining ones
        // still run; nothing they throw reaches the code that fired the event. They all get a
        // pointer to the same event, and a change made by one is seen by the next.
        try {
            entry.first(entry.second, &event);
        } catch (const std::exception& e) {
            VNLOG(Poco::Message::PRIO_ERROR, "deviceEventCallbackFunc %p threw: %s",
                  reinterpret_cast<void*>(entry.first), e.what());
        } catch (...) {
            VNLOG(Poco::Message::PRIO_ERROR, "deviceEventCallbackFunc %p threw", reinterpret_cast<void*>(entry.first));
        }
    }
}

std::shared_ptr<VN_GenApi_Transport_Abstract> VNFG_Device::CreateRegistersTransport(
    unsigned handle, FG_GENIAPI_TRANSPORT_CAPABILITIES* capabilities) {
    return std::make_shared<VN_GenApi_Transport>(handle, capabilities);
}

VN_RESULT VNFG_Device::GetXML(unsigned /*cameraHandle*/, char** /*data*/, unsigned long* /*size*/,
                              unsigned char* /*zipped*/) {
    return VN_RESULT_FAILED;
}

uint32_t VNFG_Device::LoadCameraXMLToHardware(unsigned /*cameraHandle*/, const std::string& /*xml*/) { return 0; }
FGSTATUS VNFG_Device::RegisterWrite(void* /*buffer*/, long /*address*/, long /*size*/) {
    return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
}
FGSTATUS VNFG_Device::RegisterRead(const void* /*buffer*/, long /*address*/, long /*size*/) {
    return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
}

uint32_t VNFG_Device::PrintStatistics(unsigned channel) {
    PrintRemotePortStatistics(channel);
    return 0;
}

VN_RESULT VNFG_Device::SendEvent(unsigned short /*eventId*/, unsigned /*port*/, const void* /*data*/,
                                 unsigned long /*size*/) {
    return VN_RESULT_NOT_IMPLEMENTED;
}

// Reports success without storing the callback, as the transmit registration below does with its
// address. A device that handles camera events has to override both.
uint32_t VNFG_Device::RegisterEventCallback(unsigned /*channel*/, EventCallback /*callback*/, void* /*context*/) {
    return 0;
}
uint32_t VNFG_Device::RegisterEventTxInterafce(unsigned /*channel*/, long /*address*/, unsigned long /*size*/) {
    return 0;
}
uint32_t VNFG_Device::MonitorPoCXP(bool /*activate*/) { return 0; }
bool VNFG_Device::should_pocxp_control() const { return false; }

void VNFG_Device::DeviceApplyKenelLogLevels() { VNLOG(Poco::Message::PRIO_DEBUG, "."); }
uint32_t VNFG_Device::GetMaxAvailableStreams() const { return m_maxAvailableStreams; }
void VNFG_Device::SerialPortIPCEnable(bool /*enable*/) {}

uint32_t VNFG_Device::_RemotePortWrite(unsigned /*channel*/, unsigned long /*address*/, const void* /*data*/,
                                       unsigned long /*size*/, bool /*checkStatus*/, unsigned long /*burstSize*/,
                                       unsigned /*timeout*/) {
    return 0;
}
// Returns 0 without a transfer, so the caller's buffer keeps its former content; reaching a camera
// takes a derived device's override.
uint32_t VNFG_Device::_RemotePortRead(unsigned /*channel*/, unsigned long /*address*/, void* /*data*/,
                                      unsigned long /*size*/, bool /*checkStatus*/, unsigned long /*burstSize*/,
                                      unsigned /*timeout*/) {
    return 0;
}

// Needs the system module that Init's hardware query provides; before that, or on a board without
// one, the result is an empty string.
std::string VNFG_Device::DeviceXMLFileName() const {
    if (!m_hwInfo.systemModule) {
        VNLOG(Poco::Message::PRIO_ERROR, "No valid hardware system module");
        return std::string();
    }
    return m_hwInfo.systemModule->DeviceXMLFileName();
}

// The empty name outside a bandwidth test makes CameraScan keep the camera record's path unless
// the descriptor names a file.
std::string VNFG_Device::CameraXMLFileName() const {
    return m_bandwidthTestInProgress != 0 ? "Generic_Virtual_Camera.xml" : std::string();
}

std::string VNFG_Device::XMLFilePath_SettingsKey() const { return "DeviceXMLFullPathName"; }
uint32_t VNFG_Device::completeDeviceReset() { return 0; }

// Only a mutex of the BoostNamed kind has a system-wide name to remove here. The logged "no" thus
// stands both for a removal that was not tried and for one that failed.
void VNFG_Device::Reset() {
    const bool named = m_deviceMutex && m_deviceMutexKind == VN_FlexMutex::BoostNamed;
    const bool removed = named && VN_BoostNamedMutex::remove(m_deviceMutexName.c_str());
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s cleaned: %s", m_deviceMutexName.c_str(), removed ? "yes" : "no");
}
