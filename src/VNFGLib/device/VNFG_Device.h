#pragma once

// The object behind every open grabber: one per grabber record, created by
// open for the board's kind and destroyed with the record. It holds the
// grabber's copy of the hardware information, its register transport, its
// device-event callback registry, statistics switches and buffers, and its
// locks; its virtual operations are the device-specific half of the grabber
// calls. The device kinds (CoaXPress, Camera Link HS, 10GigE, the
// camera-simulator board, demo grabbers, a customer device) derive from it.
//
// Overrides. Where a caller must know whether a device kind replaces an
// operation (it then calls the kind's operation and never the base's), the
// kind declares the operations it replaces in OverriddenSlots():
//
//     class MyDevice : public VNFG_Device {
//         uint64_t OverriddenSlots() const override { return SlotBit(Slot_InitCommandController); }
//         uint32_t InitCommandController() override { ... }
//     };
//     if (device.Overrides(VNFG_Device::Slot_InitCommandController)) device.InitCommandController();

#include <json/json.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CXPConnectionInfo.h"
#include "device/CameraDescriptor.h"
#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VNFlexMutex.h"
#include "VNHWDeviceInfo.h"
#include "VNHWHandle.h"
#include "VNHWInfo.h"
#include "VNResult.h"

struct FG_HANDLE_INFO;
struct FG_CAMERA_INTERNAL_INFO;
class AbstractAddressReflector;
class DeviceLogicalRegsFG;
class MonitorSystemStateRoutineContext;
class VNServiceClientMessenger;
class VN_GenApi_Transport_Abstract;
struct FG_GENIAPI_TRANSPORT_CAPABILITIES;
class VN_NodeContext;
class ScriptedReflectorLock;

class VNFG_API VNFG_Device {
public:
    // The virtual operations, numbered in the order of the class's table.
    enum Slot : uint32_t {
        Slot_Destructor = 0,
        Slot_DeletingDestructor = 1,
        Slot_Init = 2,
        Slot_InstallAddressReflector = 3,
        Slot_InstallScriptedReflector = 4,
        Slot_InitStreamController = 5,
        Slot_InitCommandController = 6,
        Slot_getFiberDeviceCapabilities = 7,
        Slot_set_xml_hardware_info = 8,
        Slot_create_monitor_function = 9,
        Slot_GetDeviceXML = 10,
        Slot_Close = 11,
        Slot_IsLinkSynchronized = 12,
        Slot_IsLinkSynchronizedMask = 13,
        Slot_CameraAccessEnabled = 14,
        Slot_FirmwareStatus = 15,
        Slot_SoftwareStatus = 16,
        Slot_DeviceStatusRecord = 17,
        Slot_DeviceStatusText = 18,
        Slot_DeviceStatusString = 19,
        Slot_ExpectsRemoteCameras = 20,
        Slot_CameraScan = 21,
        Slot_GetInfo = 22,
        Slot_SetGenICamDefaultValues = 23,
        Slot_ImplementsCameraConnectionsMonitoring = 24,
        Slot_StartCameraConnectionsDetection = 25,
        Slot_WaitCameraConnectionsDetection = 26,
        Slot_StopCameraConnectionsDetection = 27,
        Slot_StartTessaroCameraMonitoring = 28,
        Slot_StopTessaroCameraMonitoring = 29,
        Slot_GetCXPConnectionsInfo = 30,
        Slot_EventCallBackRegister = 31,
        Slot_EventCallBackUnregister = 32,
        Slot_EventFire = 33,
        Slot_CreateRegistersTransport = 34,
        Slot_GetXML = 35,
        Slot_LoadCameraXMLToHardware = 36,
        Slot_RegisterWrite = 37,
        Slot_RegisterRead = 38,
        Slot_ResetStatistics = 39,
        Slot_CollectPreStopStatistics = 40,
        Slot_PrintPreStopStatistics = 41,
        Slot_PrintStatistics = 42,
        Slot_PrintRemotePortStatistics = 43,
        Slot_SendEvent = 44,
        Slot_RegisterEventCallback = 45,
        Slot_RegisterEventTxInterafce = 46,
        Slot_MonitoringStep = 47,
        Slot_MonitorPoCXP = 48,
        Slot_should_pocxp_control = 49,
        Slot_BandwidthTestPerform = 50,
        Slot_BandwidthTestFinished = 51,
        Slot_BandwidthTestAbort = 52,
        Slot_DeviceUserIDWrite = 53,
        Slot_DeviceApplyKenelLogLevels = 54,
        Slot_GetMaxAvailableStreams = 55,
        Slot_SerialPortIPCEnable = 56,
        Slot_VeryBigStepToBeRedesigned = 57,
        Slot__RemotePortWrite = 58,
        Slot__RemotePortRead = 59,
        Slot_DeviceXMLFileName = 60,
        Slot_CameraXMLFileName = 61,
        Slot_XMLFilePath_SettingsKey = 62,
        Slot_completeDeviceReset = 63,
    };
    static constexpr uint64_t SlotBit(Slot slot) { return uint64_t{1} << slot; }

