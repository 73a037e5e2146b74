/*
 * Brings up a camera-simulator board, presents it as a grabber with one camera and offers calls
 * that set its LEDs or inject errors. Init comes first: it hands the hardware layer the register
 * callbacks, resets the board, reads its capabilities and, on an initial run, puts default
 * contents in place. CameraScan then describes the camera in slot 0 of the grabber record. Close
 * stops the camera monitors before it removes the callbacks, and the destructor runs it too. The
 * monitor and reflector maps are shared between threads, so each has its own mutex.
 */
#include "simulator/VNFG_Tessaro_Device.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "VNFGLibService.h"
#include "VNHWControllerAccess.h"
#include "controllers/VNHWAdcReadoutMemory.h"
#include "VNHWRegisters.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "core/Plugin.h"
#include "monitor/VNHWMonitorCalls_PoCXP.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "simulator/SoftwareBootstrapRegisters.h"
#include "simulator/TessaroAddresses.h"
#include "simulator/TessaroRegisterNames.h"
#include "ports/AbstractAddressReflector.h"
#include "simulator/VN_GenApi_Transport_Tessaro.h"
#include "streams/VNFG_regs_interface.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

using namespace Tessaro;

namespace {

constexpr uint32_t VN_OK = 0;
constexpr uint32_t VN_SIMDEVICE_FAIL = 0x80000000;
constexpr uint32_t kResetStateRunning = 7;
constexpr uint32_t kAllLedsPulsingRed = 0x23232323;
constexpr uint32_t kSimDeviceLedsPerRegister = 4;
// The user area an initial run clears on a board without a software
// command controller: 32 blocks of 32 KiB.
constexpr uint32_t kUserClearBlock = 0x8000;
// Together 32 * 0x8000 = 0x100000 bytes, 1 MiB; the last block starts at 0xF8000.
constexpr uint32_t kUserClearBlocks = 32;
const char* const kSimDeviceVendor = "VORN Instruments";

// The value starts out as the default, so a lookup that leaves it untouched still returns
// something defined.
template <class T>
T SimDeviceReadSetting(VNSettings::FeatureType type, const char* key, T defaultValue,
                       const char* description = nullptr) {
    T value = defaultValue;
    VNSettings::Get<T>(VNSettings::SCOPE_GLOBAL, type, key, value, defaultValue, true, description);
    return value;
}

// Cuts the text to the field and terminates it in every case. The source needs no terminator
// within `length`, because strnlen stops there. The 16 characters of "VORN Instruments" in a
// char[8] field would become "VORN In" plus the zero.
template <std::size_t N>
void SimDeviceCopyText(char (&field)[N], const char* text, std::size_t length) {
    const std::size_t copied = std::min(strnlen(text, length), N - 1);
    std::memcpy(field, text, copied);
    field[copied] = '\0';
}

}  // namespace

// The kind of lock is read from the settings while the member is being built, so a later change of
// the setting does not reach a device that already exists.
VNFG_Tessaro_Device::VNFG_Tessaro_Device()
    : m_userRegisterLock(static_cast<VN_FlexMutex::Impl>(
                             SimDeviceReadSetting<uint32_t>(VNSettings::FT_BETA, "VNFGLib.Tessaro.RWMutex", 1)),
                         "VNFGLib.Tessaro.RWMutex") {
    m_adcHex = SimDeviceReadSetting<bool>(VNSettings::FT_CONF, "VNFGLib.ADCReadout.HexRepresentation", false);
    m_maxAvailableStreams = 1;
}

// In a destructor the virtual call reaches this class's own Close. It has to run before the
// members go, since destroying a std::thread that is still joinable terminates the process.
VNFG_Tessaro_Device::~VNFG_Tessaro_Device() { Close(); }

