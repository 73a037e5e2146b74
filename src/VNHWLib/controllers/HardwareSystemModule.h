#pragma once

// What the grabber library asks of an open device's system controller: the
// grabber-description file, the hardware facilities it may use and the state
// of the board's firmware.

#include <cstdint>
#include <string>

#include "VNHWInfo.h"

// Bits of HardwareSystemModule::EnabledFacilities.
enum SystemFacility : uint64_t {
    SYSTEM_FACILITY_BASIC = 1,  // always set
    SYSTEM_FACILITY_FULL = 2,
    SYSTEM_FACILITY_CAMERA_ACCESS = 4,  // cameras may be reached
    SYSTEM_FACILITY_DMA = 8,            // DMA streams may run
};

// Bits of HardwareSystemModule::FirmwareStatus.
enum FirmwareStatusBit : uint64_t {
    OLD_VERSIONING = 1,  // the board has no version registers
    FIRMWARE_MAJOR_OUTDATED = 4,
    FIRMWARE_MINOR_OUTDATED = 8,
    FIRMWARE_PATCH_OUTDATED = 16,
    SOME_FACILITY_DISABLED = 32,
};

class HardwareSystemModule {
public:
    struct FirmwareVersion {
        uint32_t major = 0;
        uint32_t minor = 0;
        uint32_t patch = 0;
    };

    virtual std::string DeviceXMLFileName() const = 0;
    virtual uint64_t EnabledFacilities() const { return m_enabledFacilities; }
    virtual ~HardwareSystemModule() = default;

    uint64_t FirmwareStatus() const { return m_firmwareStatus; }
    const FirmwareVersion& MinimalFirmware() const { return m_minimalFirmware; }

    // The device information that the system controller keeps: its board
    // record comes from flash, its memory-module word from the DDR
    // controller.
    const VNHWINFO& DeviceInfo() const { return m_deviceInfo; }
    VNHWINFO& DeviceInfo() { return m_deviceInfo; }

protected:
    HardwareSystemModule() = default;

    FirmwareVersion m_minimalFirmware;
    uint64_t m_enabledFacilities = 0;
    uint64_t m_firmwareStatus = 0;
    VNHWINFO m_deviceInfo;
};