    // A named counter read from the grabber just before a camera stops;
    // INT64_MAX: not read.
    struct StatisticEntry {
        std::string name;
        int64_t value;
    };

    // Queues of remote-port transfer durations (microseconds), one per
    // channel.
    static constexpr uint32_t kRemotePortChannels = 16;
    typedef std::array<std::deque<uint64_t>, kRemotePortChannels> DurationQueues;

    // Callback of the hardware layer's camera event channel.
    typedef int (*EventCallback)(uint32_t cameraHandle, uint16_t eventId, void* data, uint32_t size, void* context);

    VNFG_Device();
    virtual ~VNFG_Device();
    VNFG_Device(const VNFG_Device&) = delete;
    VNFG_Device& operator=(const VNFG_Device&) = delete;

    // The operations this device kind replaces (SlotBit of each); the base
    // replaces none.
    virtual uint64_t OverriddenSlots() const { return 0; }
    bool Overrides(Slot slot) const { return (OverriddenSlots() & SlotBit(slot)) != 0; }

    // Slot 2. Binds the device to grabber `index` and board `hwHandle`: the
    // hardware information, the device description, the record's camera-reset
    // timings and statistics flags, the sharing mode. 0 on success; any other
    // value makes open fail.
    virtual uint32_t Init(int index, VNHWHANDLE hwHandle, uint64_t capabilities);
    // Slot 3. Takes ownership of the reflector. The base installs it on the
    // grabber's register port, which keeps it (consulted on writes) and
    // destroys it with itself; without a port it is destroyed at once.
    virtual void InstallAddressReflector(long address, AbstractAddressReflector* reflector);
    // Slot 4. Installs a scripted reflector described by a parameter
    // extension on the grabber port; a VN_RESULT.
    virtual VN_RESULT InstallScriptedReflector(const Json::Value& description, VN_NodeContext& context);
    virtual uint32_t InitStreamController();          // slot 5
    virtual uint32_t InitCommandController();         // slot 6; called only when overridden
    virtual uint32_t getFiberDeviceCapabilities();    // slot 7
    virtual FGSTATUS set_xml_hardware_info();         // slot 8
    virtual FGSTATUS create_monitor_function();       // slot 9
    virtual FGSTATUS GetDeviceXML(std::string& xml);  // slot 10
    virtual uint32_t Close();                         // slot 11: empties the event registry
    // Not a slot. Ends the deliveries that the hardware layer's threads make
    // to the device (camera heartbeats and events of the command channel),
    // waiting out one that runs: those deliveries look up the camera records,
    // which close resets afterwards. The base receives none.
    virtual void StopHardwareDeliveries() {}
    virtual bool IsLinkSynchronized(unsigned link);   // slot 12
    // Slot 13: false for a zero mask; else tests the set bits from bit 0 up
    // and stores the first link that is not synchronized in failedLink.
    virtual bool IsLinkSynchronizedMask(unsigned mask, unsigned long& failedLink);
    virtual bool CameraAccessEnabled() const;                   // slot 14
    virtual std::string FirmwareStatus() const;                 // slot 15
    virtual std::string SoftwareStatus() const;                 // slot 16
    virtual bool DeviceStatus(_VNDEVICE_STATUS* status) const;  // slot 17
    virtual std::string DeviceStatus() const;                   // slot 18
    virtual const char* DeviceStatusString() const;             // slot 19
    // Slot 20: false while a bandwidth test runs; else whether the board has
    // a DMA channel towards the host that is not virtual.
    virtual bool ExpectsRemoteCameras();
    virtual uint32_t CameraScan(unsigned* handles, int& count);                      // slot 21
    virtual uint32_t GetInfo(_fg_info* info);                                        // slot 22: 16 cameras
    virtual uint32_t SetGenICamDefaultValues(unsigned cameraHandle);                 // slot 23
    virtual bool ImplementsCameraConnectionsMonitoring();                            // slot 24
    virtual VN_RESULT StartCameraConnectionsDetection(const std::bitset<8>& links);  // slot 25
    virtual VN_RESULT WaitCameraConnectionsDetection(unsigned milliseconds);         // slot 26
    virtual VN_RESULT StopCameraConnectionsDetection();                              // slot 27
    virtual uint32_t StartTessaroCameraMonitoring(unsigned cameraHandle);            // slot 28
    virtual uint32_t StopTessaroCameraMonitoring(unsigned cameraHandle);             // slot 29
    virtual const std::vector<CXP_CONNECTION_INFO>* GetCXPConnectionsInfo() const;   // slot 30
    // Slots 31 and 32: one entry per function; registering it again replaces
    // its context.
    virtual void EventCallBackRegister(VNDeviceEventCallBack callback, void* context);
    virtual void EventCallBackUnregister(VNDeviceEventCallBack callback);
    // Slot 33: calls every registered callback with its context, outside the
    // registry's lock.
    virtual void EventFire(_VNDEVICE_EVENT& event);
    // Slot 34: the grabber's register port, built for grabber handle `handle`
    // with the capability record of open (may be null).
    virtual std::shared_ptr<VN_GenApi_Transport_Abstract> CreateRegistersTransport(
        unsigned handle, FG_GENIAPI_TRANSPORT_CAPABILITIES* capabilities);
    // Slot 35: serves a camera's own XML.
    virtual VN_RESULT GetXML(unsigned cameraHandle, char** data, unsigned long* size, unsigned char* zipped);
    virtual uint32_t LoadCameraXMLToHardware(unsigned cameraHandle, const std::string& xml);  // slot 36
    virtual FGSTATUS RegisterWrite(void* buffer, long address, long size);                    // slot 37
    virtual FGSTATUS RegisterRead(const void* buffer, long address, long size);               // slot 38
    virtual uint32_t ResetStatistics(unsigned channel);                                       // slot 39
    virtual uint32_t CollectPreStopStatistics(const FG_CAMERA_INTERNAL_INFO& camera);         // slot 40
    virtual uint32_t PrintPreStopStatistics(const FG_CAMERA_INTERNAL_INFO& camera);           // slot 41
    virtual uint32_t PrintStatistics(unsigned channel);                                       // slot 42
    virtual VN_RESULT PrintRemotePortStatistics(unsigned channel);                            // slot 43
    virtual VN_RESULT SendEvent(unsigned short eventId, unsigned port, const void* data, unsigned long size);  // 44
    virtual uint32_t RegisterEventCallback(unsigned channel, EventCallback callback, void* context);  // slot 45
    virtual uint32_t RegisterEventTxInterafce(unsigned channel, long address, unsigned long size);    // slot 46
    virtual uint32_t MonitoringStep(MonitorSystemStateRoutineContext& context);                       // slot 47
    virtual uint32_t MonitorPoCXP(bool activate);                                                     // slot 48
    virtual bool should_pocxp_control() const;                                                        // slot 49
    virtual FGSTATUS BandwidthTestPerform();                                                          // slot 50
    virtual void BandwidthTestFinished();                                                             // slot 51
    virtual FGSTATUS BandwidthTestAbort();                                                            // slot 52
    // Slot 53: stores the grabber parameter "DeviceUserID" in the board's
    // soft information.
    virtual void DeviceUserIDWrite();
    virtual void DeviceApplyKenelLogLevels();         // slot 54
    virtual uint32_t GetMaxAvailableStreams() const;  // slot 55
    virtual void SerialPortIPCEnable(bool enable);    // slot 56; called only when overridden
    virtual uint32_t VeryBigStepToBeRedesigned(MonitorSystemStateRoutineContext& context);  // slot 57
    virtual uint32_t _RemotePortWrite(unsigned channel, unsigned long address, const void* data, unsigned long size,
                                      bool checkStatus, unsigned long burstSize, unsigned timeout);  // slot 58
    virtual uint32_t _RemotePortRead(unsigned channel, unsigned long address, void* data, unsigned long size,
                                     bool checkStatus, unsigned long burstSize, unsigned timeout);  // slot 59
    virtual std::string DeviceXMLFileName() const;                                                  // slot 60
    virtual std::string CameraXMLFileName() const;                                                  // slot 61
    virtual std::string XMLFilePath_SettingsKey() const;                                            // slot 62
    virtual uint32_t completeDeviceReset();                                                         // slot 63

