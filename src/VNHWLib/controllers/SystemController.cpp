/*
 * Keeps what is known of a board: its capability bits, the facilities enabled from them, its
 * classification and how its firmware compares with the required minimum. Init comes first and
 * reads the 64 capability bits from the hardware; LoadDeviceJSON then applies the descriptor,
 * which can force bits on or off and raise the minimum. PostDeviceOpen finally reads the firmware
 * version and checks it. Findings gather as flags in m_firmwareStatus, which the code here only
 * adds to. The hardware's bits and the effective ones are held apart, so forcing a bit does not
 * change what the hardware reported.
 */
#include "SystemController.h"

#include <mutex>

#include "CleanupList.h"
#include "DescriptorAddressFilters.h"
#include "VNHWBoardInfo.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNHexString.h"
#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

// A flash word that was never written.
constexpr uint32_t ERASED_WORD = 0xFFFFFFFF;

// The named capability bits, in table order.
const SystemController::Capability kCapabilities[] = {
    {SYSTEM_CAPABILITY_DMA, "DMA", 0},
    {SYSTEM_CAPABILITY_IO, "IO", 1},
    {SYSTEM_CAPABILITY_ImageProcessing, "ImageProcessing", 2},
    {SYSTEM_CAPABILITY_PowerMonitoring, "PowerMonitoring", 3},
    {SYSTEM_CAPABILITY_DEBUG_FIRMWARE, "DEBUG_FIRMWARE", 5},
    {SYSTEM_CAPABILITY_DVX, "DVX", 6},
    {SYSTEM_CAPABILITY_OSR, "OSR", 7},
    {SYSTEM_CAPABILITY_CsrConfigured, "CsrConfigured", 8},
    {SYSTEM_CAPABILITY_VersionRegisters, "VersionRegisters", 9},
    {SYSTEM_CAPABILITY_ArbiterConfigured, "ArbiterConfigured", 10},
    {SYSTEM_CAPABILITY_FgCSR, "FgCSR", 11},
    {SYSTEM_CAPABILITY_DmaUnalignedAccess, "DmaUnalignedAccess", 12},
    {SYSTEM_CAPABILITY_CXP_HOST_TRIGGER_COUNTER, "CXP_HOST_TRIGGER_COUNTER", 13},
    {SYSTEM_CAPABILITY_NewSequencer, "NewSequencer", 14},
    {SYSTEM_CAPABILITY_Minimal, "Minimal", 15},
    {SYSTEM_CAPABILITY_MacomController, "MacomController", 16},
    {SYSTEM_CAPABILITY_SoftwareCommandController, "SoftwareCommandController", 17},
    {SYSTEM_CAPABILITY_HostIPController, "HostIPController", 19},
    {SYSTEM_CAPABILITY_DecoderConfigured, "DecoderConfigured", 20},
    {SYSTEM_CAPABILITY_FanController, "FanController", 21},
    {SYSTEM_CAPABILITY_ArbiterConfiguredPerChannel, "ArbiterConfiguredPerChannel", 22},
    {SYSTEM_CAPABILITY_MinimalSoftwareVersion, "MinimalSoftwareVersion", 23},
    {SYSTEM_CAPABILITY_GlobalInterrupsConfigured, "GlobalInterrupsConfigured", 25},
    {SYSTEM_CAPABILITY_TransceiverReconfigBus, "TransceiverReconfigBus", 27},
};

// The process-wide capability-name table, indexed by bit number.
std::mutex g_capabilityNamesMutex;
// Shared by all controllers, so access goes through the mutex above.
std::vector<SystemController::Capability> g_capabilityNames;

// Puts each row at the index of its bit number. Bits 4, 18, 24 and 26 have no row and keep an
// empty entry, so the 24 rows make a table of 28. Every constructor call refills the table;
// clearing it first under the lock gives the same content each time.
void FillCapabilityNames() {
    std::lock_guard<std::mutex> lock(g_capabilityNamesMutex);
    g_capabilityNames.clear();
    for (const SystemController::Capability& row : kCapabilities) {
        // Grow before the assignment: bit 5 after bit 3 takes the size from 4 to 6 and leaves
        // entry 4 empty.
        if (g_capabilityNames.size() <= row.bit) g_capabilityNames.resize(row.bit + 1);
        g_capabilityNames[row.bit] = row;
    }
}

