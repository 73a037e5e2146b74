/*
 * Provides lock() and unlock(), so std::lock_guard can hold it, over either a VN_FlexMutex or a
 * mutex paired with a file lock. The constructor makes that choice once, and m_local being set
 * tells both methods which applies.
 */
#include "sequences/ScriptedReflectorLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "VNIpcMutex.h"
#include "VNSecureIpcAccess.h"
#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

ScriptedReflectorLock::ScriptedReflectorLock(uint32_t kind, const std::string& name) : m_name(name) {
    if (kind != VN_FlexMutex::BoostNamed && kind != VN_FlexMutex::VNIpc) {
        m_local.reset(new VN_FlexMutex(static_cast<VN_FlexMutex::Impl>(kind), name.c_str()));
        return;
    }
    m_path = VNIpcMutex::LockFilePath(name);
    std::string refusal;
    // Never follows a symlink; a lock file planted by another user is refused.
    m_fd = VORN::SecureIpcAccess::OpenAdoptable("lock file", m_path, O_RDWR | O_CREAT | O_CLOEXEC, &refusal);
    if (m_fd < 0)
        VNLOG(Poco::Message::PRIO_ERROR, "Lock '%s' cannot be used, scripted reflectors of this process only: %s",
              name.c_str(), refusal.c_str());
}

ScriptedReflectorLock::~ScriptedReflectorLock() {
    if (m_fd >= 0) ::close(m_fd);
}

void ScriptedReflectorLock::lock() {
    if (m_local) {
        m_local->lock();
        return;
    }
    // The mutex comes first because flock belongs to the open file, so threads sharing m_fd would
    // not exclude each other.
    m_threads.lock();
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void ScriptedReflectorLock::unlock() {
    if (m_local) {
        m_local->unlock();
        return;
    }
    // Released before the mutex; otherwise this call could drop the file lock under the next
    // thread.
    if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
    m_threads.unlock();
}
