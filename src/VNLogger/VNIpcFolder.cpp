/*
 * Works out the IPC folder afresh on each call: the environment variable comes first, then the
 * setting, and IpcFolder() replaces an unusable value with the default.
 */
#include "VNIpcFolder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "VNSettings.h"

namespace VORN {

namespace {

constexpr const char* IpcFolderSettingDescription =
    "Folder of the IPC endpoint files and, without VORN_ZANDREL_LOGS, of the service lock; every user of the "
    "system must name the same folder (VORN_ZANDREL_IPC, when set, takes precedence)";

std::string ConfiguredIpcFolder() {
    // A variable that is set but empty still wins over the setting; IpcFolder() then returns the
    // default.
    if (const char* variable = std::getenv(IpcFolderVariable)) return variable;
    VORN::kcstring setting;
    VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC, IpcFolderSettingName, setting,
                          DefaultIpcFolder, true, IpcFolderSettingDescription);
    return setting.str();
}

}  // namespace

std::string IpcFolder() {
    std::string folder = ConfiguredIpcFolder();
    if (folder.empty()) return DefaultIpcFolder;
    if (folder[0] != '/') {
        static std::atomic<bool> told{false};
        // The atomic exchange lets one caller print, even when several threads get here at once.
        if (!told.exchange(true))
            std::fprintf(stderr, "VNLogger: the IPC folder '%s' (%s or %s) is not an absolute path; using '%s'\n",
                         folder.c_str(), IpcFolderVariable, IpcFolderSettingName, DefaultIpcFolder);
        return DefaultIpcFolder;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // By now "/run/x//" has become "/run/x", while "/" is kept because the loop leaves the last
    // character.
    return folder;
}

}  // namespace VORN