uint64_t ReadMaskSetting() {
    uint64_t mask = 0;
    VNSettings::Get<uint64_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNHWLib.MaskHardwareSystemCapabilities",
                              mask, 0, true, nullptr);
    return mask;
}

// "major.minor.patch" in unsigned decimal; missing numbers are 0 and parsing
// stops at the first character that does not fit.
HardwareSystemModule::FirmwareVersion ParseVersion(const std::string& text) {
    // "2.10.3" gives 2, 10, 3; "4.x" gives 4, 0, 0; "1..5" gives 1, 0, 0, because no digit follows
    // the first dot. An empty text, or one with a leading letter, gives 0.0.0.
    uint32_t numbers[3] = {0, 0, 0};
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // From the second number on, a dot must come directly after the previous digits;
            // anything else ends the parse with the remaining numbers at 0.
            if (pos >= text.size() || text[pos] != '.') break;
            ++pos;
        }
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') break;
        uint32_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[pos] - '0');
            ++pos;
        }
        numbers[i] = value;
    }
    HardwareSystemModule::FirmwareVersion version;
    version.major = numbers[0];
    version.minor = numbers[1];
    version.patch = numbers[2];
    return version;
}

// Strict order, so equal versions are not newer. The first differing number decides: 2.0.0 is
// newer than 1.9.9.
bool IsNewer(const HardwareSystemModule::FirmwareVersion& a, const HardwareSystemModule::FirmwareVersion& b) {
    if (a.major != b.major) return a.major > b.major;
    if (a.minor != b.minor) return a.minor > b.minor;
    return a.patch > b.patch;
}

}  // namespace

// The base gets an empty section because the descriptor arrives later, through LoadDeviceJSON. The
// controller's own table stays in row order without gaps, unlike the shared one, which is indexed
// by bit.
SystemController::SystemController(VNHW_HANDLE_STRUCT& record) : AbstractHWController(record, Json::Value()) {
    for (const Capability& row : kCapabilities) {
        m_capabilityTable.push_back(row);
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, "Capability", "[%d]: %d: '%s'", __LINE__, row.bit,
                                                row.name.c_str());
    }
    FillCapabilityNames();
}

SystemController::~SystemController() = default;

// Returns a copy made under the lock, so the caller can walk through it while another controller
// refills the table.
std::vector<SystemController::Capability> SystemController::CapabilityNames() {
    std::lock_guard<std::mutex> lock(g_capabilityNamesMutex);
    return g_capabilityNames;
}

std::string SystemController::DeviceXMLFileName() const { return m_deviceXMLFileName; }

uint64_t SystemController::EnabledFacilities() const { return m_enabledFacilities; }

void SystemController::Reset() {}
void SystemController::DeviceEnable() {}
void SystemController::DeviceDisable() {}

VNHWSTATUS SystemController::ReadHardwareCapabilities() {
    uint32_t words[2] = {0, 0};
    const VNHWSTATUS status = ReadRegisters(SYSTEM_BAR, SYSTEM_CAPABILITIES_OFFSET, words, 2);
    // The first word holds the low half: words 0x3 and 0x1 give 0x100000003. The cast must come
    // before the shift, since shifting a 32-bit value by 32 is undefined. After a failed read the
    // member keeps its former value.
    if (status == HW_OK) m_hardwareCapabilities = static_cast<uint64_t>(words[1]) << 32 | words[0];
    return status;
}

