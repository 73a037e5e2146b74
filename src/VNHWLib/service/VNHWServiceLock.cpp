/*
 * Implements the service lock as an exclusive, non-blocking flock on a file, held for as long as
 * its descriptor stays open. Taking the lock and probing it share OpenAndLock, which reports
 * whether the open or the lock step failed and leaves the cause in errno. Taking keeps the
 * descriptor and records failures for later messages; probing gives its descriptor back at once.
 */
#include "Internal/VNHWServiceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "VNIpcFolder.h"
#include "VNLogger.h"
#include "VNSecureIpcAccess.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr const char* kLockFolderVariable = "VORN_ZANDREL_LOGS";
constexpr const char* kLockFileName = "VNService.lock";

}  // namespace

ServiceLock& ServiceLock::Instance() {
    // Allocated once and never destroyed, so the lock is not dropped by static destruction while
    // the process exits.
    static ServiceLock* const s_lock = new ServiceLock();
    return *s_lock;
}

std::string ServiceLock::LockFilePath() {
    const char* folder = std::getenv(kLockFolderVariable);
    // With the variable set to "/var/log" the path is "/var/log/VNService.lock"; when it is unset,
    // the IPC folder is used.
    return (folder != nullptr ? std::string(folder) : VORN::IpcFolder()) + "/" + kLockFileName;
}

int ServiceLock::OpenAndLock(int flags, bool* openFailed, std::string* reason) {
    *openFailed = false;
    // Mode 0660 and the access group, not a world-writable file; a file of
    // an untrusted owner is refused.
    const int fd = VORN::SecureIpcAccess::OpenAdoptable("service lock file", LockFilePath(), flags, reason);
    if (fd < 0) {
        *openFailed = true;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close may overwrite errno, and both callers read it to tell a held lock from a real
        // failure.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void ServiceLock::KeepError(int error) {
    m_lastErrno = error;
    m_lastErrorText = std::strerror(error);
}

bool ServiceLock::LockLockFile() {
    if (m_fd >= 0) return true;
    bool openFailed = false;
    std::string reason;
    const int fd = OpenAndLock(O_RDWR | O_CREAT, &openFailed, &reason);
    if (fd >= 0) {
        m_fd = fd;
        return true;
    }
    KeepError(errno);
    // The reason given by the open step replaces the plain errno text; the number is kept.
    if (openFailed) m_lastErrorText = reason;
    if (openFailed)
        VNLOG(Poco::Message::PRIO_ERROR, "Failed opening service lock file, errno: %d (%s)", m_lastErrno,
              m_lastErrorText.c_str());
    else
        VNLOG(Poco::Message::PRIO_ERROR, "Failed locking service lock file, errno: %d (%s)", m_lastErrno,
              m_lastErrorText.c_str());
    return false;
}

void ServiceLock::UnlockLockFile() {
    if (m_fd < 0) return;
    ::flock(m_fd, LOCK_UN | LOCK_NB);
    ::close(m_fd);
    // Marks the lock as not held, so a second unlock does nothing and LockLockFile can take it
    // again.
    m_fd = -1;
}

// flock belongs to the open file description, so the probe's own descriptor conflicts even with
// m_fd, and closing it leaves the lock on m_fd in place.
ServiceLock::ProbeResult ServiceLock::Probe(std::string* reason) const {
    bool openFailed = false;
    std::string failure;
    // Read access is enough for flock; without O_CREAT a probe never leaves
    // a lock file of its own user behind for the service to refuse.
    const int fd = OpenAndLock(O_RDONLY, &openFailed, &failure);
    if (fd >= 0) {
        ::flock(fd, LOCK_UN | LOCK_NB);
        ::close(fd);
        return ProbeResult::Free;
    }
    const int error = errno;
    if (openFailed && error == ENOENT) return ProbeResult::Free;  // no lock file: nobody holds it
    // Only a failed lock step with EWOULDBLOCK proves a holder; other failures, except a missing
    // file, end as Failed with a reason.
    if (!openFailed && error == EWOULDBLOCK) return ProbeResult::Held;
    if (reason != nullptr)
        *reason = openFailed ? failure : "cannot lock '" + LockFilePath() + "': " + std::strerror(error);
    return ProbeResult::Failed;
}
