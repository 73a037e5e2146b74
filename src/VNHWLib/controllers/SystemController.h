#pragma once

// The system controller: the first controller of every open device. It reads
// the board's 64-bit system-capability word (BAR 2, 0x5010), lets the
// descriptor and settings add or remove capability bits, classifies the
// device, decides which hardware facilities may be used, keeps the minimum
// firmware version and marks outdated firmware after the open.
//
// Order within the device open: construction, Init, the descriptor load
// (which starts with LoadDeviceJSON), the other controllers, PostDeviceOpen.

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AbstractHWController.h"
#include "DeviceClassification.h"
#include "HardwareSystemModule.h"

// System-capability bits, named as the capability log names them.
enum SystemCapability : uint64_t {
    SYSTEM_CAPABILITY_DMA = 1ull << 0,
    SYSTEM_CAPABILITY_IO = 1ull << 1,
    SYSTEM_CAPABILITY_ImageProcessing = 1ull << 2,
    SYSTEM_CAPABILITY_PowerMonitoring = 1ull << 3,
    SYSTEM_CAPABILITY_DEBUG_FIRMWARE = 1ull << 5,
    SYSTEM_CAPABILITY_DVX = 1ull << 6,
    SYSTEM_CAPABILITY_OSR = 1ull << 7,
    SYSTEM_CAPABILITY_CsrConfigured = 1ull << 8,
    SYSTEM_CAPABILITY_VersionRegisters = 1ull << 9,
    SYSTEM_CAPABILITY_ArbiterConfigured = 1ull << 10,
    SYSTEM_CAPABILITY_FgCSR = 1ull << 11,
    SYSTEM_CAPABILITY_DmaUnalignedAccess = 1ull << 12,
    SYSTEM_CAPABILITY_CXP_HOST_TRIGGER_COUNTER = 1ull << 13,
    SYSTEM_CAPABILITY_NewSequencer = 1ull << 14,
    SYSTEM_CAPABILITY_Minimal = 1ull << 15,
    SYSTEM_CAPABILITY_MacomController = 1ull << 16,
    SYSTEM_CAPABILITY_SoftwareCommandController = 1ull << 17,
    SYSTEM_CAPABILITY_HostIPController = 1ull << 19,
    SYSTEM_CAPABILITY_DecoderConfigured = 1ull << 20,
    SYSTEM_CAPABILITY_FanController = 1ull << 21,
    SYSTEM_CAPABILITY_ArbiterConfiguredPerChannel = 1ull << 22,
    SYSTEM_CAPABILITY_MinimalSoftwareVersion = 1ull << 23,
    SYSTEM_CAPABILITY_GlobalInterrupsConfigured = 1ull << 25,
    SYSTEM_CAPABILITY_TransceiverReconfigBus = 1ull << 27,
};

class SystemController : public HardwareSystemModule, public AbstractHWController {
public:
    // One named capability bit.
    struct Capability {
        uint64_t mask = 0;
        std::string name;
        uint32_t bit = 0;
    };

    // Register places of the system block.
    static constexpr uint32_t SYSTEM_BAR = 2;
    static constexpr uint64_t SYSTEM_CAPABILITIES_OFFSET = 0x5010;  // two words
    static constexpr uint64_t MINIMAL_SOFTWARE_VERSION_OFFSET = 0x5030;
    static constexpr uint64_t NO_I2C_MONITOR_REVISION = ~0ull;

    explicit SystemController(VNHW_HANDLE_STRUCT& record);

    // "VNFGLib.xml", the grabber's own GenICam description.
    std::string DeviceXMLFileName() const override;
    uint64_t EnabledFacilities() const override;
    ~SystemController() override;
    // Reads the capability word from the board; the read's status on failure.
    VNHWSTATUS Init() override;
    // Takes the descriptor's "Device" section: filters, capabilities, minimum
    // firmware, classification, protocol, generation, cleanup list.
    // HW_WRONG_PARAMETER for an unknown classification or protocol,
    // HW_INVALID_JSON_FILE for a section that is no object or a malformed
    // filter list.
    virtual VNHWSTATUS LoadDeviceJSON(const Json::Value& section);
    // Fills the device information (VNHW_GetInfo) and marks outdated
    // firmware in the firmware status.
    virtual void PostDeviceOpen();
    void Reset() override;
    void DeviceEnable() override;
    void DeviceDisable() override;