// Holds one bit for each base method overridden here, apart from this one, so an override added to
// or removed from the header needs the same change in this list. isDeviceResetAlready is
// introduced by this class and has no bit.
uint64_t VNFG_Tessaro_Device::OverriddenSlots() const {
    return SlotBit(Slot_Init) | SlotBit(Slot_InstallAddressReflector) | SlotBit(Slot_create_monitor_function) |
           SlotBit(Slot_Close) | SlotBit(Slot_CameraScan) | SlotBit(Slot_GetInfo) |
           SlotBit(Slot_SetGenICamDefaultValues) | SlotBit(Slot_StartTessaroCameraMonitoring) |
           SlotBit(Slot_StopTessaroCameraMonitoring) | SlotBit(Slot_GetXML) | SlotBit(Slot_LoadCameraXMLToHardware) |
           SlotBit(Slot__RemotePortWrite) | SlotBit(Slot__RemotePortRead) | SlotBit(Slot_DeviceXMLFileName) |
           SlotBit(Slot_CameraXMLFileName) | SlotBit(Slot_XMLFilePath_SettingsKey) | SlotBit(Slot_completeDeviceReset);
}

// Reads a single word and folds every hardware failure into one status, so callers learn that the
// read failed but not why.
uint32_t VNFG_Tessaro_Device::ReadRegister(uint32_t address, uint32_t& value) const {
    return VNHW_RegisterRead(m_hwHandle, address, &value, 1) == HW_OK ? FGSTATUS_OK : FGSTATUS_HARDWARE_ERROR;
}

uint32_t VNFG_Tessaro_Device::WriteRegister(uint32_t address, uint32_t value) const {
    return VNHW_RegisterWrite(m_hwHandle, address, &value, 1) == HW_OK ? FGSTATUS_OK : FGSTATUS_HARDWARE_ERROR;
}

uint32_t VNFG_Tessaro_Device::ReadCapabilityRegister(uint32_t address, const char* name) {
    uint32_t value = 0;
    if (ReadRegister(address, value) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't read %s Capabilities, will assume 0", name);
        return 0;
    }
    // The read can succeed and still deliver one of two marker values. Their set bits would
    // otherwise be taken for features of the board.
    if (value == INVALID_REGISTER_1 || value == INVALID_REGISTER_2) {
        VNLOG(Poco::Message::PRIO_WARNING, "%s Capabilities invalid (0x%X), will assume 0", name, value);
        return 0;
    }
    return value;
}

