/*
 * Creates files under names not yet taken, reopens a process's own file of a fixed name, and
 * writes whole buffers. Both opening functions hand the descriptor to the caller, who must close
 * it, and report failure as -1 with errno set.
 */
#include "VNExclusiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "VNRegularFile.h"

namespace VORN {

namespace {
constexpr int kMaxNameTries = 1000;
}  // namespace

int CreateExclusiveFile(const std::string& folder, const std::string& base, const std::string& extension, mode_t mode,
                        std::string* path) {
    for (int n = 0; n < kMaxNameTries; ++n) {
        // With base "log" and extension ".txt" the tries run log.txt, log_1.txt and so on up to
        // log_999.txt.
        const std::string candidate = folder + "/" + base + (n == 0 ? std::string() : "_" + std::to_string(n)) +
                                      extension;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (path != nullptr) *path = candidate;
            return fd;
        }
        // Only a taken name is worth another try; other errors, such as a missing folder, end the
        // search with their errno.
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

int OpenOwnFileForWriting(const std::string& path, mode_t mode) {
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_NOFOLLOW, mode);
    if (fd < 0) {
        if (errno == EINVAL) errno = EPERM;  // not a regular file: of another kind
        return -1;
    }
    struct stat info {};
    // The checks read the open descriptor, so swapping the path afterwards changes nothing.
    // Truncation waits until they pass, which is why O_TRUNC is not among the open flags.
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || info.st_nlink != 1) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    if (::ftruncate(fd, 0) != 0) {
        // close() may overwrite errno, so the cause is kept across it.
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
        // A write of 0 bytes counts as failure, since repeating it could loop forever.
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace VORN
