#include "Internal/VNLogArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "VNFileOpenCheck.h"

namespace VNLoggerInternal {

namespace {

// Written by its owner alone, read by the log folder's group as the log
// files are: a member of the group can neither plant files in it nor remove
// any.
constexpr mode_t kArchiveFolderMode = 0750;
constexpr const char* kLogFileExtension = ".log";
// "YYYYMMDD_HHMMSS" behind "]_" in a log file name.
constexpr std::size_t kStampLength = 15;

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// The archive folder as this library makes it: a real folder (not a link
// that a member of the log folder's group planted) of this user or root.
bool IsOwnArchiveFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           (info.st_uid == geteuid() || info.st_uid == 0);
}

// A regular file of this process's user, the link itself not followed: the
// log folder is shared with its group, whose members may plant files and
// links named like this user's logs.
bool IsOwnRegularFile(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

// Moves `from` to `to` unless `to` is something other than a regular file of
// this process's user (a file or link of another member of the group, which
// the archive folder's sticky bit protects once it is there). False, and
// nothing moved, otherwise.
bool MoveIntoArchive(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    bool free = false;
    if (errno == EINVAL || errno == ENOSYS) {  // a file system without the flag
        struct stat info {};
        free = lstat(to.c_str(), &info) != 0 && errno == ENOENT;
    }
    if (!free && !IsOwnRegularFile(to)) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The "YYYYMMDD_HHMMSS" of a name of this program, or empty.
std::string NameStamp(const std::string& fileName, const std::string& shortName) {
    const std::string prefix = OwnLogFilePrefix(shortName);
    if (!StartsWith(fileName, prefix)) return std::string();
    const std::size_t close = fileName.find("]_", prefix.size());
    if (close == std::string::npos || fileName.size() < close + 2 + kStampLength) return std::string();
    std::string stamp = fileName.substr(close + 2, kStampLength);
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const bool ok = i == 8 ? stamp[i] == '_' : std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        if (!ok) return std::string();
    }
    return stamp;
}

}  // namespace

std::string OwnLogFilePrefix(const std::string& shortName) { return "VORN_" + shortName + "["; }

std::string LogFilePath(const std::string& folder, const std::string& shortName, bool withPidAndTime, pid_t pid,
                        std::time_t when) {
    std::string path = folder + "/" + "VORN_" + shortName;
    if (withPidAndTime) {
        std::tm local{};
        localtime_r(&when, &local);
        char text[64];
        std::snprintf(text, sizeof(text), "[%d]_%04d%02d%02d_%02d%02d%02d", static_cast<int>(pid), local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        path += text;
    }
    return path + kLogFileExtension;
}

std::time_t LogFileNameTime(const std::string& fileName, const std::string& shortName) {
    const std::string stamp = NameStamp(fileName, shortName);
    if (stamp.empty()) return -1;
    std::tm local{};
    local.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
    local.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
    local.tm_mday = std::stoi(stamp.substr(6, 2));
    local.tm_hour = std::stoi(stamp.substr(9, 2));
    local.tm_min = std::stoi(stamp.substr(11, 2));
    local.tm_sec = std::stoi(stamp.substr(13, 2));
    local.tm_isdst = -1;
    return std::mktime(&local);
}

void ArchiveEarlierRuns(const std::string& folder, const std::string& shortName, uint32_t policy) {
    const std::string prefix = OwnLogFilePrefix(shortName);
    const std::string archive = folder + "/" + kArchiveFolderName;
    for (const std::string& name : FolderEntries(folder)) {
        const std::string path = folder + "/" + name;
        if (!StartsWith(name, prefix) || !IsOwnRegularFile(path) || IsFileOpen(path) != 0) continue;
        if (policy == LOGFILES_DELETE_UNUSED) {
            unlink(path.c_str());
            continue;
        }
        // The mode is set after the folder is made: the umask (002 for a
        // group that shares its files) would otherwise open it to the group.
        if (mkdir(archive.c_str(), kArchiveFolderMode) == 0) chmod(archive.c_str(), kArchiveFolderMode);
        // On failure (or an archive folder that is not ours) the file stays
        // in the log folder: nothing is lost.
        if (IsOwnArchiveFolder(archive)) MoveIntoArchive(path, archive + "/" + name);
    }
}

void PurgeArchive(const std::string& archiveFolder, const std::string& shortName, uint32_t policy, uint32_t keepNumber,
                  uint32_t maxAgeSeconds, std::time_t reference) {
    if (policy != LOGFILES_KEEP_LATEST && policy != LOGFILES_KEEP_MAX_AGE) return;
    if (!IsOwnArchiveFolder(archiveFolder)) return;  // nothing is removed through a planted link

    // (stamp, name), oldest first; the stamp sorts as its date and time.
    // Only this program's own files count and go: a file that another user
    // put there (dated in the future, say) neither displaces them nor is
    // removed.
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : FolderEntries(archiveFolder)) {
        std::string stamp = NameStamp(name, shortName);
        if (!stamp.empty() && IsOwnRegularFile(archiveFolder + "/" + name)) files.emplace_back(std::move(stamp), name);
    }
    std::sort(files.begin(), files.end());

    std::size_t removable = 0;
    if (policy == LOGFILES_KEEP_LATEST) {
        removable = files.size() > keepNumber ? files.size() - keepNumber : 0;
    } else {
        while (removable < files.size()) {
            const std::time_t fileTime = LogFileNameTime(files[removable].second, shortName);
            if (std::difftime(reference, fileTime) < static_cast<double>(maxAgeSeconds)) break;
            ++removable;
        }
    }
    for (std::size_t i = 0; i < removable; ++i) unlink((archiveFolder + "/" + files[i].second).c_str());
}

}  // namespace VNLoggerInternal
