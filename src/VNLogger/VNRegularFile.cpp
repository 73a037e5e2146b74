#include "VNRegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "VNExclusiveFile.h"

namespace VORN {

namespace {

constexpr int kMaxTempNameTries = 100;

// Closes `fd` keeping the errno of the failure that made the caller give up.
void CloseKeepingErrno(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
}

// The folder part of `path` ("." for a bare name) and its last name.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
        return;
    }
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
}

// A name beside `path` that no other writer of this or another process uses
// at the same time; the O_EXCL create settles any collision.
std::string TempNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    std::string folder, name;
    SplitPath(path, &folder, &name);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.%lx", static_cast<int>(::getpid()), counter.fetch_add(1),
                  static_cast<unsigned long>(now.tv_nsec));
    return (folder == "/" ? std::string() : folder) + "/." + name + suffix + ".tmp";
}

// Creates the new file that will replace `path`; -1 with errno set.
int CreateTempFor(const std::string& path, mode_t mode, std::string* temp) {
    for (int attempt = 0; attempt < kMaxTempNameTries; ++attempt) {
        *temp = TempNameFor(path);
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A FIFO without a reader (opened for writing) and a folder fail in
        // the open itself; they are no regular files either.
        if (errno == ENXIO || errno == EISDIR) errno = EINVAL;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // A regular file's reads and writes do not block anyway; the flag goes so
    // that the descriptor behaves as any other.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    return fd;
}

bool ReadRegularFile(const std::string& path, std::string* out, int flags) {
    const int fd = OpenRegularFile(path, O_RDONLY | (flags & O_NOFOLLOW));
    if (fd < 0) return false;
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            CloseKeepingErrno(fd);
            return false;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (out != nullptr) out->swap(text);
    return true;
}

bool RegularFileReplaceable(const std::string& path) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) != 0) return errno == ENOENT;
    if (S_ISREG(existing.st_mode)) return true;
    errno = EINVAL;
    return false;
}

bool ReplaceRegularFile(const std::string& path, const void* data, std::size_t size, mode_t mode) {
    if (!RegularFileReplaceable(path)) return false;
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0;
    std::string temp;
    const int fd = CreateTempFor(path, mode, &temp);
    if (fd < 0) return false;
    const bool written = WriteWholeFile(fd, data, size) && (!exists || ::fchmod(fd, existing.st_mode & 0777) == 0);
    if (!written) CloseKeepingErrno(fd);
    // rename() replaces the name itself: whatever was put at `path` since it
    // was looked at (a symlink among them) is replaced, never followed.
    if (!written || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    return true;
}

const char* RegularFileErrorText(int error) { return error == EINVAL ? "not a regular file" : std::strerror(error); }

}  // namespace VORN
