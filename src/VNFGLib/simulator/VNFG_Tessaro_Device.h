#pragma once

// The device of the camera-simulator board (board class 1): a board that
// plays a CoaXPress camera towards another grabber. Opened like a grabber, it
// has exactly one camera, the simulated camera itself, whose registers the
// application, the board's own node map and the remote grabber read and
// write:
//  - with a software command controller (capability bit 17) every register
//    lives in the software register image (SoftwareBootstrapRegisters),
//    which also serves the remote grabber's control commands through the
//    hardware layer's virtual-register callbacks;
//  - otherwise the bootstrap area is the board's mirror at BAR 0 + 0x100000
//    and the user area is reached through the user-register port
//    (0x2000 address, 0x2004 data).
// A monitor thread per opened camera follows what the remote grabber changed
// (TessaroMonitor.cpp).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "VNFGLibSimulator.h"
#include "VNFlexMutex.h"
#include "device/VNFG_Device.h"
#include "grabber/GrabberLeds.h"
#include "ports/AbstractAddressReflector.h"

class SoftwareBootstrapRegisters;
class VN_GenApi_Transport_Tessaro;

class VNFG_API VNFG_Tessaro_Device : public VNFG_Device {
public:
    VNFG_Tessaro_Device();
    ~VNFG_Tessaro_Device() override;

    uint64_t OverriddenSlots() const override;

    // Binds the device, installs the virtual-register callbacks, runs the
    // reset sequence and, on an initial run, writes the standard bootstrap
    // content. 0, or 0x80000000 when the reset sequence fails.
    uint32_t Init(int index, VNHWHANDLE hwHandle, uint64_t capabilities) override;
    // Takes ownership; an address keeps its first reflector.
    void InstallAddressReflector(long address, AbstractAddressReflector* reflector) override;
    // The simulator has no grabber monitor thread (see TessaroMonitor.cpp).
    FGSTATUS create_monitor_function() override;
    // Stops the camera monitors and takes the board's register callbacks
    // back.
    uint32_t Close() override;
    // The one simulated camera, ((index + 1) << 16) | 0x100; never fails.
    uint32_t CameraScan(unsigned* handles, int& count) override;
    uint32_t GetInfo(_fg_info* info) override;
    uint32_t SetGenICamDefaultValues(unsigned cameraHandle) override;
    uint32_t StartTessaroCameraMonitoring(unsigned cameraHandle) override;
    uint32_t StopTessaroCameraMonitoring(unsigned cameraHandle) override;
    // The grabber's register port is the base's: the board's grabber
    // features are backed by its registers like any grabber's.
    using VNFG_Device::CreateRegistersTransport;
    VN_RESULT GetXML(unsigned cameraHandle, char** data, unsigned long* size, unsigned char* zipped) override;
    // Stores a camera XML at XML_FILE_ADDR with its "Local:" location text.
    // 0; 0x80000000 when the URL or location write fails; 0x2002 when the
    // XML write fails.
    uint32_t LoadCameraXMLToHardware(unsigned cameraHandle, const std::string& xml) override;
    uint32_t _RemotePortWrite(unsigned channel, unsigned long address, const void* data, unsigned long size,
                              bool checkStatus, unsigned long burstSize, unsigned timeout) override;
    uint32_t _RemotePortRead(unsigned channel, unsigned long address, void* data, unsigned long size, bool checkStatus,
                             unsigned long burstSize, unsigned timeout) override;
    // The board's own remote port, as the simulated camera's: it plays the camera and has none
    // to reach, so these do nothing and return 0. The grabber-side transfers above are reached
    // through the device base (every caller holds a VNFG_Device).
    uint32_t RemotePortWrite(unsigned, uint64_t, const void*, uint64_t, bool, uint64_t, uint32_t) { return 0; }
    uint32_t RemotePortRead(unsigned, uint64_t, void*, uint64_t, bool, uint64_t, uint32_t) { return 0; }
    std::string DeviceXMLFileName() const override;  // "VNFGLib_Tessaro.xml"
    std::string CameraXMLFileName() const override;  // "VORN_TessaroCameraInternal.xml"
    std::string XMLFilePath_SettingsKey() const override;
    // Writes 0, then 7 to the control register: 0 or 0x80000000.
    uint32_t completeDeviceReset() override;
    virtual bool isDeviceResetAlready();

    // The simulated camera's address space. `port`: the connection a remote
    // request came on (0 locally). 0x2010 when address + length passes
    // 0x1FFFFFFF.
    uint32_t ReadBootstrapRegs(int port, unsigned address, void* buffer, unsigned length);
    uint32_t WriteBootstrapRegs(int port, unsigned address, const void* data, unsigned length);
    // The user-register transfer; 0x2020 on a board without user registers.
    uint32_t ReadUserRegisters(unsigned address, void* buffer, int length);
    uint32_t WriteUserRegisters(unsigned address, const void* data, int length);
    // The oldest address the remote grabber wrote; 0xFFFFFFFF when none.
    unsigned get_bootstrap_changed_addr();
    uint32_t stream_reset_active(unsigned camera);
    uint32_t stream_read_active(unsigned camera);
    uint32_t stream_reset_frame_counter(unsigned camera);
    void SetStandardDefaultValues();

