/*
 * Opens, shares out and vets the files through which processes meet. Opening first takes an
 * existing object or creates one exclusively, then hands the process's own objects to the access
 * group with mode 0660. Owner and mode are judged afterwards on the open descriptor, so the
 * verdict concerns the very object returned to the caller. Refusals travel as texts, an empty one
 * meaning acceptance. The access group is settled once per process, while the service user is
 * looked up again for each check that needs it.
 */
#include "VNSecureIpcAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VNSettings.h"

namespace VORN {

namespace {

constexpr const char* GroupSettingDescription =
    "Group whose members may use the lock files, semaphores, IPC endpoints and shared memory of this system";

constexpr const char* ServiceUserSettingDescription =
    "User (name or numeric id) whose IPC endpoints, lock files, semaphores and shared memory are trusted besides "
    "root's and the process's own: the account the hardware service runs as";

// Attempts of the create-or-open loop, which repeats only while another
// process creates or removes the object in between.
constexpr int AccessCreateOrOpenAttempts = 16;

std::string procFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Keeps only the permission and special bits, so a socket's st_mode with rights 0755 prints as
// "0755" without its file type.
std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool parseUserId(const std::string& text, uid_t* uid) {
    // The digits-only test comes first because strtoul would also take leading blanks and signs,
    // and turn "-1" into a huge number.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    // The highest uid_t value, 4294967295 for 32 bits, is refused as well: chown and its relatives
    // read it as "leave unchanged", so it can name no user.
    if (errno != 0 || value >= static_cast<unsigned long>(static_cast<uid_t>(-1))) return false;
    *uid = static_cast<uid_t>(value);
    return true;
}

// Why the object at `path` could not be opened, with what lstat tells of it.
std::string openFailureText(const char* what, const std::string& path, int error) {
    // The caller passes the error in, since the lstat below may overwrite errno before the text is
    // built.
    std::string text = std::string("cannot open the ") + what + " '" + path + "': ";
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return text + std::strerror(error);
    if (S_ISLNK(info.st_mode))
        return text + "it is a symlink of " + SecureIpcAccess::OwnerText(info.st_uid) + ", which is never followed";
    return text + std::strerror(error) + " (owned by " + SecureIpcAccess::OwnerText(info.st_uid) + ", mode " +
           modeText(info.st_mode) + ")";
}

// Opens an existing object, or creates it exclusively when there is none,
// so that an object of another user is never opened with O_CREAT (which the
// kernel refuses in sticky folders under fs.protected_regular).
int openOrCreate(const std::string& path, int flags, mode_t mode) {
    // Both creation flags are stripped here and put back only for the exclusive create, so the
    // first open can never make a file.
    const int base = (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_CLOEXEC;
    if ((flags & O_CREAT) == 0) return ::open(path.c_str(), base);
    // ENOENT followed by EEXIST means another process created the object between the two calls, so
    // the next round opens it. Other errors end the loop at once, such as ELOOP for a symlink.
    // After 16 lost rounds the caller gets EAGAIN.
    for (int attempt = 0; attempt < AccessCreateOrOpenAttempts; ++attempt) {
        const int existing = ::open(path.c_str(), base);
        if (existing >= 0 || errno != ENOENT) return existing;
        const int created = ::open(path.c_str(), base | O_CREAT | O_EXCL, mode);
        if (created >= 0 || errno != EEXIST) return created;
    }
    errno = EAGAIN;
    return -1;
}

}  // namespace

gid_t SecureIpcAccess::GroupIdOf(const std::string& groupName) {
    if (groupName.empty()) return ::getegid();
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    // A failed lookup and an unknown group end alike, in the process's effective group.
    if (::getgrnam_r(groupName.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return ::getegid();
    return found->gr_gid;
}

gid_t SecureIpcAccess::AccessGroupId() {
    // The static initialiser runs once, even with several threads arriving together, so a changed
    // group setting takes effect only in a new process.
    static const gid_t group = [] {
        VORN::kcstring name;
        VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC, GroupSettingName, name,
                              DefaultGroup, true, GroupSettingDescription);
        return GroupIdOf(name.str());
    }();
    return group;
}

int SecureIpcAccess::OpenNoFollow(const std::string& path, int flags) {
    const int fd = openOrCreate(path, flags, FileMode);
    if (fd < 0) return -1;
    // Apply may fail and set errno although the open succeeded; its result is dropped and errno
    // put back.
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
    // Creation alone does not guarantee the mode: under umask 022 a new file asked for with 0660
    // arrives as 0640, and group members could not write to it.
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
    // With O_PATH, O_NOFOLLOW opens a symlink itself instead of failing, so the link has to be
    // recognised here.
    if (::fstat(fd, &info) == 0 && !S_ISLNK(info.st_mode)) {
        ok = true;
        if (info.st_uid == ::geteuid()) {
            // fchown and fchmod reject an O_PATH descriptor, hence the path calls on this link,
            // which need /proc to be mounted.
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

bool SecureIpcAccess::ServiceUserId(uid_t* uid) {
    VORN::kcstring setting;
    VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC, ServiceUserSettingName, setting, "",
                          true, ServiceUserSettingDescription);
    const std::string name = setting.str();
    if (name.empty()) return false;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // Names win over numbers: "1001" is first sought as an account name and only then read as uid
    // 1001, which needs no account entry.
    if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        *uid = found->pw_uid;
        return true;
    }
    return parseUserId(name, uid);
}

bool SecureIpcAccess::IsTrustedOwner(uid_t owner) {
    // Root and the own user are settled before the setting is read, so their objects pass without
    // a settings lookup.
    if (owner == 0 || owner == ::geteuid()) return true;
    uid_t service = 0;
    return ServiceUserId(&service) && owner == service;
}

std::string SecureIpcAccess::OwnerText(uid_t owner) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    const std::string id = "uid " + std::to_string(owner);
    if (::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return std::string("user '") + found->pw_name + "' (" + id + ")";
    return id;
}

std::string SecureIpcAccess::EndpointRefusal(const std::string& path, const struct stat& info) {
    // The info must come from lstat; stat would describe a symlink's target and hide the link.
    if (!S_ISSOCK(info.st_mode))
        return "the endpoint '" + path + "' is not a socket but " +
               (S_ISLNK(info.st_mode) ? std::string("a symlink") : std::string("another kind of file")) + " of " +
               OwnerText(info.st_uid);
    if (!IsTrustedOwner(info.st_uid))
        return "the endpoint '" + path + "' is owned by " + OwnerText(info.st_uid) +
               ", who is neither root, this process's user nor the service user (" + ServiceUserSettingName + ")";
    return std::string();
}

std::string SecureIpcAccess::AdoptionRefusal(const char* what, const std::string& path, const struct stat& info) {
    const std::string object = std::string("the ") + what + " '" + path + "'";
    if (!IsTrustedOwner(info.st_uid))
        return object + " is owned by " + OwnerText(info.st_uid) +
               ", who is neither root, this process's user nor the service user (" + ServiceUserSettingName + ")";
    // Only writing by others counts: 0664 passes this test, 0666 does not.
    if ((info.st_mode & S_IWOTH) != 0)
        return object + " of " + OwnerText(info.st_uid) + " is writable by every user (mode " + modeText(info.st_mode) +
               ")";
    return std::string();
}

int SecureIpcAccess::OpenAdoptable(const char* what, const std::string& path, int flags, std::string* refusal) {
    const int fd = openOrCreate(path, flags, FileMode);
    if (fd < 0) {
        const int error = errno;
        if (refusal != nullptr) *refusal = openFailureText(what, path, error);
        errno = error;
        return -1;
    }
    Apply(fd);  // best effort: an object of another owner keeps its rights
    struct stat info {};
    std::string reason;
    // Read after Apply on purpose: an own file left at 0666 has normally become 0660 by now and is
    // adopted, while another user's file still shows its original mode.
    if (::fstat(fd, &info) != 0)
        reason = openFailureText(what, path, errno);
    else
        reason = AdoptionRefusal(what, path, info);
    // On success the descriptor passes to the caller, who must close it, and *refusal is not
    // touched.
    if (reason.empty()) return fd;
    ::close(fd);
    if (refusal != nullptr) *refusal = reason;
    errno = EPERM;
    return -1;
}

}  // namespace VORN