uint32_t VNFG_Tessaro_Device::Init(int index, VNHWHANDLE hwHandle, uint64_t capabilities) {
    VNLOG_SCOPE(scope);
    EnterSimulatorRegisterNames();
    // The register helpers work on m_hwHandle, which belongs to the base, so the base has to be
    // initialised before the first register access.
    VNFG_Device::Init(index, hwHandle, capabilities);
    // The callbacks receive this object as their context, so it must stay alive until Close has
    // replaced them with nulls.
    VNHW_SetSoftwareVirtualRegsInterfaces(hwHandle, HW_READ_BOOTSTRAP_REGS_TessaroImpl,
                                          HW_WRITE_BOOTSTRAP_REGS_TessaroImpl, this);
    VNHW_GetPoCXPMonitorAdcVoltageFormulaFrom(hwHandle, &m_adcVoltageFactor);
    VNHW_GetPoCXPMonitorAdcCurrentFormulaFrom(hwHandle, &m_adcCurrentFactor);

    // Has to be asked before completeDeviceReset, which overwrites the very register this answer
    // comes from.
    m_isInitialRun = !isDeviceResetAlready();
    VNLOG(Poco::Message::PRIO_DEBUG, "isInitialRun - %s", m_isInitialRun ? "true" : "false");
    const uint32_t reset = completeDeviceReset();
    if (reset != VN_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error result (0x%X)", reset);
        return reset;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Complete reset passed");
    // The setting can only turn an initial run on: 0 keeps the board's own answer. As the default
    // is 1, a system without the setting treats every Init as an initial run, even when the board
    // reported a finished reset.
    if (SimDeviceReadSetting<uint32_t>(VNSettings::FT_CONF, "SimulateInitialTessaroRun", 1) != 0) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Requested to simulate Initial Run by local settings");
        m_isInitialRun = true;
    }

    // Read before anything that depends on it: the choice of the software registers, the injection
    // resets below and the test inside InjectControlCRCErrors.
    m_csrCapabilities = ReadCapabilityRegister(SIMULATOR_CSR_CAPABILITIES_ADDR, "CSR");
    VNLOG(Poco::Message::PRIO_DEBUG, "CSR Capabilities detected: 0x%X", m_csrCapabilities);
    m_sequencerCapabilities = 0;
    // Without the new sequencer the register is not touched and the capabilities stay 0.
    if ((capabilities & CAPABILITY_NEW_SEQUENCER) != 0)
        m_sequencerCapabilities = ReadCapabilityRegister(SEQUENCER_CAPABILITIES_ADDR, "Sequencer");
    VNLOG(Poco::Message::PRIO_DEBUG, "Sequencer Capabilities detected: 0x%X", m_sequencerCapabilities);

    const bool software = (m_csrCapabilities & CSR_SOFTWARE_BOOTSTRAP) != 0;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Software Bootstrap Registers in use: %s", software ? "yes" : "no");
    // A repeated Init replaces the earlier image. Boards without the capability get null, which
    // callers of SoftwareRegisters() have to allow for.
    m_softwareRegisters.reset(software ? new SoftwareBootstrapRegisters(hwHandle) : nullptr);

    if (m_isInitialRun) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "initial run, resetting mandatory parameters to their default values");
        if (!HasSoftwareCommandController()) {
            // The trailing parentheses zero the block. The allocation returns null instead of
            // throwing, and the loop condition then skips the clearing while the rest of the
            // initialisation goes on.
            std::unique_ptr<uint8_t[]> zeros(new (std::nothrow) uint8_t[kUserClearBlock]());
            for (uint32_t block = 0; zeros && block < kUserClearBlocks; ++block)
                WriteUserRegisters(block * kUserClearBlock, zeros.get(), kUserClearBlock);
        }
        // Comes after the clearing, so that the zeros cannot wipe out any default placed in the
        // user area.
        SetStandardDefaultValues();
        if (m_grabberRecord != nullptr)
            for (FG_CAMERA_INTERNAL_INFO& camera : m_grabberRecord->cameras) camera.defaultsPending = true;
    } else {
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "not initial run, leaving mandatory parameters with their current values");
    }

    // Puts the injection features back to rest, passing -1 as the count. A failure here is logged
    // but does not make Init fail.
    if ((m_csrCapabilities & CSR_USER_REGISTERS) != 0) {
        uint32_t result = InjectControlCRCErrors(-1);
        if (result != CSSTATUS_OK)
            VNLOG(Poco::Message::PRIO_ERROR, "Couldn't reset Control CRC Errors, result: 0x%X", result);
        VNLOG(Poco::Message::PRIO_DEBUG, "InjectControlCRCErrors passed");
        result = InjectVideoCRCErrors(-1);
        if (result != CSSTATUS_OK)
            VNLOG(Poco::Message::PRIO_ERROR, "Couldn't reset Video CRC Errors, result: 0x%X", result);
        VNLOG(Poco::Message::PRIO_DEBUG, "InjectVideoCRCErrors passed");
        result = InjectImageHeader(nullptr, 0, -1);
        if (result != CSSTATUS_OK)
            VNLOG(Poco::Message::PRIO_ERROR, "Couldn't reset Image Header, result: 0x%X", result);
        VNLOG(Poco::Message::PRIO_DEBUG, "InjectImageHeader passed");
    }

    // The readout pointer is set only when the setting allows it and the service reports this
    // grabber as monitored. `monitored` starts as false, so a query that does not fill it in
    // counts as not monitored.
    if (SimDeviceReadSetting<uint32_t>(VNSettings::FT_CONF, "VNFGLib.ADCReadout.(Default)", 1) != 0) {
        bool monitored = false;
        VNFG_ServiceIsPoCXPMonitored(MakeGrabberHandle(static_cast<uint32_t>(index)), &monitored);
        if (monitored) {
            // The mapped readouts, not the object that maps them.
            const VNHWAdcReadoutMemory* memory = VNHW_AdcReadoutMemory(hwHandle);
            m_adcReadout = memory != nullptr ? memory->get() : nullptr;
            if (m_adcReadout == nullptr) VNLOG(Poco::Message::PRIO_WARNING, "AdcReadoutMemory couldn't be retrieved");
        }
    }
    return VN_OK;
}

// A register that cannot be read counts as not yet reset, which steers Init towards the initial
// run and its default values.
bool VNFG_Tessaro_Device::isDeviceResetAlready() {
    uint32_t control = 0;
    if (ReadRegister(SIMULATOR_CONTROL_ADDR, control) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_WARNING, "Couldn't read from SIMULATOR_CONTROL_ADDR, returning false");
        return false;
    }
    const bool done = (control & CONTROL_RESET_DONE) != 0;
    VNLOG(Poco::Message::PRIO_DEBUG, "Returning %s", done ? "true" : "false");
    return done;
}

