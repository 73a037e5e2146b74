#include "VNMakeFolders.h"

#include <sys/stat.h>

#include <cerrno>

namespace VORN {

bool MakeFolders(const std::string& path, mode_t mode) {
    for (std::string::size_type slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat info {};
        if (!part.empty() && ::stat(part.c_str(), &info) != 0) {
            if (::mkdir(part.c_str(), mode) == 0) {
                if (::chmod(part.c_str(), mode) != 0) return false;
            } else if (errno != EEXIST) {
                return false;
            }
        }
        if (slash == std::string::npos) return true;
    }
}

}  // namespace VORN
