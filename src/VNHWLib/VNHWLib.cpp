// The hardware layer's frame: process-wide tables, the initialisation call and
// the switches read from settings. Everything here is built when the module
// loads, in the order of the definitions below, and torn down in reverse at
// exit: the placeholder record, then the device records from slot 7 down,
// then the board table from its last entry to its first.

#include <mutex>

#include "Internal/VNHWFrame.h"
#include "Internal/VNHWLibLogger.h"
#include "Internal/vnhw_regs.h"
#include "VNSettings.h"

namespace {

uint32_t ReadU32Setting(VNSettings::FeatureType type, const char* name, uint32_t defaultValue,
                        const char* description) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, type, name, value, defaultValue, true, description);
    return value;
}

bool ReadBoolSetting(VNSettings::FeatureType type, const char* name, bool defaultValue, const char* description) {
    bool value = defaultValue;
    VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, type, name, value, defaultValue, true, description);
    return value;
}

}  // namespace

const char* const VNHW_REQUEST_FIELD_HWHANDLE = "HWHANDLE:";
const char* const VNHW_REQUEST_FIELD_CHANNEL = "CHANNEL:";
const char* const VNHW_REQUEST_FIELD_PCI = "PCI:";

VNHWLIB_BIND_UNIT_LOGGER();

VNHWProcessSwitches g_VNHWSwitches;

static const bool s_loggerDetailsRead = [] {
    g_VNHWSwitches.loggerDetailsConstruction =
        ReadU32Setting(VNSettings::FT_CONF, "Logger.Details.Construction", 0, "0 - sprintf, 1 - ostringstream");
    return true;
}();

DEVICE_INFO_DATA VNHW_DEVICES_INFO[VNHW_MAX_DEVICES];

static const bool s_sectionCheckRead = [] {
    g_VNHWSwitches.sectionCheckImmediately =
        ReadU32Setting(VNSettings::FT_ALPHA, "FGSTREAM.SectionCheckImmediately", 0, nullptr) != 0;
    return true;
}();

std::unique_ptr<VNHW_HANDLE_STRUCT> VNHW_HANDLE_STRUCT_PTRS[VNHW_MAX_DEVICES];

// Stands in for every free slot; never opened.
static VNHW_HANDLE_STRUCT s_placeholderRecord;

const VNHW_HANDLE_STRUCT_WRAPPER HW_HANDLE_ARRAY{};

static const bool s_interruptSwitchesRead = [] {
    g_VNHWSwitches.asyncInterruptDefault =
        ReadU32Setting(VNSettings::FT_DEBUG, "VNHWLib.AsyncInterrupt.(Default)", 1,
                       "Linux only: allow processing interrupts asyncroniously") != 0;
    g_VNHWSwitches.flashForcePerProcessReadWrite = ReadBoolSetting(
        VNSettings::FT_DEBUG, "VNHWLib.Flash.ForcePerProcessReadWrite", false,
        "In grabber sharing mode, force local flash read/write operations instead of routing them via service");
    return true;
}();

VN_FlexMutex::FastMux g_VNHW_I2CFastMux;

VNHWLib_InitParameters g_VNHWLib_InitParameters{};

VNHW_HANDLE_STRUCT& VNHW_HANDLE_STRUCT_WRAPPER::operator[](unsigned long slot) const {
    if (slot >= VNHW_MAX_DEVICES || !VNHW_HANDLE_STRUCT_PTRS[slot]) return s_placeholderRecord;
    return *VNHW_HANDLE_STRUCT_PTRS[slot];
}

void VNHW_Read_VNSettings() {
    static std::once_flag s_read;
    std::call_once(s_read, [] {
        g_VNHWSwitches.simulateHardware =
            ReadU32Setting(VNSettings::FT_CONF, "VNHWLib.SimulateHardware", 0, nullptr) != 0;
        VNLOG(Poco::Message::PRIO_INFORMATION, "VNHWLib.SimulateHardware: %s",
              g_VNHWSwitches.simulateHardware ? "true" : "false");
        g_VNHWSwitches.nonMetaInstantFPS =
            ReadU32Setting(VNSettings::FT_CONF, "VNHWLib.NonMetaInstantFPS", 1, nullptr) != 0;
        VNLOG(Poco::Message::PRIO_INFORMATION, "VNHWLib.NonMetaInstantFPS: %s",
              g_VNHWSwitches.nonMetaInstantFPS ? "true" : "false");
    });
}

VNHWSTATUS VNHW_Initialize(VNHWLib_InitParameters* params) {
    VNHW_Read_VNSettings();
    // Initialisation ends the program's start-up: the defaults read so far
    // reach the settings files together now.
    VNSettings::EndStartupBatch();
    if (params != nullptr) g_VNHWLib_InitParameters = *params;
    return HW_OK;
}

// Words of a FIFO core's status block.
static constexpr unsigned int FIFO_FILL_LEVEL_OFFSET = 8;
static constexpr unsigned int FIFO_STATUS_OFFSET = 12;
static constexpr uint32_t FIFO_STATUS_BAR = 2;

void LOG_HW_FIFO_STATUS(WD_Library& driver, const char* name, VNHW_HANDLE_STRUCT& record, unsigned int base) {
    if (!record.logDmaStatistics) return;
    const uint32_t status =
        VNHW_RegisterRead32(driver, record.driverDevice, FIFO_STATUS_BAR, base + FIFO_STATUS_OFFSET);
    const uint32_t fill =
        VNHW_RegisterRead32(driver, record.driverDevice, FIFO_STATUS_BAR, base + FIFO_FILL_LEVEL_OFFSET);
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "HW_FIFO_STATUS %s FIFO base=0x%x, status: max depth=%u, fill level==%u, "
          "RD_CSR_DESCRIPTOR_FILL_LEVEL==0x%X",
          name, base, status >> 16, status & 0xFFFFu, fill);
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "HW_FIFO_STATUS %s statuses of DMA write master and virtual fifo are not available on this hardware", name);
}