// Writes 0 and then the running state to the same register, in that order. If the first write
// fails the second is not tried; if the second fails, the register has already been given 0. Init
// gives up on either failure.
uint32_t VNFG_Tessaro_Device::completeDeviceReset() {
    if (WriteRegister(SIMULATOR_CONTROL_ADDR, 0) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_WARNING, "Couldn't write 0 to SIMULATOR_CONTROL_ADDR");
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error VN_FAIL (0x%X)", VN_SIMDEVICE_FAIL);
        return VN_SIMDEVICE_FAIL;
    }
    if (WriteRegister(SIMULATOR_CONTROL_ADDR, kResetStateRunning) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't write non-zero to SIMULATOR_CONTROL_ADDR");
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error VN_FAIL (0x%X)", VN_SIMDEVICE_FAIL);
        return VN_SIMDEVICE_FAIL;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Exit, Returning success VN_OK (0x%X)", VN_OK);
    return VN_OK;
}

// Packs one byte per LED, behaviour in the low four bits and colour in the high four, with the
// first channel in the lowest byte. Bytes of channels beyond the count keep the preset pattern: 2
// channels with behaviour 3 and colour 5 give 0x53 per LED and the word 0x23235353. While the LED
// override is active nothing is written.
void VNFG_Tessaro_Device::set_leds_value(uint32_t channels, uint32_t behaviour, uint32_t colour) {
    if (LedOverride()) return;
    uint32_t word = kAllLedsPulsingRed;
    if (channels >= 1 && channels <= kSimDeviceLedsPerRegister) {
        const uint32_t led = (behaviour & 0xF) | ((colour & 0xF) << 4);
        for (uint32_t n = 0; n < channels; ++n) word = (word & ~(0xFFu << (8 * n))) | (led << (8 * n));
    } else {
        // The flag is static, so the warning appears once per process and not once per device.
        static std::once_flag warned;
        std::call_once(warned, [] {
            VNLOG(Poco::Message::PRIO_WARNING,
                  "invalid number of channels given, making recursive call assuming 4 channels");
        });
        set_leds_value(kSimDeviceLedsPerRegister, LED_BEH_SLOW_PULSE, LED_COL_RED);
    }
    WriteRegs(static_cast<uint32_t>(m_grabberIndex), LED_REGISTER_ADDR, 0, 1, &word);
}

uint32_t VNFG_Tessaro_Device::InjectControlCRCErrors(int cycles) {
    if ((m_csrCapabilities & CSR_USER_REGISTERS) == 0) return CSSTATUS_NOT_SUPPORTED;
    if (HasSoftwareCommandController()) {
        VNLOG(Poco::Message::PRIO_WARNING, "// TODO Implement InjectControlCRCErrors");
        return CSSTATUS_OK;
    }
    // The register takes the count less one: 5 cycles are written as 4, and the -1 that Init
    // passes becomes 0xFFFFFFFE.
    return WriteRegister(SIMULATOR_CONTROL_CRC_INJECTION_ADDR, static_cast<uint32_t>(cycles - 1)) == FGSTATUS_OK
               ? CSSTATUS_OK
               : CSSTATUS_CANNOT_WRITE_REGISTER;
}

// Uses the same count-less-one form as the control injection, so 1 is written as 0. It does not
// look at the capabilities itself; Init calls it only when CSR_USER_REGISTERS is set.
uint32_t VNFG_Tessaro_Device::InjectVideoCRCErrors(int cycles) {
    const uint32_t value = static_cast<uint32_t>(cycles - 1);
    VNLOG(Poco::Message::PRIO_DEBUG, "VNCS_InjectVideoCRCErrors - _cycles: 0x%d", static_cast<int>(value));
    const VNHWSTATUS status =
        VNHW_RegisterWrite(m_hwHandle, VIDEO_CRC_INJECTION_ADDR, const_cast<uint32_t*>(&value), 1);
    if (status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "VNCS_InjectVideoCRCErrors - VNHW_RegisterWriteByte ERROR: 0x%d",
              static_cast<int>(status));
        return CSSTATUS_CANNOT_WRITE_REGISTER;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "VNCS_InjectVideoCRCErrors - VNHW_RegisterWriteByte HW_OK");
    return CSSTATUS_OK;
}

