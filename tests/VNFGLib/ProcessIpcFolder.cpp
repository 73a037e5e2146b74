// An isolated test process (tests/isolate.sh gives it a log folder of its
// own) keeps its endpoint files in a folder of its own as well. The grabber
// library sends its tray notices to the fixed endpoint "VNTray": in the
// machine's shared folder, test processes running side by side would take
// that name from each other, and one test's notices would reach another
// test's listener. The programs a test starts inherit the folder.
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "VNIpcFolder.h"

namespace ProcessIpcFolder {
namespace {

bool UseOwnIpcFolder() {
    const char* logs = std::getenv("VORN_ZANDREL_LOGS");
    if (logs == nullptr || *logs == '\0' || std::getenv(VORN::IpcFolderVariable) != nullptr) return false;
    const std::string folder = std::string(logs) + "/ipc";  // short: socket paths are limited
    ::mkdir(folder.c_str(), 0700);
    return ::setenv(VORN::IpcFolderVariable, folder.c_str(), 0) == 0;
}

// Set before main, so before any endpoint of the process is made.
const bool kOwnIpcFolder = UseOwnIpcFolder();

}  // namespace
}  // namespace ProcessIpcFolder