VNHWSTATUS SystemController::Init() {
    VNLOG_SCOPE(scope);
    const VNHWSTATUS readStatus = ReadHardwareCapabilities();

    const uint64_t mask = ReadMaskSetting();
    if (mask != 0) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Hardware capabilities are masked by 'MaskHardwareSystemCapabilities' setting 0x%lX",
              static_cast<unsigned long>(mask));
    }
    // The mask is taken off the hardware bits themselves, so the version handling follows it too.
    // Masking 0x200 out of 0x203 leaves 0x003: bit 9, VersionRegisters, is gone, and the board is
    // treated as one with old versioning. A mask of 0 changes nothing.
    m_hardwareCapabilities &= ~mask;

    m_status = readStatus;
    // On a failed read the effective capabilities are not assigned; the status is also kept in
    // m_status.
    if (readStatus != HW_OK) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error systemCapabilitiesReadStatus (0x%X)",
                         static_cast<unsigned>(readStatus));
        return readStatus;
    }
    if ((m_hardwareCapabilities & SYSTEM_CAPABILITY_VersionRegisters) == 0) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Version register is not implemented in hardware, marking m_FirmwareStatus with OLD_VERSIONING");
        m_firmwareStatus |= OLD_VERSIONING;
    }
    // A plain assignment: bits forced or cleared by a descriptor before this point would be lost,
    // which is why Init has to run ahead of LoadDeviceJSON.
    m_systemCapabilities = m_hardwareCapabilities;
    VNLOG(Poco::Message::PRIO_INFORMATION, "System Capabilities (before OverrideSytemCapabilities): 0x%lX",
          static_cast<unsigned long>(m_systemCapabilities));
    LogSystemCapabilities();
    VNLOG_SCOPE_EXIT(scope, scope.priority, "Returning success systemCapabilitiesReadStatus (0x%X)",
                     static_cast<unsigned>(HW_OK));
    return HW_OK;
}

VNHWSTATUS SystemController::LoadDeviceJSON(const Json::Value& section) {
    VNLOG_SCOPE(scope);
    // A null section is accepted and behaves as an empty one. Other types are turned away here
    // because JsonCpp does not allow member lookup by name on them.
    if (!section.isNull() && !section.isObject()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_INVALID_JSON_FILE, \"Device\" section is not an object");
        return HW_INVALID_JSON_FILE;
    }
    m_descriptor = section;

    const VNHWSTATUS filteredAddressesLoadStatus =
        LoadDeviceJSON_FilteredAddresses(m_record, section["bar_memory_filtered"]);
    // A descriptor without filtered addresses is normal and goes on; other errors end the load
    // before any board data is read.
    if (filteredAddressesLoadStatus != HW_OK && filteredAddressesLoadStatus != HW_NO_PARAMETERS_SECTION) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error filteredAddressesLoadStatus (0x%X)",
                         static_cast<unsigned>(filteredAddressesLoadStatus));
        return filteredAddressesLoadStatus;
    }

    // Has to precede ApplyOnBoardMemory, which tests the memory size fetched here; the other way
    // round, the fetch would overwrite the substituted size.
    UpdateBoardInfo();
    ApplyOnBoardMemory(section);
    LoadCapabilityMembers(section);
    ReadMinimalFirmware(section);

    // A failure here ends the load, but the capabilities and the minimum firmware taken from the
    // section stay in force.
    const VNHWSTATUS classificationStatus = LoadClassification(section);
    if (classificationStatus != HW_OK) {
        scope.priority = Poco::Message::PRIO_ERROR;
        return classificationStatus;
    }

    const Json::Value& generation = section["generation"];
    // A missing or non-integer member is ignored and leaves the generation as it was.
    if (generation.isInt()) {
        m_generation = static_cast<uint32_t>(generation.asInt());
        VNLOG(Poco::Message::PRIO_INFORMATION, "\"DeviceGeneration\" found: %u", m_generation);
    }

    // A malformed cleanup list only loses the list.
    LoadDeviceJSON_CleanupSequence(m_record, section["CleanupSequence"]);

    const Json::Value& minRevision = section["pocxp_i2c_monitor_min_rev"];
    if (minRevision.isInt()) {
        SetPoCXP_I2CMonitor_MinRev(static_cast<uint64_t>(minRevision.asInt64()));
        VNLOG(Poco::Message::PRIO_INFORMATION, "\"pocxp_i2c_monitor_min_rev\" found: %lu",
              static_cast<unsigned long>(m_minI2CMonitorRevision));
    }
    VNLOG_SCOPE_EXIT(scope, scope.priority, "Returning success HW_OK (0x%X)", static_cast<unsigned>(HW_OK));
    return HW_OK;
}

