/*
 * Finds a process that has a file open by comparing the symlinks in each /proc/<pid>/fd with the
 * path as text. The path must therefore be spelled as the kernel reports it, absolute and with
 * symlinks resolved. A process whose fd folder cannot be opened counts as not having the file
 * open.
 */
#include "VNFileOpenCheck.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "VNIsNumeric.h"

namespace {

constexpr std::size_t LinkBufferSize = 4097;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
typedef std::unique_ptr<DIR, DirCloser> DirHandle;

bool linkEquals(const std::string& linkPath, const std::string& path) {
    char target[LinkBufferSize];
    const ssize_t length = ::readlink(linkPath.c_str(), target, sizeof(target));
    // readlink() cuts a long target silently, so a completely filled buffer may hold only part of
    // it and is taken as no match.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof(target)) return false;
    return path.compare(0, std::string::npos, target, static_cast<std::size_t>(length)) == 0;
}

}  // namespace

bool IsFileOpenByProcess(const char* pid, const std::string& path) {
    const std::string folder = std::string("/proc/") + pid + "/fd";
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Skips "." and "..", as descriptor entries are plain numbers.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        if (linkEquals(folder + "/" + entry->d_name, path)) return true;
    }
    return false;
}

uint32_t IsFileOpen(const std::string& path) {
    DirHandle dir(::opendir("/proc"));
    if (!dir) return 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.' || entry->d_type != DT_DIR || !IsNumeric(entry->d_name)) continue;
        if (IsFileOpenByProcess(entry->d_name, path))
            return static_cast<uint32_t>(std::strtoul(entry->d_name, nullptr, 10));
    }
    return 0;
}
