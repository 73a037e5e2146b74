/*
 * Makes a folder path from the top down, so that each parent exists before its child, and repairs
 * the modes of the folders it creates itself.
 */
#include "VNMakeFolders.h"

#include <sys/stat.h>

#include <cerrno>

namespace VORN {

namespace {

// Makes one folder; true when it was made or is already there.
bool makeFolder(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0) return errno == EEXIST;
    struct stat made {};
    if (::stat(path.c_str(), &made) != 0) return false;
    // Restores owner bits a umask removed, while group and others keep what mkdir left them: 0755
    // under umask 0277 arrives as 0500 and becomes 0700.
    const mode_t wanted = (mode & S_IRWXU) | (made.st_mode & mode & (S_IRWXG | S_IRWXO));
    return (made.st_mode & 07777) == wanted || ::chmod(path.c_str(), wanted) == 0;
}

}  // namespace

bool MakeFolders(const std::string& path, mode_t mode) {
    for (std::string::size_type slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat info {};
        if (!part.empty() && ::stat(part.c_str(), &info) != 0 && !makeFolder(part, mode)) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace VORN
