#include "VNIPCEndpoint.h"

namespace VNIPC {

namespace {
constexpr const char* EndpointScheme = "ipc://";
constexpr const char* EndpointFolder = "/tmp/";
constexpr const char* EndpointSuffix = ".TXT";
}  // namespace

std::string EndpointPath(const std::string& name) { return EndpointFolder + name + EndpointSuffix; }

std::string EndpointAddress(const std::string& name) { return EndpointScheme + EndpointPath(name); }

}  // namespace VNIPC