// A board record that was never written lacks the memory size: the
// descriptor's "on_board_memory" (else 1024) stands in for it. The flash is
// not written. Only the memory-size word tells: the reserved words of a
// written record hold 0xFF bytes too.
void SystemController::ApplyOnBoardMemory(const Json::Value& section) {
    VNHW_BOARD_INFO& board = m_deviceInfo.boardInfo;
    if (board.memorySize != ERASED_WORD) return;
    board.memorySize = 1024;
    const Json::Value& onBoardMemory = section["on_board_memory"];
    if (onBoardMemory.isInt()) board.memorySize = static_cast<uint32_t>(onBoardMemory.asInt());
}

VNHWSTATUS SystemController::LoadCapabilityMembers(const Json::Value& section) {
    // Takes one hex string or an array of them, whose values are ORed: "0x1" and "0x200" give
    // 0x201. Array elements that are not strings are skipped, and a total of 0 forces nothing.
    const Json::Value& forced = section["system_capabilities"];
    uint64_t bits = 0;
    if (forced.isString()) {
        bits = HexString2Uint64(forced.asString());
    } else if (forced.isArray()) {
        for (const Json::Value& element : forced)
            if (element.isString()) bits |= HexString2Uint64(element.asString());
    }
    if (bits != 0) OverrideSytemCapabilities(bits);

    // Applied after the forced bits, so a bit named in both members ends up off. Only a single
    // string is accepted here, not an array.
    const Json::Value& off = section["system_capabilities_off"];
    if (off.isString()) ClearSytemCapabilities(HexString2Uint64(off.asString()));
    return HW_OK;
}

VNHWSTATUS SystemController::LoadClassification(const Json::Value& section) {
    // Both members are optional, and one that is not a string is ignored; a string missing from
    // its map is an error. The classification is stored before the protocol is checked, so it
    // remains set when the protocol is refused.
    const Json::Value& classification = section["classification"];
    if (classification.isString()) {
        const std::string text = classification.asString();
        const auto& map = VORN::DeviceClassificationMap();
        const auto found = map.find(text);
        if (found == map.end()) {
            VNLOG(Poco::Message::PRIO_ERROR, "Specified unsupported DeviceClassification %s", text.c_str());
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_PARAMETER (0x%X)",
                  static_cast<unsigned>(HW_WRONG_PARAMETER));
            return HW_WRONG_PARAMETER;
        }
        m_classification = found->second;
        VNLOG(Poco::Message::PRIO_INFORMATION, "\"DeviceClassification\" found: %s", text.c_str());
    }

    const Json::Value& protocol = section["protocol"];
    if (protocol.isString()) {
        const std::string text = protocol.asString();
        const auto& map = VORN::DeviceCommunicationProtocolMap();
        const auto found = map.find(text);
        if (found == map.end()) {
            VNLOG(Poco::Message::PRIO_ERROR, "Specified unsupported DeviceCommunicationProtocol %s", text.c_str());
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_PARAMETER (0x%X)",
                  static_cast<unsigned>(HW_WRONG_PARAMETER));
            return HW_WRONG_PARAMETER;
        }
        m_protocol = found->second;
    }
    return HW_OK;
}

void SystemController::UpdateBoardInfo() { VNHW_GetBoardInfo(VNHWHANDLE(m_record.handle), m_deviceInfo.boardInfo); }

HardwareSystemModule::FirmwareVersion SystemController::ReadFirmwareVersion() {
    VNHWINFO& info = m_deviceInfo;
    // Cleared first so that a major version from an earlier call cannot pass for a new one should
    // the call below leave the field alone.
    info.newVersionMajor = 0;
    VNHW_GetInfo(VNHWHANDLE(m_record.handle), &info);
    // The information record refers to this controller; keeping that
    // reference in the controller's own copy would keep it alive forever.
    info.systemModule.reset();

    FirmwareVersion firmware;
    // Tests the hardware bits, so a VersionRegisters bit forced by the descriptor does not switch
    // the source of the version.
    if ((m_hardwareCapabilities & SYSTEM_CAPABILITY_VersionRegisters) != 0) {
        firmware.major = info.newVersionMajor;
        firmware.minor = info.newVersionMinor;
        firmware.patch = info.newVersionThird;
    } else {
        // The old form packs two numbers into one word: 0x0003000C is major 3, minor 12. It
        // carries no patch number.
        firmware.major = info.firmwareVersion >> 16;
        firmware.minor = info.firmwareVersion & 0xFFFF;
    }
    return firmware;
}

