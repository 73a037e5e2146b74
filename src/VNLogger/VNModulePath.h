#pragma once

#include <dlfcn.h>

#include <string>

// Path of libVNLogger itself.
std::string get_path();

// Path of the module that holds the called copy of this function: it is
// compiled into every module that includes this header, so each module gets
// its own path.
static inline std::string get_this_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&get_this_path), &info) == 0 || info.dli_fname == nullptr) return std::string();
    return info.dli_fname;
}

// The folder of a module path: the text before its last "/", or the whole text.
std::string VN_ModuleDirectory(const std::string& modulePath);

// The folder of the calling module.
static inline std::string VN_GetCommonBinDirectory() { return VN_ModuleDirectory(get_this_path()); }
