/*
 * Judges the file at an endpoint path, for clients that want to connect and for binders that want
 * the path. Stat reads the file's attributes and identity, and Inspect makes a verdict of them,
 * first by kind and owner, then by comparison with the remembered identity. Check only reports
 * that verdict, while Adopt also remembers the file, so before a first Adopt an acceptable socket
 * counts as Changed. Abandoned and PrepareBind do not use the remembered identity; they learn by a
 * trial connect whether a process listens.
 */
#include "Internal/EndpointFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "VNSecureIpcAccess.h"

namespace VNIPC {

namespace {

std::string KindOf(const struct stat& info) {
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISLNK(info.st_mode)) return "a symlink";
    if (S_ISREG(info.st_mode)) return "a regular file";
    if (S_ISDIR(info.st_mode)) return "a folder";
    return "a special file";
}

// A connect to the socket file `path`: 0 when a process listens on it, else
// the error number of the refusal.
int ProbeConnect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its zero byte, which the copy below includes.
    if (path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return errno;
    // errno is taken before close, which could overwrite it.
    const int result = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    ::close(probe);
    return result;
}

// Whether a process listens on the socket file `path`.
bool IsListenedOn(const std::string& path) { return ProbeConnect(path) == 0; }

}  // namespace

EndpointFile::EndpointFile(std::string path) : m_path(std::move(path)) {}

int EndpointFile::Stat(const std::string& path, struct stat* info, Identity* identity) {
    struct statx extended {};
    // statx is used because lstat has no birth time to offer. Without following links, a symlink
    // is judged as itself and not as its target.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &extended) != 0) {
        // ENOSYS means the system has no statx, and lstat with the change time steps in. Other
        // errors go to Inspect through errno.
        if (errno != ENOSYS) return -1;
        if (::lstat(path.c_str(), info) != 0) return -1;
        *identity = Identity{info->st_dev, info->st_ino, false, info->st_ctim};
        return 0;
    }
    *info = {};
    // Only the fields set here are filled on the statx path; others, such as st_size, stay zero.
    info->st_dev = makedev(extended.stx_dev_major, extended.stx_dev_minor);
    info->st_ino = extended.stx_ino;
    info->st_mode = extended.stx_mode;
    info->st_nlink = extended.stx_nlink;
    info->st_uid = extended.stx_uid;
    info->st_gid = extended.stx_gid;
    info->st_ctim = {static_cast<time_t>(extended.stx_ctime.tv_sec), static_cast<long>(extended.stx_ctime.tv_nsec)};
    // Asking for the birth time does not ensure it: the mask of the result tells whether the file
    // system supplied one.
    const bool born = (extended.stx_mask & STATX_BTIME) != 0;
    const struct statx_timestamp& time = born ? extended.stx_btime : extended.stx_ctime;
    *identity =
        Identity{info->st_dev, info->st_ino, born, {static_cast<time_t>(time.tv_sec), static_cast<long>(time.tv_nsec)}};
    return 0;
}

bool EndpointFile::SameFile(const Identity& checked, const Identity& now) {
    // Comparing born as well keeps a birth time from matching a change time of equal value.
    return checked.device == now.device && checked.inode == now.inode && checked.born == now.born &&
           checked.time.tv_sec == now.time.tv_sec && checked.time.tv_nsec == now.time.tv_nsec;
}

EndpointFile::Verdict EndpointFile::Inspect(struct stat* info, Identity* identity) const {
    Verdict verdict;
    if (Stat(m_path, info, identity) != 0) {
        // A missing file is no refusal: the verdict keeps its initial state, Absent. Other errors,
        // such as a folder that may not be searched, are refused.
        if (errno == ENOENT) return verdict;
        verdict.state = State::Refused;
        verdict.error = errno;
        verdict.reason = "cannot inspect the endpoint '" + m_path + "': " + std::strerror(errno);
        return verdict;
    }
    verdict.reason = VORN::SecureIpcAccess::EndpointRefusal(m_path, *info);
    if (!verdict.reason.empty()) {
        verdict.state = State::Refused;
        verdict.error = S_ISSOCK(info->st_mode) ? EPERM : ENOTSOCK;
        return verdict;
    }
    // m_identity means nothing until m_checked is set, hence the order of the test.
    verdict.state = m_checked && SameFile(m_identity, *identity) ? State::Trusted : State::Changed;
    return verdict;
}

EndpointFile::Verdict EndpointFile::Check() const {
    struct stat info {};
    Identity identity;
    return Inspect(&info, &identity);
}

EndpointFile::Verdict EndpointFile::Adopt() {
    struct stat info {};
    Identity identity;
    Verdict verdict = Inspect(&info, &identity);
    if (verdict.state != State::Trusted && verdict.state != State::Changed) return verdict;
    m_checked = true;
    // This identity comes from the same Stat call that was judged, so a file put there since is
    // not remembered unjudged.
    m_identity = identity;
    verdict.state = State::Trusted;
    return verdict;
}

bool EndpointFile::Abandoned() const {
    struct stat info {};
    // The kind is tested first because connect would follow a symlink and probe its target.
    if (::lstat(m_path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    return ProbeConnect(m_path) == ECONNREFUSED;
}

bool EndpointFile::PrepareBind(const std::string& path, std::string* reason) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return true;  // free (or the bind reports why not)
    const bool ownSocket = S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid();
    if (ownSocket && !IsListenedOn(path)) {
        // Left by an earlier process of this user: removed, then bound anew.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
        *reason = "cannot remove the stale endpoint '" + path + "': " + std::strerror(errno);
        errno = EADDRINUSE;
        return false;
    }
    if (ownSocket)
        *reason = "the endpoint '" + path + "' is in use by another process of " +
                  VORN::SecureIpcAccess::OwnerText(info.st_uid);
    else
        *reason = "the endpoint path '" + path + "' is taken by " + KindOf(info) + " of " +
                  VORN::SecureIpcAccess::OwnerText(info.st_uid) + ", which is left as it is";
    // Set last, since building the text above may change errno, which the caller reads after a
    // false result.
    errno = EADDRINUSE;
    return false;
}

}  // namespace VNIPC
