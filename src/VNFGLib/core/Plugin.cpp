/*
 * Resolves the real folder of this library's own file and, given such a folder, opens an optional
 * plug-in beneath it and stores its handle and three hooks in the caller's record.
 */
#include "core/Plugin.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>

#include "VNModulePath.h"
#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {
constexpr const char* kPluginFolder = "__Plugins/";
constexpr const char* kPluginName = "VNFGLib_Plugin.dll";

template <class Hook>
Hook Lookup(void* handle, const char* name) {
    // A name that dlsym cannot find gives null, so each hook has to be tested by itself even when
    // the plug-in is loaded.
    return reinterpret_cast<Hook>(::dlsym(handle, name));
}
}  // namespace

std::string VNFGLib_LibraryFolder() {
    // get_this_path() names the module that holds this copy of it: this library.
    const std::string path = get_this_path();
    if (path.empty()) return std::string();
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    if (!resolved) return std::string();
    const std::string absolute(resolved.get());
    // "/opt/vn/lib/libx.so" gives "/opt/vn/lib", without the trailing slash that the loader adds
    // itself.
    return absolute.substr(0, absolute.rfind('/'));
}

void VNFGLib_LoadPlugin(const std::string& libraryFolder, VNFGLib_InitInternalParameters& record) {
    // Cleared first, so that the early returns below leave no stale pointer in the record.
    record.pluginHandle = nullptr;
    record.VNFGCAMERA_INFO2_Update = nullptr;
    record.VNFGCAMERA_XML_Path_Update = nullptr;
    record.VNFGCAMERA_XML_Content_Update = nullptr;
    // dlopen would resolve a relative path against the current directory, so only an absolute
    // folder goes further.
    if (libraryFolder.empty() || libraryFolder[0] != '/') return;

    const std::string path = libraryFolder + "/" + kPluginFolder + kPluginName;
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return;
    record.pluginHandle = handle;
    record.VNFGCAMERA_INFO2_Update = Lookup<VNFGCAMERA_INFO2_Update_t>(handle, "VNFGCAMERA_INFO2_Update");
    record.VNFGCAMERA_XML_Path_Update = Lookup<VNFGCAMERA_XML_Path_Update_t>(handle, "VNFGCAMERA_XML_Path_Update");
    record.VNFGCAMERA_XML_Content_Update =
        Lookup<VNFGCAMERA_XML_Content_Update_t>(handle, "VNFGCAMERA_XML_Content_Update");
    VNLOG(Poco::Message::PRIO_INFORMATION, "Plug-in '%s' loaded", path.c_str());
}
