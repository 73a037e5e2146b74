/*
 * Takes and releases an advisory flock on a named file, so that cooperating processes can exclude
 * one another. A successful try_lock keeps the open descriptor in m_fd, and that field, -1 while
 * nothing is held, is the whole lock state. unlock and the destructor share one release path,
 * which does nothing when m_fd is -1.
 */
#include "VNIpcMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "VNLogger.h"
#include "VNSecureIpcAccess.h"

VNLOGGER_BIND_FILE();

namespace {
constexpr const char* LockFolder = "/tmp/";
constexpr const char* LockFileExtension = ".lock";
}  // namespace

VNIpcMutex::VNIpcMutex() = default;

VNIpcMutex::~VNIpcMutex() { unlock(); }

std::string VNIpcMutex::LockFilePath(const std::string& name) { return LockFolder + name + LockFileExtension; }

bool VNIpcMutex::try_lock(const std::string& name) { return LockLockFile(name); }

int VNIpcMutex::unlock() { return UnlockLockFile(); }

void VNIpcMutex::lock() { throw std::runtime_error("VNIpcMutex::lock() not implemented"); }

bool VNIpcMutex::LockLockFile(const std::string& name) {
    if (m_fd >= 0) return true;
    m_lastErrno = 0;
    // Created without following a symlink, mode 0660 and the access group
    // (instead of a world-writable file); a lock file that another user
    // planted is refused and left alone.
    std::string refusal;
    const int fd = VORN::SecureIpcAccess::OpenAdoptable("lock file", LockFilePath(name), O_RDWR | O_CREAT, &refusal);
    if (fd < 0) {
        // errno is saved first, because the string copy and the logging below may change it.
        m_lastErrno = errno;
        m_lastErrorText = refusal;
        VNLOG(Poco::Message::PRIO_ERROR, "Lock '%s' not taken: %s", name.c_str(), refusal.c_str());
        return false;
    }
    // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_lastErrno = errno;
        m_lastErrorText = std::strerror(m_lastErrno);
        ::close(fd);
        m_fd = -1;
        return false;
    }
    m_fd = fd;
    return true;
}

int VNIpcMutex::UnlockLockFile() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN | LOCK_NB);
        ::close(m_fd);
        // A second unlock, or the destructor after one, then finds nothing to release.
        m_fd = -1;
    }
    return 1;
}
