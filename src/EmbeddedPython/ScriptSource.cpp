/*
 * Finds the file of a scripted step, proves that it lies in the library's folder and reads it into
 * memory. The name is checked first, then both paths are resolved and compared, and the opened
 * descriptor is checked for kind and size before the read. Each refusal leaves through
 * RefuseScript, and ScriptDescriptor closes the file on the way out.
 */
#include "ScriptSource.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sequences/SequenceSteps.h"

namespace {

// 16777216 bytes; a file of exactly this size is still accepted.
constexpr off_t kLargestScriptBytes = 16 << 20;

// Closes the descriptor when the read ends, whatever way.
class ScriptDescriptor {
public:
    explicit ScriptDescriptor(int fd) : m_fd(fd) {}
    ~ScriptDescriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    // A copy would close the same descriptor twice.
    ScriptDescriptor(const ScriptDescriptor&) = delete;
    ScriptDescriptor& operator=(const ScriptDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void RefuseScript(const std::string& path, const std::string& why) {
    throw std::runtime_error("script '" + path + "' " + why);
}

std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) RefuseScript(path, std::string("cannot be read: ") + strerror(errno));
    return resolved;
}

}  // namespace

std::string ReadScriptSource(const SequenceStep_Script& step) {
    const std::string& path = step.ScriptPath();
    if (!IsPlainScriptName(step.ScriptName()) || path.empty())
        RefuseScript(step.ScriptName(), "is not a plain file name in the library's folder");
    const std::string folder = ResolvedPath(GrabberLibraryFolder());
    const std::string file = ResolvedPath(path);
    // The closing slash keeps a folder "/opt/lib" from matching "/opt/lib2/a.py"; the root already
    // ends in one.
    const std::string prefix = folder == "/" ? folder : folder + "/";
    if (file.compare(0, prefix.size(), prefix) != 0 || file.size() == prefix.size())
        RefuseScript(path, "resolves outside the library's folder");

    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which the
    // S_ISREG test then refuses. O_NOFOLLOW fails if the resolved name has become a symbolic link
    // since.
    ScriptDescriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.Get() < 0) RefuseScript(path, std::string("cannot be read: ") + strerror(errno));
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0) RefuseScript(path, std::string("cannot be read: ") + strerror(errno));
    if (!S_ISREG(info.st_mode)) RefuseScript(path, "is not a regular file");
    if (info.st_size > kLargestScriptBytes) RefuseScript(path, "is larger than 16 MiB");

    std::string source(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < source.size()) {
        const ssize_t n = read(fd.Get(), &source[done], source.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RefuseScript(path, std::string("cannot be read: ") + strerror(errno));
        // The file became shorter after fstat: the resize below drops the unread zero bytes.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    source.resize(done);
    return source;
}