// Compares with the minimum gathered so far; a minimum raised after this call is not checked until
// the next one.
void SystemController::PostDeviceOpen() { CheckFirmwareVersion(ReadFirmwareVersion()); }

// Adds at most one flag per call, for the first number that falls short. Against a minimum of
// 2.5.1, firmware 1.9.0 is major outdated, 2.4.9 minor outdated and 2.5.0 patch outdated.
void SystemController::CheckFirmwareVersion(const FirmwareVersion& firmware) {
    const FirmwareVersion& minimum = m_minimalFirmware;
    if (minimum.major > firmware.major) {
        VNLOG(Poco::Message::PRIO_ERROR, "Firmware major version %d outdated", firmware.major);
        m_firmwareStatus |= FIRMWARE_MAJOR_OUTDATED;
        return;
    }
    // A higher major version passes whatever its minor and patch: 3.0.0 satisfies 2.5.1.
    if (minimum.major != firmware.major) return;
    if (minimum.minor > firmware.minor) {
        VNLOG(Poco::Message::PRIO_WARNING, "Firmware minor version %d outdated", firmware.minor);
        m_firmwareStatus |= FIRMWARE_MINOR_OUTDATED;
    } else if (minimum.minor == firmware.minor && minimum.patch > firmware.patch) {
        VNLOG(Poco::Message::PRIO_WARNING, "Firmware patch version %d outdated", firmware.patch);
        m_firmwareStatus |= FIRMWARE_PATCH_OUTDATED;
    }
}

void SystemController::SetMinimalFirmware(uint32_t major, uint32_t minor, uint32_t patch) {
    FirmwareVersion version;
    version.major = major;
    version.minor = minor;
    version.patch = patch;
    // The minimum only rises: after 2.1.0, a request for 1.9.9 changes nothing. Several sources
    // can therefore state a minimum in any order, and the strictest one wins.
    if (IsNewer(version, m_minimalFirmware)) m_minimalFirmware = version;
}

// Anything but an object with a string member is ignored. A text that does not parse becomes
// 0.0.0, which can never raise the minimum.
void SystemController::ReadMinimalFirmware(const Json::Value& object) {
    if (!object.isObject()) return;
    const Json::Value& text = object["min_fw_version"];
    if (!text.isString()) return;
    const FirmwareVersion version = ParseVersion(text.asString());
    SetMinimalFirmware(version.major, version.minor, version.patch);
}

bool SystemController::IsHardwareCapableI2C_PowerMonitoring() const {
    const uint64_t revision = m_deviceInfo.boardInfo.revision;
    // The first test keeps an unset minimum from being compared as if it were a real revision.
    // With a minimum of 3, a board of revision 2 fails and one of revision 3 passes, provided it
    // also has the capability.
    return m_minI2CMonitorRevision != NO_I2C_MONITOR_REVISION && revision >= m_minI2CMonitorRevision &&
           HasCapability(SYSTEM_CAPABILITY_PowerMonitoring);
}

// Adds the need for at least one PoCXP channel to what the hardware offers.
bool SystemController::IsSystemCapableI2C_PowerMonitoring() const {
    return IsHardwareCapableI2C_PowerMonitoring() && m_record.pocxpChannelCount > 0;
}

void SystemController::SetEnabledFacility(uint64_t bits) { m_enabledFacilities |= bits; }

void SystemController::ClearEnabledFacility(uint64_t bits) {
    m_enabledFacilities &= ~bits;
    // The flag is set even when none of the given bits was enabled, and enabling a facility again
    // does not take it back.
    m_firmwareStatus |= SOME_FACILITY_DISABLED;
}

void SystemController::SetPoCXP_I2CMonitor_MinRev(uint64_t revision) { m_minI2CMonitorRevision = revision; }

