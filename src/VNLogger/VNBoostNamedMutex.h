#pragma once

#include <semaphore.h>

#include <cstdint>
#include <string>

// A process-shared mutex on the named POSIX semaphore "/" + name (its file is
// "/dev/shm/sem." + name). The semaphore outlives every process until
// remove() unlinks it. Errors are thrown as
// boost::interprocess::interprocess_exception carrying the system error.
class VN_BoostNamedMutex {
public:
    static constexpr uint32_t TryLockTaken = 0;
    static constexpr uint32_t TryLockBusy = 0x80000000;
    static constexpr uint32_t TryLockError = 0x83005003;

    // Creates the semaphore (count 1) or opens the existing one; throws when
    // neither is possible, and refuses (throws, with the reason as what()) an
    // existing semaphore that is not adoptable (see VNSecureIpcAccess.h),
    // which is left as it is.
    explicit VN_BoostNamedMutex(const char* name);
    ~VN_BoostNamedMutex();
    VN_BoostNamedMutex(const VN_BoostNamedMutex&) = delete;
    VN_BoostNamedMutex& operator=(const VN_BoostNamedMutex&) = delete;

    void lock();
    uint32_t try_lock();
    void unlock();

    // Unlinks the semaphore; false on any error.
    static bool remove(const char* name);

    static std::string SemaphoreName(const char* name);

private:
    sem_t* m_sem = nullptr;
};