    // Reads the board information record from flash into the device
    // information (VNHW_GetBoardInfo; through the service on a shared board).
    void UpdateBoardInfo();
    // Raises the minimum firmware version; a lower version is ignored.
    void SetMinimalFirmware(uint32_t major, uint32_t minor, uint32_t patch);
    // Raises the minimum firmware to the object's "min_fw_version"
    // ("major.minor.patch") when that is a text.
    void ReadMinimalFirmware(const Json::Value& object);
    // The board revision reaches the minimum I2C monitor revision and the
    // "PowerMonitoring" capability is set.
    bool IsHardwareCapableI2C_PowerMonitoring() const;
    // The former, and the device has power-monitoring channels.
    bool IsSystemCapableI2C_PowerMonitoring() const;
    void SetEnabledFacility(uint64_t bits);
    // Also marks SOME_FACILITY_DISABLED.
    void ClearEnabledFacility(uint64_t bits);
    void SetPoCXP_I2CMonitor_MinRev(uint64_t revision);
    uint64_t GetPoCXP_I2CMonitor_MinRev() const;
    void LogSystemCapabilities();
    // ORs non-zero bits into the system capabilities.
    void OverrideSytemCapabilities(uint64_t bits);
    // Recomputes the enabled facilities from the capabilities and the
    // memory-module word.
    void SetEnabledFacilities();
    // Clears bits from the system capabilities and recomputes the facilities.
    void ClearSytemCapabilities(uint64_t bits);

    uint64_t SystemCapabilities() const { return m_systemCapabilities; }
    uint64_t HardwareCapabilities() const { return m_hardwareCapabilities; }
    uint64_t ForcedCapabilities() const { return m_forcedCapabilities; }
    bool HasCapability(uint64_t mask) const { return (m_systemCapabilities & mask) != 0; }
    VORN::DeviceClassification Classification() const { return m_classification; }
    VORN::DeviceCommunicationProtocol Protocol() const { return m_protocol; }
    uint32_t Generation() const { return m_generation; }
    const std::vector<Capability>& CapabilityTable() const { return m_capabilityTable; }

    // The process-wide capability-name table: the rows at the position of
    // their bit number, empty entries between them.
    static std::vector<Capability> CapabilityNames();

protected:
    // Reads the two capability words into the hardware capabilities.
    VNHWSTATUS ReadHardwareCapabilities();
    // Fills the device information; the firmware version of the board is
    // its new-style numbers when the board has version registers, else the
    // old-style word.
    FirmwareVersion ReadFirmwareVersion();
    void CheckFirmwareVersion(const FirmwareVersion& firmware);

    std::vector<Capability> m_capabilityTable;
    VORN::DeviceClassification m_classification = VORN::Host;
    VORN::DeviceCommunicationProtocol m_protocol = VORN::CoaXPress;
    uint32_t m_generation = 1;
    std::string m_deviceXMLFileName = "VNFGLib.xml";
    uint64_t m_systemCapabilities = 0;
    uint64_t m_hardwareCapabilities = 0;
    uint64_t m_forcedCapabilities = 0;
    uint64_t m_minI2CMonitorRevision = NO_I2C_MONITOR_REVISION;

private:
    VNHWSTATUS LoadCapabilityMembers(const Json::Value& section);
    VNHWSTATUS LoadClassification(const Json::Value& section);
    void ApplyOnBoardMemory(const Json::Value& section);
};

// Raises the minimum firmware of the record's system controller to the
// object's "min_fw_version"; nothing without a system controller.
void ReadMinimalFirmware(VNHW_HANDLE_STRUCT& record, const Json::Value& object);
