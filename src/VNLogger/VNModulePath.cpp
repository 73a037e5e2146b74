/*
 * Asks the dynamic linker which file holds an address of this library, and cuts module paths down
 * to their folder.
 */
#include "VNModulePath.h"

std::string get_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&get_path), &info) == 0 || info.dli_fname == nullptr) return std::string();
    return info.dli_fname;
}

std::string VN_ModuleDirectory(const std::string& modulePath) {
    const std::string::size_type slash = modulePath.rfind('/');
    if (slash == std::string::npos) return modulePath;
    return modulePath.substr(0, slash);
}