// Searches for nothing: the link and camera entries are filled with fixed values and data the
// device already holds. Without a grabber record it returns 0 and leaves `handles` and `count`
// alone, so the count, not the result, tells whether a camera was reported.
uint32_t VNFG_Tessaro_Device::CameraScan(unsigned* handles, int& count) {
    if (m_grabberRecord == nullptr) return 0;
    FG_HANDLE_INFO& record = *m_grabberRecord;
    LINK_INFO& link = record.links[0];
    link.state = LINK_STATE_MASTER;
    link.linkMask = 1;
    link.linkConfig = 0x00010000;
    link.connections[0] = 1;

    std::string name = CameraXMLFileName();
    VORN::kcstring setting;
    VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VORN_TessaroCameraInternalXMLName", setting,
                          "", false, nullptr);
    // A non-empty setting replaces the default name. It is appended to the library folder below,
    // so it has to be given relative to that folder.
    if (!setting.empty()) name = setting.c_str();
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s will be used for internal VORN Tessaro camera parameters definition",
          name.c_str());

    FG_CAMERA_INTERNAL_INFO& camera = record.cameras[0];
    camera.xmlPath = VNFGLib_LibraryFolder() + "/" + name;
    camera.info.outputCamera = 1;
    camera.info.masterLink = 0;
    camera.info.linkMask = 1;
    SimDeviceCopyText(camera.info.deviceVendorName, kSimDeviceVendor, std::strlen(kSimDeviceVendor));
    SimDeviceCopyText(camera.info.deviceManufacturerInfo, kSimDeviceVendor, std::strlen(kSimDeviceVendor));
    // The size of the source field bounds the read, so a name that fills its field without a
    // terminator is still copied correctly.
    SimDeviceCopyText(camera.info.deviceModelName, m_deviceInfo.displayName, sizeof m_deviceInfo.displayName);
    SimDeviceCopyText(camera.info.deviceUserID, m_hwInfo.softInfo.deviceUserID, sizeof m_hwInfo.softInfo.deviceUserID);
    camera.cameraHandle = MakeCameraHandle(static_cast<uint32_t>(m_grabberIndex), 0);
    camera.hostConnectionId = camera.cameraHandle;
    if (handles != nullptr) handles[0] = camera.cameraHandle;
    camera.connectionLost = 0;
    camera.detectionDetails.reset();
    // Adds to the caller's count instead of setting it, so the caller must start it at a known
    // value.
    ++count;
    SetGrabberValueString(camera.cameraHandle, "LinksConnectionMask", "", true);
    return 0;
}

// Fills in maxCameras only; the other fields keep what the caller had in them.
uint32_t VNFG_Tessaro_Device::GetInfo(_fg_info* info) {
    if (info != nullptr) info->maxCameras = 1;
    return 0;
}

void VNFG_Tessaro_Device::InstallAddressReflector(long address, AbstractAddressReflector* reflector) {
    // Ownership is taken before the insertion. If the address already has a reflector, emplace
    // refuses the new one and it is deleted instead of leaked, so the caller must not use the raw
    // pointer after this call.
    std::shared_ptr<AbstractAddressReflector> owned(reflector);
    std::lock_guard<std::mutex> guard(m_reflectorsMutex);
    m_reflectors.emplace(static_cast<uint64_t>(address), std::move(owned));
}

// Returns a shared pointer, so the reflector stays alive for the caller after the lock is
// released.
std::shared_ptr<AbstractAddressReflector> VNFG_Tessaro_Device::ReflectorAt(uint64_t address) const {
    std::lock_guard<std::mutex> guard(m_reflectorsMutex);
    const auto found = m_reflectors.find(address);
    return found != m_reflectors.end() ? found->second : nullptr;
}

FGSTATUS VNFG_Tessaro_Device::create_monitor_function() { return FGSTATUS_OK; }