uint64_t SystemController::GetPoCXP_I2CMonitor_MinRev() const { return m_minI2CMonitorRevision; }

void SystemController::SetEnabledFacilities() {
    // Starts over from the basic set, so changes made through SetEnabledFacility and
    // ClearEnabledFacility are lost. Either early return below leaves the board with this set
    // alone.
    m_enabledFacilities = SYSTEM_FACILITY_BASIC;
    if (!HasCapability(SYSTEM_CAPABILITY_VersionRegisters)) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Version register is not implemented. Hardware facilities will be limited. (Currently forced System "
              "Capabilities 0x%lX)",
              static_cast<unsigned long>(m_forcedCapabilities));
        return;
    }
    const uint64_t memoryModule = m_deviceInfo.memoryModule;
    // Only a module that is required and absent limits the board; one that is not required may be
    // missing.
    if ((memoryModule & VNHW_MEMORY_MODULE_REQUIRED) != 0 && (memoryModule & VNHW_MEMORY_MODULE_INSTALLED) == 0) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "SODIMM required but not installed. Hardware facilities will be limited. (Currently forced System "
              "Capabilities 0x%lX)",
              static_cast<unsigned long>(m_forcedCapabilities));
        return;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "All hardware facilities will be enabled.");
    m_enabledFacilities |= SYSTEM_FACILITY_FULL | SYSTEM_FACILITY_CAMERA_ACCESS | SYSTEM_FACILITY_DMA;
}

void SystemController::OverrideSytemCapabilities(uint64_t bits) {
    if (bits == 0) return;
    // Holds the bits of the latest call only, not the sum of all calls, and is recorded even if
    // the capabilities already contained them.
    m_forcedCapabilities = bits;
    const uint64_t old = m_systemCapabilities;
    m_systemCapabilities |= bits;
    // Nothing is logged unless a bit was added: forcing 0x6 onto 0x3 gives 0x7, while forcing 0x2
    // onto it ends here. The enabled facilities are not recomputed in this method.
    if (m_systemCapabilities == old) return;
    VNLOG(Poco::Message::PRIO_WARNING, "System Capabilities 0x%lX forcibly ORed with 0x%lX, now 0x%lX",
          static_cast<unsigned long>(old), static_cast<unsigned long>(bits),
          static_cast<unsigned long>(m_systemCapabilities));
    LogSystemCapabilities();
}

void SystemController::ClearSytemCapabilities(uint64_t bits) {
    if (bits == 0) return;
    m_systemCapabilities &= ~bits;
    VNLOG(Poco::Message::PRIO_WARNING, "System Capabilities forcibly cleared with: 0x%lX, now 0x%lX",
          static_cast<unsigned long>(bits), static_cast<unsigned long>(m_systemCapabilities));
    // The facilities depend on the capabilities: with VersionRegisters cleared, only the basic set
    // remains.
    SetEnabledFacilities();
}

void SystemController::LogSystemCapabilities() {
    for (const Capability& row : CapabilityNames()) {
        if (row.name.empty()) continue;  // a bit number without a capability
        VNLOG(Poco::Message::PRIO_INFORMATION, "(%d)'SYSTEM_CAPABILITY_%s': %s", row.bit, row.name.c_str(),
              (row.mask & m_systemCapabilities) != 0 ? "yes" : "no");
    }
    // The register is read only when the firmware announces it, as its content means nothing
    // otherwise.
    if (HasCapability(SYSTEM_CAPABILITY_MinimalSoftwareVersion)) {
        uint32_t version = 0;
        ReadRegisters(SYSTEM_BAR, MINIMAL_SOFTWARE_VERSION_OFFSET, &version, 1);
        VNLOG(Poco::Message::PRIO_INFORMATION, "MinimalSoftwareVersion: 0x%X", version);
    } else {
        VNLOG(Poco::Message::PRIO_WARNING, "MinimalSoftwareVersion is not indicated by the firmware");
    }
}

// Lets code that holds only the device record pass on a minimum; without a controller in the
// record the call does nothing.
void ReadMinimalFirmware(VNHW_HANDLE_STRUCT& record, const Json::Value& object) {
    if (record.systemController) record.systemController->ReadMinimalFirmware(object);
}