    void set_leds_value(uint32_t channels, uint32_t behaviour, uint32_t colour);
    uint32_t InjectControlCRCErrors(int cycles);
    uint32_t InjectVideoCRCErrors(int cycles);
    uint32_t SetOutputEnable(_io_source source);
    uint32_t ConfigureIO(_io_source source, _io_source destination, unsigned char enable);
    uint32_t GenerateCxpEvent(_VN_CXPEVENT_PACK* event);
    uint32_t InjectImageHeader(const unsigned char* header, unsigned size, int count);
    uint32_t GetImageHeader(unsigned char* header, unsigned size);

    // The simulator's camera port, built for grabber handle `handle`.
    std::shared_ptr<VN_GenApi_Transport_Tessaro> CreateRegistersTransport(unsigned handle, VNHWHANDLE hwHandle);
    std::shared_ptr<VN_GenApi_Transport_Tessaro> GetRegistersTransport() const { return m_tessaroTransport; }

    bool IsPoCxpSupported() const;
    bool HasSoftwareCommandController() const;
    uint32_t CsrCapabilities() const { return m_csrCapabilities; }
    uint32_t SequencerCapabilities() const { return m_sequencerCapabilities; }
    bool IsInitialRun() const { return m_isInitialRun; }
    // Null on a board without software bootstrap registers.
    SoftwareBootstrapRegisters* SoftwareRegisters() const { return m_softwareRegisters.get(); }
    // The camera whose monitor runs; 0xFFFFFFFF when none.
    uint32_t MonitoredCamera() const { return m_monitoredCamera.load(); }

    // The monitor thread's body and its handling of one written address.
    uint32_t monitor_system_state_routine(unsigned cameraHandle);
    uint32_t ProcessU32ChangedAddr(MonitorSystemStateRoutineContext& context, unsigned cameraHandle, uint32_t address);

private:
    uint32_t ReadRegister(uint32_t address, uint32_t& value) const;
    uint32_t WriteRegister(uint32_t address, uint32_t value) const;
    // A capability register; 0 when unreadable or implausible.
    uint32_t ReadCapabilityRegister(uint32_t address, const char* name);
    // Sets the LEDs and logs the change once.
    void ShowLeds(uint32_t channels, uint32_t behaviour, uint32_t colour, int line, const char* text);
    void ResetLowSpeedTimeoutPeriod();
    // The reflector installed at exactly `address`; null when none.
    std::shared_ptr<AbstractAddressReflector> ReflectorAt(uint64_t address) const;

    bool m_isInitialRun = true;
    // The LEDs last logged: channels, behaviour, colour.
    uint32_t m_ledChannels = 0xFFFFFFFF;
    uint32_t m_ledBehaviour = 0x7F;
    uint32_t m_ledColour = 0x7F;
    // Read by the remote grabber's command thread and the monitor too.
    mutable std::mutex m_reflectorsMutex;
    std::map<uint64_t, std::shared_ptr<AbstractAddressReflector>> m_reflectors;
    std::shared_ptr<VN_GenApi_Transport_Tessaro> m_tessaroTransport;
    std::unique_ptr<SoftwareBootstrapRegisters> m_softwareRegisters;
    uint32_t m_csrCapabilities = 0;
    uint32_t m_sequencerCapabilities = 0;
    // Serialises the two-step user-register port.
    VN_FlexMutex m_userRegisterLock;
    void* m_adcReadout = nullptr;
    // Restarted whenever ConnectionConfig is written.
    std::atomic<std::chrono::steady_clock::rep> m_lowSpeedTimeoutStart{0};
    bool m_adcHex = false;
    double m_adcVoltageFactor = 0;
    double m_adcCurrentFactor = 0;
    std::atomic<uint32_t> m_monitoredCamera{0xFFFFFFFF};
    // One monitor thread per camera slot.
    std::mutex m_monitorsMutex;
    std::map<uint32_t, std::thread> m_monitors;
};

// The hardware layer's virtual-register callbacks; `context` is the device.
uint32_t HW_READ_BOOTSTRAP_REGS_TessaroImpl(VNHWHANDLE hwHandle, int port, uint64_t address, void* buffer,
                                            uint32_t* length, void* context);
uint32_t HW_WRITE_BOOTSTRAP_REGS_TessaroImpl(VNHWHANDLE hwHandle, int port, uint64_t address, const void* data,
                                             uint32_t* length, void* context);
