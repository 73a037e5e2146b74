#include "VNSecureIpcAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "VNSettings.h"

namespace VORN {

namespace {

constexpr const char* GroupSettingDescription =
    "Group whose members may use the lock files, semaphores, IPC endpoints and shared memory of this system";

std::string procFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

gid_t SecureIpcAccess::GroupIdOf(const std::string& groupName) {
    if (groupName.empty()) return ::getegid();
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrnam_r(groupName.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return ::getegid();
    return found->gr_gid;
}

gid_t SecureIpcAccess::AccessGroupId() {
    static const gid_t group = [] {
        VORN::kcstring name;
        VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC, GroupSettingName, name,
                              DefaultGroup, true, GroupSettingDescription);
        return GroupIdOf(name.str());
    }();
    return group;
}

int SecureIpcAccess::OpenNoFollow(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, FileMode);
    if (fd < 0) return -1;
    const int saved = errno;
    Apply(fd);  // best effort: an object of another owner keeps its rights
    errno = saved;
    return fd;
}

bool SecureIpcAccess::Apply(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    if (info.st_uid != ::geteuid()) return true;  // not ours to change
    const gid_t group = AccessGroupId();
    bool ok = true;
    if (info.st_gid != group && ::fchown(fd, static_cast<uid_t>(-1), group) != 0)
        ok = false;  // not a member of that group: the file keeps ours
    if ((info.st_mode & 07777) != FileMode && ::fchmod(fd, FileMode) != 0) ok = false;
    return ok;
}

bool SecureIpcAccess::Apply(const std::string& path) {
    // O_PATH opens sockets too; the changes go through the descriptor's
    // /proc link, which names exactly the object opened.
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !S_ISLNK(info.st_mode)) {
        ok = true;
        if (info.st_uid == ::geteuid()) {
            const std::string link = procFdPath(fd);
            const gid_t group = AccessGroupId();
            if (info.st_gid != group && ::chown(link.c_str(), static_cast<uid_t>(-1), group) != 0) ok = false;
            if ((info.st_mode & 07777) != FileMode && ::chmod(link.c_str(), FileMode) != 0) ok = false;
        }
    } else {
        errno = ELOOP;
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

}  // namespace VORN