    // Every transfer over a link passes here: a link of 16 or more gives
    // 0x80000000; else the device kind's _RemotePortRead/_RemotePortWrite,
    // timed into the link's statistics while they are enabled. 0 or positive
    // on success, bit 31 set on failure.
    uint32_t RemotePortRead(unsigned link, uint64_t address, void* buffer, uint64_t size, bool checkStatus,
                            uint64_t burstSize, uint32_t timeout);
    uint32_t RemotePortWrite(unsigned link, uint64_t address, const void* data, uint64_t size, bool checkStatus,
                             uint64_t burstSize, uint32_t timeout);
    // Durations kept per link and direction; older ones are dropped.
    static constexpr std::size_t kRemotePortSamplesKept = 4096;
    // Enables or disables the remote-port statistics (the debug setting
    // "VNFG_Device.RemotePortStatisticsEnable" chooses at Init).
    void EnableRemotePortStatistics(bool enable) { m_remotePortStatisticsEnable = enable; }

    // The cameras this device is configured to have.
    const std::vector<CameraDescriptor>& CameraDescriptors() const { return m_cameraDescriptors; }
    bool BandwidthTestInProgress() const { return m_bandwidthTestInProgress != 0; }
    // The running bandwidth test uses a ring of library buffers.
    bool BandwidthTestCyclicBuffers() const { return m_bandwidthTestCyclicBuffers != 0; }
    // The camera a bandwidth test streams from; 0xFFFFFFFF without a test.
    uint32_t BandwidthTestCamera() const { return m_bandwidthTestCamera.load(); }

