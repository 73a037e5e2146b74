#pragma once

// The service lock file: an exclusive flock held for the life of the service
// role. The file is created without following a symlink, with mode 0660 and
// the access group of this system.

#include <string>

class ServiceLock {
public:
    // The process's one lock record; never freed.
    static ServiceLock& Instance();

    // VORN_ZANDREL_LOGS + "/" (or "/tmp/") + "VNService.lock".
    static std::string LockFilePath();

    // Takes the lock without waiting; true when held afterwards. A failure
    // keeps the error number and text and logs them.
    bool LockLockFile();
    // Releases and closes a held lock.
    void UnlockLockFile();

    // Whether some process holds the lock (true as well when the file cannot
    // be opened). Uses a descriptor of its own; a lock held through this
    // record stays.
    bool Probe() const;

    int fd() const { return m_fd; }
    int lastErrorNumber() const { return m_lastErrno; }
    const std::string& lastErrorText() const { return m_lastErrorText; }

private:
    ServiceLock() = default;

    // Opens the lock file and takes the exclusive lock without waiting;
    // -1 with errno set on failure (the descriptor is closed then).
    static int OpenAndLock(bool* openFailed);

    void KeepError(int error);

    int m_fd = -1;
    int m_lastErrno = 0;
    std::string m_lastErrorText;
};
