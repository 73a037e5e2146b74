/*
 * Appends records to one file, a line each, and swaps that file for an empty one when it has grown
 * enough. Both open() and log() obtain the descriptor through openExisting(), which also sets the
 * size and the rotation threshold; rotate() then renames the file, creates its successor and calls
 * purge(). The public methods take m_mutex, and the private ones rely on their caller holding it,
 * since the mutex is not recursive. A rotation that fails leaves the current descriptor in use.
 */
#include "Internal/VNLogFileChannel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

namespace VNLoggerInternal {

namespace {

constexpr int kLogFileOpenFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;

// A regular file of this process's user with no other name.
bool IsOwnSingleFile(const struct stat& info) {
    // A link count above 1 means a hard link: the same file is reachable under another name,
    // perhaps outside the log folder.
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// "YYYYMMDDhhmmssiii" of now, in UTC.
std::string UtcStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char text[96];
    // Milliseconds are cut, not rounded: 45,999,999 ns gives 45, printed as "045".
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03ld", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long>(now.tv_nsec / 1000000));
    return text;
}

}  // namespace

VNLogFileChannel::VNLogFileChannel(std::string path, uint64_t rotateBytes, unsigned keepRotated, mode_t mode)
    : m_path(std::move(path)), m_rotateBytes(rotateBytes), m_keepRotated(keepRotated), m_mode(mode) {}

VNLogFileChannel::~VNLogFileChannel() {
    if (m_fd >= 0) ::close(m_fd);
}

bool VNLogFileChannel::openExisting() {
    const int fd = ::open(m_path.c_str(), kLogFileOpenFlags | O_CREAT, m_mode);
    struct stat info {};
    // The checks run on the descriptor, not the path, so the file examined is the very one written
    // to, even if the name changes meanwhile.
    if (fd >= 0 && ::fstat(fd, &info) == 0 && IsOwnSingleFile(info)) {
        m_fd = fd;
        m_size = static_cast<uint64_t>(info.st_size);
        m_nextRotation = m_rotateBytes;
        return true;
    }
    if (fd >= 0) ::close(fd);
    syslog(LOG_ERR, "Refused the log file '%s': it is not a file of this user", m_path.c_str());
    return false;
}

void VNLogFileChannel::open() {
    std::lock_guard<std::mutex> guard(m_mutex);
    // A repeated open() must stop here; going on would leak the descriptor and rotate the file
    // again.
    if (m_fd >= 0) return;
    if (!openExisting()) return;
    if (m_size > 0) rotate();
}

void VNLogFileChannel::close() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool VNLogFileChannel::isOpen() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_fd >= 0;
}

void VNLogFileChannel::log(const Poco::Message& msg) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // After close(), the next record reopens the file, without the rotation that open() does for a
    // file with content. If that fails, the record is dropped.
    if (m_fd < 0 && !openExisting()) return;
    // Checked before the write, so a record is not split between files and the last one may
    // overshoot: with a limit of 100, a file of 99 bytes still takes a 50-byte line and is rotated
    // before the next.
    if (m_size >= m_nextRotation) rotate();
    std::string line = msg.getText();
    line += '\n';
    const char* bytes = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        // The rest of the record is given up, but m_size already includes the part that was
        // written.
        if (written <= 0) return;
        bytes += written;
        left -= static_cast<std::size_t>(written);
        m_size += static_cast<uint64_t>(written);
    }
}

bool VNLogFileChannel::pathNamesOpenFile() const {
    struct stat named {};
    struct stat open {};
    // Device and inode together identify a file. Because lstat does not follow links, a link at
    // the path compares as itself and not as its target.
    return ::lstat(m_path.c_str(), &named) == 0 && ::fstat(m_fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

// "<base>", else "<base>.0", "<base>.1" ... : a name nothing has.
std::string VNLogFileChannel::freeArchiveName(const std::string& base) const {
    struct stat info {};
    if (::lstat(base.c_str(), &info) != 0) return base;
    for (int n = 0; n < 1000; ++n) {
        const std::string candidate = base + "." + std::to_string(n);
        if (::lstat(candidate.c_str(), &info) != 0) return candidate;
    }
    // The base name and the suffixes .0 to .999 are all taken; rotate() treats the empty result as
    // a failure.
    return std::string();
}

// Needs an open file. With m_rotateBytes 100 and m_size 120, a failed attempt leaves the threshold
// at 220, which spares a retry and a syslog line on every record; success sets it back to 100.
void VNLogFileChannel::rotate() {
    // A later rotation is tried only after as much again, whatever happens.
    m_nextRotation = m_size + m_rotateBytes;
    if (!pathNamesOpenFile()) {
        syslog(LOG_ERR, "Log file '%s' not rotated: the name no longer names the open file", m_path.c_str());
        return;
    }
    const std::string archive = freeArchiveName(m_path + "." + UtcStamp());
    // Never over a name that appeared since it was found free.
    if (archive.empty() ||
        renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, archive.c_str(), RENAME_NOREPLACE) != 0) {
        syslog(LOG_ERR, "Log file '%s' not rotated: %s", m_path.c_str(), archive.empty() ? "no free name" : "rename failed");
        return;
    }
    // Opened before the old descriptor is closed, so that m_fd stays usable if this fails.
    const int fresh = ::open(m_path.c_str(), kLogFileOpenFlags | O_CREAT | O_EXCL, m_mode);
    if (fresh < 0) {
        // Something was planted at the log path: the records go on into the
        // rotated file.
        syslog(LOG_ERR, "Log file '%s' refused after rotation: the name was taken", m_path.c_str());
        return;
    }
    ::close(m_fd);
    m_fd = fresh;
    m_size = 0;
    m_nextRotation = m_rotateBytes;
    purge();
}

// Removes this user's rotated files beyond the newest m_keepRotated (by
// modification time); anything else named alike is left alone.
void VNLogFileChannel::purge() {
    const std::size_t slash = m_path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : m_path.substr(0, slash);
    // The trailing dot keeps the live log out of the match: for "/a/x.log" the prefix is "x.log.",
    // which "x.log" itself lacks.
    const std::string prefix = (slash == std::string::npos ? m_path : m_path.substr(slash + 1)) + ".";
    std::vector<std::pair<timespec, std::string>> rotated;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string path = folder + "/" + name;
            struct stat info {};
            if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
                rotated.emplace_back(info.st_mtim, path);
        }
        ::closedir(dir);
    }
    if (rotated.size() <= m_keepRotated) return;
    // Newest first, with nanoseconds deciding within the same second. Of 7 files with 5 to keep,
    // indexes 5 and 6 are removed.
    std::sort(rotated.begin(), rotated.end(), [](const auto& a, const auto& b) {
        return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec > b.first.tv_sec : a.first.tv_nsec > b.first.tv_nsec;
    });
    for (std::size_t i = m_keepRotated; i < rotated.size(); ++i) ::unlink(rotated[i].second.c_str());
}

}  // namespace VNLoggerInternal
