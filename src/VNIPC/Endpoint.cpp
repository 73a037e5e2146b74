#include "VNIPCEndpoint.h"

#include <unistd.h>

#include "VNIpcFolder.h"

namespace VNIPC {

namespace {
constexpr const char* EndpointScheme = "ipc://";
constexpr const char* EndpointSuffix = ".TXT";
constexpr const char* TrayEndpoint = "VNTray";
}  // namespace

std::string EndpointPath(const std::string& name) {
    const std::string folder = VORN::IpcFolder();
    return folder + (folder == "/" ? "" : "/") + name + EndpointSuffix;
}

std::string EndpointAddress(const std::string& name) { return EndpointScheme + EndpointPath(name); }

std::string TrayEndpointName() {
    const uid_t user = ::geteuid();
    return user == 0 ? std::string(TrayEndpoint) : std::string(TrayEndpoint) + "." + std::to_string(user);
}

}  // namespace VNIPC
