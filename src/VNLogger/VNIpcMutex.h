#pragma once

#include <string>

// An exclusive, try-only lock on the file "/tmp/" + name + ".lock". The kernel
// releases it when the holder's descriptor closes, so it dies with its process.
// The file itself stays. An existing lock file is used only when it is
// adoptable (see VNSecureIpcAccess.h): one that another user planted makes
// try_lock fail with the reason in lastErrorText() and is left alone.
class VNIpcMutex {
public:
    VNIpcMutex();
    ~VNIpcMutex();
    VNIpcMutex(const VNIpcMutex&) = delete;
    VNIpcMutex& operator=(const VNIpcMutex&) = delete;

    // True when taken (or already held by this object). On failure the error
    // number and its text are kept.
    bool try_lock(const std::string& name);
    // Releases a held lock; returns 1.
    int unlock();
    // Blocking lock is not offered: always throws std::runtime_error.
    void lock();

    bool LockLockFile(const std::string& name);
    int UnlockLockFile();

    static std::string LockFilePath(const std::string& name);

    int fd() const { return m_fd; }
    int lastErrorNumber() const { return m_lastErrno; }
    const std::string& lastErrorText() const { return m_lastErrorText; }

private:
    int m_fd = -1;
    int m_lastErrno = 0;
    std::string m_lastErrorText;
};

inline bool GrabInterprocessMutex(VNIpcMutex& mutex, std::string name) { return mutex.try_lock(name); }
inline int ReleaseInterprocessMutex(VNIpcMutex& mutex) { return mutex.unlock(); }
