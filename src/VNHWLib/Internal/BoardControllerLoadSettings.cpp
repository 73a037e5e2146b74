/*
 * Reads two debug settings into one object that lives until the process ends and answers both
 * getters from it. Initializing g_loaded forces the read while the library loads, and later calls
 * return the stored values without asking VNSettings again.
 */
#include "BoardControllerLoadSettings.h"

#include "VNSettings.h"

namespace {

struct LoadSettings {
    uint32_t heartbeatsLogLevel = 0;
    int32_t switchToCxp2 = CXP2_SWITCH_AFTER_TOPOLOGY;

    LoadSettings() {
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG,
                                  "VNHWLib.CxpControl.Dumps._LogLevelHeartBeats", heartbeatsLogLevel, 0, true,
                                  "Log level of heartbeats messages (sent by Tessaro, received by a grabber");
        VNSettings::Get<int32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG,
                                 "VNHWMonitorStateMachine_CXPLinks.SwitchToCxp2", switchToCxp2,
                                 CXP2_SWITCH_AFTER_TOPOLOGY, true, nullptr);
    }
};

// The first caller builds the object, so a getter reached from another file's static initializer
// before g_loaded is set still gets values that have been read.
const LoadSettings& Settings() {
    // Never destroyed: threads still in the library use it while the process exits.
    static const LoadSettings& settings = *new LoadSettings;
    return settings;
}

// Reads the settings when the library loads.
const bool g_loaded = (Settings(), true);

}  // namespace

uint32_t CommandControllerHeartbeatsLogLevel() { return Settings().heartbeatsLogLevel; }

int32_t CXPLinksSwitchToCxp2() { return Settings().switchToCxp2; }
