#pragma once

// The service lock file: an exclusive flock held for the life of the service
// role. The file is created without following a symlink, with mode 0660 and
// the access group of this system; an existing file is used only when it is
// adoptable (see VNSecureIpcAccess.h), so that a file another user planted
// neither blocks the service silently nor lets that user hold the role.

#include <string>

class ServiceLock {
public:
    // The process's one lock record; never freed.
    static ServiceLock& Instance();

    // VORN_ZANDREL_LOGS (or the IPC folder, VNIpcFolder.h) + "/" +
    // "VNService.lock".
    static std::string LockFilePath();

    // Takes the lock without waiting; true when held afterwards. A failure
    // keeps the error number and text and logs them.
    bool LockLockFile();
    // Releases and closes a held lock.
    void UnlockLockFile();

    // What a probe of the lock found.
    enum class ProbeResult {
        Free,    // nobody holds it (or there is no lock file)
        Held,    // some process holds it: the service runs
        Failed,  // the file cannot be opened, is refused or cannot be locked
    };

    // Whether some process holds the lock, without creating the file. Uses
    // a descriptor of its own; a lock held through this record stays. On
    // failure *reason (when given) receives the cause.
    ProbeResult Probe(std::string* reason = nullptr) const;

    int fd() const { return m_fd; }
    int lastErrorNumber() const { return m_lastErrno; }
    const std::string& lastErrorText() const { return m_lastErrorText; }

private:
    ServiceLock() = default;

    // Opens (with O_CREAT in `flags`, creates) the lock file and takes the
    // exclusive lock without waiting; -1 with errno set on failure (the
    // descriptor is closed then). *openFailed tells an open failure or
    // refusal, whose reason goes to *reason, from a lock held elsewhere.
    static int OpenAndLock(int flags, bool* openFailed, std::string* reason);

    void KeepError(int error);

    int m_fd = -1;
    int m_lastErrno = 0;
    std::string m_lastErrorText;
};
