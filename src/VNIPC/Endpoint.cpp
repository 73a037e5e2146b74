#include "VNIPCEndpoint.h"

#include "VNIpcFolder.h"

namespace VNIPC {

namespace {
constexpr const char* EndpointScheme = "ipc://";
constexpr const char* EndpointSuffix = ".TXT";
}  // namespace

std::string EndpointPath(const std::string& name) {
    const std::string folder = VORN::IpcFolder();
    return folder + (folder == "/" ? "" : "/") + name + EndpointSuffix;
}

std::string EndpointAddress(const std::string& name) { return EndpointScheme + EndpointPath(name); }

}  // namespace VNIPC
