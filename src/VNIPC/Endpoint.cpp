#include "VNIPCEndpoint.h"

#include <sys/un.h>
#include <unistd.h>

#include "VNIpcFolder.h"

namespace VNIPC {

namespace {
constexpr const char* EndpointScheme = "ipc://";
constexpr const char* EndpointSuffix = ".TXT";
constexpr const char* TrayEndpoint = "VNTray";
constexpr const char* ServiceEndpoint = "VNDaemon";
}  // namespace

std::string EndpointPath(const std::string& name) {
    const std::string folder = VORN::IpcFolder();
    // The root folder already ends in a slash: "/" gives "/VNDaemon.TXT", "/run/x" gives
    // "/run/x/VNDaemon.TXT".
    return folder + (folder == "/" ? "" : "/") + name + EndpointSuffix;
}

std::string EndpointAddress(const std::string& name) { return EndpointScheme + EndpointPath(name); }

std::string EndpointPathRefusal(const std::string& name) {
    const std::string path = EndpointPath(name);
    if (path.size() <= MaxEndpointPathBytes) return std::string();
    return "the IPC folder '" + VORN::IpcFolder() + "' is too long: the endpoint path '" + path + "' has " +
           std::to_string(path.size()) + " bytes, a local socket's path at most " +
           std::to_string(MaxEndpointPathBytes) + "; name a shorter folder (" + VORN::IpcFolderVariable + " or " +
           VORN::IpcFolderSettingName + ")";
}

std::string IpcFolderRefusal() {
    // Both names are tested since either can be the longer: VNDaemon has 8 characters, the tray's
    // 6 for root but 11 for user 1000 ("VNTray.1000").
    const std::string service = EndpointPathRefusal(ServiceEndpoint);
    return service.empty() ? EndpointPathRefusal(TrayEndpointName()) : service;
}

std::string TrayEndpointName() {
    const uid_t user = ::geteuid();
    return user == 0 ? std::string(TrayEndpoint) : std::string(TrayEndpoint) + "." + std::to_string(user);
}

static_assert(MaxEndpointPathBytes == sizeof(sockaddr_un::sun_path) - 1, "a socket path ends with a zero byte");

}  // namespace VNIPC
