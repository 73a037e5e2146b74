#include "VNBoostNamedMutex.h"

#include <boost/interprocess/exceptions.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "VNSecureIpcAccess.h"

namespace {

constexpr const char* SemaphoreFolder = "/dev/shm/sem.";
constexpr unsigned InitialCount = 1;

[[noreturn]] void throwSystemError(int error) {
    throw boost::interprocess::interprocess_exception(boost::interprocess::error_info(error));
}

// The file of a semaphore name ("/" + name).
std::string semaphoreFile(const std::string& semaphoreName) { return SemaphoreFolder + semaphoreName.substr(1); }

// Gives a semaphore we created mode 0660 and the access group, instead of
// opening it to every user. The file is opened without following symlinks and
// changed through its descriptor.
void restrictAccess(const std::string& semaphoreName) {
    const int fd = ::open(semaphoreFile(semaphoreName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    VORN::SecureIpcAccess::Apply(fd);
    ::close(fd);
}

}  // namespace

std::string VN_BoostNamedMutex::SemaphoreName(const char* name) {
    const std::string text = name != nullptr ? name : "";
    return (!text.empty() && text[0] == '/') ? text : "/" + text;
}

VN_BoostNamedMutex::VN_BoostNamedMutex(const char* name) {
    const std::string semName = SemaphoreName(name);
    for (;;) {
        m_sem = ::sem_open(semName.c_str(), O_CREAT | O_EXCL, VORN::SecureIpcAccess::FileMode, InitialCount);
        if (m_sem != SEM_FAILED) {
            restrictAccess(semName);
            return;
        }
        if (errno != EEXIST) break;
        m_sem = ::sem_open(semName.c_str(), 0);
        if (m_sem != SEM_FAILED) return;
        if (errno != ENOENT)  // ENOENT: it vanished in between, try again
            break;
    }
    const int error = errno;
    m_sem = nullptr;
    throwSystemError(error);
}

VN_BoostNamedMutex::~VN_BoostNamedMutex() {
    if (m_sem != nullptr) ::sem_close(m_sem);
}

void VN_BoostNamedMutex::lock() {
    while (::sem_wait(m_sem) != 0) {
        if (errno != EINTR) throwSystemError(errno);
    }
}

uint32_t VN_BoostNamedMutex::try_lock() {
    while (::sem_trywait(m_sem) != 0) {
        if (errno == EAGAIN) return TryLockBusy;
        if (errno != EINTR) return TryLockError;
    }
    return TryLockTaken;
}

void VN_BoostNamedMutex::unlock() {
    if (::sem_post(m_sem) != 0) throwSystemError(errno);
}

bool VN_BoostNamedMutex::remove(const char* name) { return ::sem_unlink(SemaphoreName(name).c_str()) == 0; }
