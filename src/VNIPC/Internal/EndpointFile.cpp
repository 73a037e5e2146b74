#include "Internal/EndpointFile.h"

#include <sys/socket.h>
#include <sys/stat.h>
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

// Whether a process listens on the socket file `path`.
bool IsListenedOn(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool listened = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return listened;
}

}  // namespace

EndpointFile::EndpointFile(std::string path) : m_path(std::move(path)) {}

EndpointFile::Verdict EndpointFile::Inspect(struct stat* info) const {
    Verdict verdict;
    if (::lstat(m_path.c_str(), info) != 0) {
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
    const bool same = m_checked && info->st_dev == m_device && info->st_ino == m_inode &&
                      info->st_ctim.tv_sec == m_changed.tv_sec && info->st_ctim.tv_nsec == m_changed.tv_nsec;
    verdict.state = same ? State::Trusted : State::Changed;
    return verdict;
}

EndpointFile::Verdict EndpointFile::Check() const {
    struct stat info {};
    return Inspect(&info);
}

EndpointFile::Verdict EndpointFile::Adopt() {
    struct stat info {};
    Verdict verdict = Inspect(&info);
    if (verdict.state != State::Trusted && verdict.state != State::Changed) return verdict;
    m_checked = true;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_changed = info.st_ctim;
    verdict.state = State::Trusted;
    return verdict;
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
    errno = EADDRINUSE;
    return false;
}

}  // namespace VNIPC