uint32_t VNFG_Tessaro_Device::Close() {
    // A camera close stops its monitor; one left running (the grabber closed
    // without closing the camera) must not outlive the grabber, and the
    // board must not call into a device that goes.
    std::vector<uint32_t> monitored;
    {
        // Only the keys are gathered under the lock. The stop calls then run without this
        // non-recursive mutex and outside the walk over the map, so they are free to take the lock
        // and change the map.
        std::lock_guard<std::mutex> guard(m_monitorsMutex);
        for (const auto& entry : m_monitors) monitored.push_back(entry.first);
    }
    for (uint32_t camera : monitored) StopTessaroCameraMonitoring(camera);
    // A device without a valid hardware handle has no callbacks to take back.
    if (m_hwHandle != INVALID_VNHWHANDLE) VNHW_SetSoftwareVirtualRegsInterfaces(m_hwHandle, nullptr, nullptr, nullptr);
    return 0;
}

// The device remembers the latest transport only. An earlier one lives on for as long as somebody
// else holds it.
std::shared_ptr<VN_GenApi_Transport_Tessaro> VNFG_Tessaro_Device::CreateRegistersTransport(unsigned handle,
                                                                                           VNHWHANDLE hwHandle) {
    m_tessaroTransport = std::make_shared<VN_GenApi_Transport_Tessaro>(handle, hwHandle);
    return m_tessaroTransport;
}

// Reports success with no data: null pointer, size 0, not zipped. Callers have to test the data or
// size, since the result does not show that there is no XML. Any of the outputs may be null.
VN_RESULT VNFG_Tessaro_Device::GetXML(unsigned /*cameraHandle*/, char** data, unsigned long* size,
                                      unsigned char* zipped) {
    if (data != nullptr) *data = nullptr;
    if (size != nullptr) *size = 0;
    if (zipped != nullptr) *zipped = 0;
    return 0;
}

uint32_t VNFG_Tessaro_Device::_RemotePortWrite(unsigned channel, unsigned long address, const void* data,
                                               unsigned long size, bool checkStatus, unsigned long burstSize,
                                               unsigned timeout) {
    // The transfer call serves both directions and takes a non-const buffer, hence the cast;
    // HostToDevice makes the buffer the source.
    return VNHW_RemotePortTransfer(m_hwHandle, channel, address, const_cast<void*>(data), size, burstSize, timeout,
                                   HostToDevice, checkStatus, nullptr) == HW_OK
               ? 0
               : VN_SIMDEVICE_FAIL;
}

uint32_t VNFG_Tessaro_Device::_RemotePortRead(unsigned channel, unsigned long address, void* data, unsigned long size,
                                              bool checkStatus, unsigned long burstSize, unsigned timeout) {
    return VNHW_RemotePortTransfer(m_hwHandle, channel, address, data, size, burstSize, timeout, DeviceToHost,
                                   checkStatus, nullptr) == HW_OK
               ? 0
               : VN_SIMDEVICE_FAIL;
}

std::string VNFG_Tessaro_Device::DeviceXMLFileName() const { return "VNFGLib_Tessaro.xml"; }
std::string VNFG_Tessaro_Device::CameraXMLFileName() const { return "VORN_TessaroCameraInternal.xml"; }
std::string VNFG_Tessaro_Device::XMLFilePath_SettingsKey() const { return "TessaroDeviceXMLPath"; }

// The setting is read on the first call and kept for the whole process, so all devices share it
// and a later change has no effect until a restart.
bool VNFG_Tessaro_Device::IsPoCxpSupported() const {
    static const bool suppressed = SimDeviceReadSetting<bool>(VNSettings::FT_DEBUG, "Tessaro.PoCxpSuppressed", false);
    return !suppressed;
}

bool VNFG_Tessaro_Device::HasSoftwareCommandController() const {
    return (m_capabilities & CAPABILITY_SOFTWARE_COMMAND_CONTROLLER) != 0;
}

// Stores raw steady_clock ticks, which do not jump when the system time is changed. The value
// means something only against other steady_clock readings; the member is atomic so that another
// thread can read it while it is restarted.
void VNFG_Tessaro_Device::ResetLowSpeedTimeoutPeriod() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    m_lowSpeedTimeoutStart.store(now);
    VNLOG(Poco::Message::PRIO_DEBUG, "ConnectionConfig changed, start of 'LowSpeedTimeout' period reset to: %lu",
          static_cast<unsigned long>(now));
}
