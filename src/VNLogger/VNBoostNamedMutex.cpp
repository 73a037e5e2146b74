#include "VNBoostNamedMutex.h"

#include <boost/interprocess/exceptions.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "VNLogger.h"
#include "VNSecureIpcAccess.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr const char* SemaphoreFolder = "/dev/shm/sem.";
constexpr unsigned InitialCount = 1;

// Attempts of the create-or-open loop, which repeats only while another
// process creates or removes the semaphore in between.
constexpr int CreateOrOpenAttempts = 16;

[[noreturn]] void throwSystemError(int error) {
    throw boost::interprocess::interprocess_exception(boost::interprocess::error_info(error));
}

[[noreturn]] void throwRefusal(const std::string& reason) {
    VNLOG(Poco::Message::PRIO_ERROR, "Semaphore refused: %s", reason.c_str());
    throw boost::interprocess::interprocess_exception(
        boost::interprocess::error_info(boost::interprocess::security_error), reason.c_str());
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

// Opens the existing semaphore when its file is adoptable (see
// VNSecureIpcAccess.h): SEM_FAILED with errno ENOENT when it vanished, and
// a refusal (thrown) when another user planted it. The file is checked
// before and after the open, so that the semaphore opened is the one checked.
sem_t* openExisting(const std::string& semName) {
    const std::string file = semaphoreFile(semName);
    struct stat before {};
    if (::lstat(file.c_str(), &before) != 0) return SEM_FAILED;
    if (S_ISREG(before.st_mode) && before.st_uid == ::geteuid()) {
        restrictAccess(semName);  // one of ours gets the rights it should have
        if (::lstat(file.c_str(), &before) != 0) return SEM_FAILED;
    }
    if (S_ISLNK(before.st_mode) || !S_ISREG(before.st_mode))
        throwRefusal("the semaphore '" + file + "' is not a regular file but belongs to " +
                     VORN::SecureIpcAccess::OwnerText(before.st_uid));
    const std::string reason = VORN::SecureIpcAccess::AdoptionRefusal("semaphore", file, before);
    if (!reason.empty()) throwRefusal(reason);
    sem_t* sem = ::sem_open(semName.c_str(), 0);
    if (sem == SEM_FAILED) return SEM_FAILED;
    struct stat after {};
    if (::lstat(file.c_str(), &after) != 0 || after.st_ino != before.st_ino || after.st_dev != before.st_dev) {
        ::sem_close(sem);
        errno = ENOENT;  // replaced in between: start again
        return SEM_FAILED;
    }
    return sem;
}

}  // namespace

std::string VN_BoostNamedMutex::SemaphoreName(const char* name) {
    const std::string text = name != nullptr ? name : "";
    return (!text.empty() && text[0] == '/') ? text : "/" + text;
}

VN_BoostNamedMutex::VN_BoostNamedMutex(const char* name) {
    const std::string semName = SemaphoreName(name);
    for (int attempt = 0; attempt < CreateOrOpenAttempts; ++attempt) {
        m_sem = ::sem_open(semName.c_str(), O_CREAT | O_EXCL, VORN::SecureIpcAccess::FileMode, InitialCount);
        if (m_sem != SEM_FAILED) {
            restrictAccess(semName);
            return;
        }
        if (errno != EEXIST) break;
        m_sem = openExisting(semName);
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
