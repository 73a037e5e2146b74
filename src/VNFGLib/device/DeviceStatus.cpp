// A grabber's health as the device reports it: the status record with its
// error and warning bits, the short status text, and the firmware and software
// texts.

#include <string>

#include "HardwareSystemModule.h"
#include "core/FGLibLogger.h"
#include "core/SoftwareVersion.h"
#include "device/VNFG_Device.h"

// Turns the state bits and version numbers kept in `m_hwInfo` and its system module into a status
// record or a short text. The status record is the base: the text form of `DeviceStatus` requests
// one, words its bits, and `DeviceStatusString` keeps that text for callers who need a C string.
// The firmware text reads the module's status word directly, while the software text needs only
// the minimal version in `m_hwInfo`. Methods that use the module test for it first, and without
// one they log the fact and report failure.
VNFG_BIND_UNIT_LOGGER("VNFG_Device");

namespace {

void LogNoModule(bool withExit) {
    VNLOG(Poco::Message::PRIO_ERROR, "No valid hardware system module");
    if (withExit) VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error false (0x%X)", 0u);
}

void RemoveSuffix(std::string& text, const std::string& suffix) {
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.erase(text.size() - suffix.size());
}

}  // namespace

bool VNFG_Device::CameraAccessEnabled() const {
    if (!m_hwInfo.systemModule) {
        LogNoModule(true);
        return false;
    }
    if ((m_hwInfo.systemModule->EnabledFacilities() & SYSTEM_FACILITY_CAMERA_ACCESS) == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "SYSTEM_FACILITY_CAMERA_ACCESS disabled");
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error false (0x%X)", 0u);
        return false;
    }
    return true;
}

bool VNFG_Device::DeviceStatus(_VNDEVICE_STATUS* status) const {
    if (status == nullptr) return false;
    status->errors = 0;
    if (!m_hwInfo.systemModule) {
        LogNoModule(true);
        return false;
    }
    const HardwareSystemModule& module = *m_hwInfo.systemModule;
    const uint64_t memory = module.DeviceInfo().memoryModule;
    // A board that does not ask for the memory module raises no error, whether or not one is
    // installed.
    if ((memory & VNHW_MEMORY_MODULE_REQUIRED) != 0 && (memory & VNHW_MEMORY_MODULE_INSTALLED) == 0)
        status->errors |= VNDEVICE_STATUS_ERROR_MEMORY_MODULE_MISSING;
    // A record of version 0 or 1 keeps whatever its warnings field held, so the caller must set
    // `version` before the call.
    if (status->version > 1) {
        status->warnings = 0;
        if ((module.FirmwareStatus() & OLD_VERSIONING) != 0)
            status->warnings |= VNDEVICE_STATUS_WARNING_FIRMWARE_UPDATE_REQUIRED;
    }
    return true;
}

std::string VNFG_Device::DeviceStatus() const {
    _VNDEVICE_STATUS status{};
    // Version 2 makes the call below fill the warnings too; with the zeroed version no firmware
    // warning could reach the text.
    status.version = 2;
    if (!DeviceStatus(&status)) return "E: Internal error";
    if (status.errors == 0 && status.warnings == 0) return "Ok";
    std::string text;
    if ((status.errors & VNDEVICE_STATUS_ERROR_MEMORY_MODULE_MISSING) != 0)
        text += " E: SODIMM required but not installed on the device; ";
    if ((status.warnings & VNDEVICE_STATUS_WARNING_FIRMWARE_UPDATE_REQUIRED) != 0)
        text += " W: Firmware update required; ";
    // Each part carries its own leading space and trailing "; ", so they join in either
    // combination and only the outer ends are cut here.
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    RemoveSuffix(text, "; ");
    return text;
}

// The pointer leads into `m_statusText`, which the next call on the same object replaces, so a
// caller who keeps the text must copy it.
const char* VNFG_Device::DeviceStatusString() const {
    m_statusText = DeviceStatus();
    return m_statusText.c_str();
}

std::string VNFG_Device::FirmwareStatus() const {
    if (!m_hwInfo.systemModule) {
        LogNoModule(false);
        return "Internal error";
    }
    const HardwareSystemModule& module = *m_hwInfo.systemModule;
    const uint64_t word = module.FirmwareStatus();
    if (word == 0) return "Ok";
    std::string text = "W:";
    if ((word & OLD_VERSIONING) != 0) {
        // The major number is the upper half of the word and the minor its lowest byte: 0x00020005
        // reads as 2.5, and bits 8 to 15 are not shown.
        const uint32_t old = module.DeviceInfo().firmwareVersion;
        text += " old versioning " + std::to_string((old >> 16) & 0xFFFF) + "." + std::to_string(old & 0xFF) + ",";
    }
    // The three bits share one text: an outdated major version makes the update "required", minor
    // or patch alone only "suggested".
    if ((word & (FIRMWARE_MAJOR_OUTDATED | FIRMWARE_MINOR_OUTDATED | FIRMWARE_PATCH_OUTDATED)) != 0) {
        const HardwareSystemModule::FirmwareVersion& required = module.MinimalFirmware();
        const std::string update = std::string(" Firmware ") +
                                   ((word & FIRMWARE_MAJOR_OUTDATED) != 0 ? "required" : "suggested") + ": " +
                                   std::to_string(required.major) + "." + std::to_string(required.minor) + "." +
                                   std::to_string(required.patch);
        VNLOG(Poco::Message::PRIO_WARNING, "%s", update.c_str());
        text += update + ",";
    }
    if ((word & SOME_FACILITY_DISABLED) != 0) text += " some facility disabled, see logs for details,";
    RemoveSuffix(text, ",");
    return text;
}

std::string VNFG_Device::SoftwareStatus() const {
    const uint32_t major = m_hwInfo.minimalSoftwareMajor;
    const uint32_t minor = m_hwInfo.minimalSoftwareMinor;
    const uint32_t build = m_hwInfo.minimalSoftwareThird;
    VNLOG(Poco::Message::PRIO_INFORMATION, "MinimalSoftwareVersion: %u.%u.%u", major, minor, build);
    // The hardware layer fills the minimal version only for firmware that
    // states one.
    const bool present = (major | minor | build) != 0;
    // Versions compare as one packed word, so 5.2.1 becomes 0x050201, and an equal version
    // satisfies the requirement. Minor and build must stay below 256, or they carry into the field
    // above.
    if (!present || (major << 16) + (minor << 8) + build <= VNFG_VERSION_WORD) return "Ok";
    VNLOG(Poco::Message::PRIO_ERROR, "The minimal Software Version requirement for this firmware is not satisfied");
    return "OUTDATED!!! Min required: " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(build);
}