    // Removes the device mutex's named semaphore (kind 6) and logs
    // "<name> cleaned: yes|no".
    void Reset();
    // Copies the descriptor's "Sequences" into the device and binds them.
    void InitializeBoundSequences();
    // Writes the descriptor's "InitialParameterValues" to the grabber
    // (forced), then takes the four temperature thresholds from the grabber
    // features.
    void InitializeDeviceParameters();
    // The pieces of a monitoring cycle: the board temperature into the
    // feature "DeviceTemperature" (and the temperature state machine), the
    // camera-side CRC error counter into "CRCErrorCounter".
    void MonitorDeviceTemperature(MonitorSystemStateRoutineContext& context);
    void MonitorDeviceCRCErrorCounter(MonitorSystemStateRoutineContext& context);
    // Moves the temperature state (0 initial, 1 normal, 2 warning, 3
    // critical) for a reading; a change stops every camera on entering
    // critical, fires a temperature device event and tells the tray.
    void SystemBubbleTemperatureDisplay(unsigned int temperature);
    uint32_t TemperatureDisplayState() const { return m_temperatureDisplayState; }
    // Exit-warning, warning, exit-critical and critical temperature, degrees
    // Celsius.
    const uint32_t* TemperatureThresholds() const { return m_temperatureThresholds; }
    uint32_t getFanCapabilities() const { return m_hwInfo.fanCapabilities; }
    uint32_t getGPIOFeatures() const { return m_hwInfo.ioFeatures; }

