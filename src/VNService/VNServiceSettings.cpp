/*
 * Gives each service setting a typed function with its key and default in one place, all in the
 * global scope. Nothing is cached here: each call asks the settings library again. Only the
 * start-on-boot setting is also written.
 */
#include "VNServiceSettings.h"

#include "VNSettings.h"

namespace VNServiceSettings {

// Shared by the reader and the writer below, so that both address the same entry.
const char* const PoCXPStartOnBootKey = "VNService.PoCXPMonitor.StartOnBoot.(Default)";

namespace {

// The value starts as the default, so a read that leaves it alone still returns the default.
bool ReadBool(VNSettings::FeatureType type, const char* key, bool defaultValue, const char* description = nullptr) {
    bool value = defaultValue;
    VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, type, key, value, defaultValue, true, description);
    return value;
}

uint32_t ReadU32(VNSettings::FeatureType type, const char* key, uint32_t defaultValue,
                 const char* description = nullptr) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, type, key, value, defaultValue, true, description);
    return value;
}

}  // namespace

// Returns "VNDaemon" when nothing else is set, as a std::string, so callers need not handle the
// settings library's string type.
std::string IpcAddress() {
    VORN::kcstring address;
    VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNServiceIpcAddress", address, "VNDaemon",
                          true, nullptr);
    return address.str();
}

// With the default 0, VNServicePocoHost::main starts its task without waiting.
uint32_t DelayStart() {
    return ReadU32(VNSettings::FT_DEBUG, "VNService.DelayStart", 0,
                   "Delay VNServicePocoHost::main() for given number of milliseconds. Used to attach debugger.");
}

uint32_t DelayInit() {
    return ReadU32(VNSettings::FT_DEBUG, "VNService.DelayInit", 0,
                   "Delay VNServicePimpl::Initialize() for given number of milliseconds. Used to attach debugger.");
}

bool InterruptSharing() { return ReadBool(VNSettings::FT_BETA, "VNService.InterruptSharing.(Default)", true); }

bool PoCXPStartOnBoot() { return ReadBool(VNSettings::FT_CONF_PUBLIC, PoCXPStartOnBootKey, true); }

// True only when the library reports 0. Scope and feature type must stay the same as in
// PoCXPStartOnBoot, or the value written would not be the one read.
bool SetPoCXPStartOnBoot(bool on) {
    return VNSettings::Set<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC, PoCXPStartOnBootKey, on,
                                 nullptr) == 0;
}

bool RestartOnResume() { return ReadBool(VNSettings::FT_CONF, "VNService.RestartOnResume", false); }

bool ResumeOnAutomatic() {
    return ReadBool(VNSettings::FT_DEBUG, "VNService.Windows.ResumeProcOn-PBT_APMRESUMEAUTOMATIC", true);
}

// Windows sends the automatic event at every wake-up and the suspend event in addition when a user
// is there; by default only the switch for the first is on.
bool ResumeOnSuspend() {
    return ReadBool(VNSettings::FT_DEBUG, "VNService.Windows.ResumeProcOn-PBT_APMRESUMESUSPEND", false);
}

uint32_t LoopPeriod() { return ReadU32(VNSettings::FT_CONF, "VNService.LoopPeriod", 2000); }

uint32_t ThreadStreamHandlerSingle() { return ReadU32(VNSettings::FT_CONF, "ThreadStreamHandlerSingle", 0); }

uint32_t ThreadStreamHandlerPriority() { return ReadU32(VNSettings::FT_CONF, "ThreadStreamHandlerPriority", 10); }

}  // namespace VNServiceSettings
