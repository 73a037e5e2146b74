#include "VNExclusiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace VORN {

namespace {
constexpr int kMaxNameTries = 1000;
}  // namespace

int CreateExclusiveFile(const std::string& folder, const std::string& base, const std::string& extension, mode_t mode,
                        std::string* path) {
    for (int n = 0; n < kMaxNameTries; ++n) {
        const std::string candidate = folder + "/" + base + (n == 0 ? std::string() : "_" + std::to_string(n)) +
                                      extension;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (path != nullptr) *path = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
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
        const int error = errno;
        ::close(fd);
        errno = error;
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
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (out != nullptr) out->swap(text);
    return true;
}

int OpenOwnFileForWriting(const std::string& path, mode_t mode) {
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_NOFOLLOW, mode);
    if (fd < 0) {
        if (errno == EINVAL) errno = EPERM;  // not a regular file: of another kind
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || info.st_nlink != 1) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    if (::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool WriteWholeFile(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace VORN