    // Board class: 0 grabber, 1 camera-simulator board, 0x101 customer board,
    // 0xFFFF unknown; link type: 0 CoaXPress, 1 Camera Link HS, 2 10GigE.
    uint32_t BoardClass() const { return m_hwInfo.deviceClassification; }
    uint32_t LinkType() const { return m_hwInfo.communicationProtocol; }
    int GrabberIndex() const { return m_grabberIndex; }
    VNHWHANDLE HardwareHandle() const { return m_hwHandle; }
    FG_HANDLE_INFO* GrabberRecord() const { return m_grabberRecord; }
    uint64_t Capabilities() const { return m_capabilities; }
    bool SharedBoard() const { return m_sharedBoard; }
    const VNHWINFO& HardwareInfo() const { return m_hwInfo; }
    const VN_DEVICE_INFO& DeviceInfo() const { return m_deviceInfo; }
    const std::vector<StatisticEntry>& Statistics() const { return m_statistics; }
    // While not 0, the monitor thread skips its monitoring steps: each
    // firmware call under way counts 1.
    std::atomic<uint8_t>& MonitorPause() { return m_monitorPaused; }
    // Set by the acceptance tests until the grabber closes: the monitor
    // thread skips its whole monitoring step and the simulator leaves its
    // LEDs and power readouts alone.
    bool AcceptanceTestSuspended() const { return m_acceptanceTestSuspended.load(); }
    void SuspendForAcceptanceTest() { m_acceptanceTestSuspended = true; }
    // While set, the device writes nothing to its LEDs.
    bool LedOverride() const { return m_ledOverride.load(); }
    void SetLedOverride(bool set) { m_ledOverride = set; }
    // Set by the device kinds that report software capability bit 5.
    bool SoftwareCapable() const { return m_softwareCapable != 0; }
    VN_FlexMutex& MonitoringLock() { return m_monitoringLock; }
    // The grabber's register port, set by open and released by close.
    const std::shared_ptr<VN_GenApi_Transport_Abstract>& RegistersTransport() const { return m_registersTransport; }
    void SetRegistersTransport(std::shared_ptr<VN_GenApi_Transport_Abstract> transport) {
        m_registersTransport = std::move(transport);
    }
    // The messenger to the tray endpoint "VNTray", created on first use.
    VNServiceClientMessenger& TrayMessenger();

protected:
    VNHWINFO m_hwInfo;
    VN_DEVICE_INFO m_deviceInfo{};
    std::vector<CameraDescriptor> m_cameraDescriptors;
    std::shared_ptr<VN_GenApi_Transport_Abstract> m_registersTransport;
    std::shared_ptr<Json::Value> m_boundSequences;
    // Device-event callbacks and their contexts, and whether the warning
    // about an empty registry was logged.
    std::mutex m_eventCallbacksMutex;
    std::map<VNDeviceEventCallBack, void*> m_eventCallbacks;
    std::atomic<bool> m_emptyRegistryWarned{false};
    bool m_printStatistics = false;
    bool m_resetStatistics = false;
    std::vector<StatisticEntry> m_statistics;
    // Serialises the monitor step against itself and the definitions walk.
    VN_FlexMutex m_monitoringLock;
    VNHWHANDLE m_hwHandle;
    // Serialises the command channels of the device kinds that need it.
    std::unique_ptr<VN_FlexMutex> m_deviceMutex;
    std::string m_deviceMutexName;
    uint32_t m_deviceMutexKind = 0;
    FG_HANDLE_INFO* m_grabberRecord = nullptr;
    int32_t m_grabberIndex = -1;
    uint64_t m_capabilities = 0;
    bool m_sharedBoard = false;
    uint32_t m_maxAvailableStreams = 4;
    std::shared_ptr<DeviceLogicalRegsFG> m_logicalRegs;
    mutable std::string m_statusText;
    std::mutex m_trayMutex;
    std::unique_ptr<VNServiceClientMessenger> m_trayMessenger;
    // Shared by every scripted reflector of the board; created with the
    // first one.
    std::unique_ptr<ScriptedReflectorLock> m_scriptedReflectorLock;
    // The bandwidth test's camera, stream, buffers and start.
    FGSTATUS BandwidthTestStart(FGHANDLE grabber);
    // Bandwidth test: in progress, cyclic buffers, test camera (0xFFFFFFFF:
    // none).
    std::atomic<uint8_t> m_bandwidthTestInProgress{0};
    uint8_t m_bandwidthTestCyclicBuffers = 0;
    std::atomic<uint32_t> m_bandwidthTestCamera{0xFFFFFFFF};
    // Set by the CoaXPress and Camera Link HS kinds (software capability bit 5).
    uint8_t m_softwareCapable = 0;
    uint32_t m_temperatureDisplayState = 0;
    uint32_t m_preStopStatisticsLogLevel = 0;
    std::atomic<bool> m_remotePortStatisticsEnable{false};
    // Guards both duration queues.
    std::mutex m_remotePortStatisticsLock;
    uint32_t m_remotePortReadLogLevel = 7;
    DurationQueues m_remotePortReadDurations;
    uint32_t m_remotePortWriteLogLevel = 7;
    DurationQueues m_remotePortWriteDurations;
    // Monitor support.
    std::atomic<uint8_t> m_monitorPaused{0};
    std::atomic<bool> m_acceptanceTestSuspended{false};
    std::atomic<bool> m_ledOverride{false};
    std::atomic<uint8_t> m_crcMonitoringFailed{0};
    uint32_t m_temperatureThresholds[4] = {0, 0, 0, 0};
};
