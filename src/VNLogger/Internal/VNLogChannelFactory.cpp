#include "Internal/VNLogChannelFactory.h"

#include <Poco/ConsoleChannel.h>
#include <Poco/Exception.h>
#include <Poco/FormattingChannel.h>
#include <Poco/NullChannel.h>
#include <Poco/PatternFormatter.h>
#include <Poco/SyslogChannel.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "Internal/VNLogArchive.h"
#include "Internal/VNLogChannels.h"
#include "Internal/VNLogFileChannel.h"
#include "Internal/VNLoggerState.h"
#include "VNLoggerChannel.h"
#include "VNSecureIpcAccess.h"
#include "VNSettings.h"

namespace {

using VNLoggerInternal::LOGFILES_KEEP_LATEST;

constexpr const char* kDefaultLogFolder = "/var/log/VORN_Instruments";
// A log folder this library creates: its group (the access group of the
// system's shared objects) may read and add logs, files made in it take that
// group, and only a file's owner may remove or rename it (sticky).
constexpr mode_t kLogFolderMode = 03770;
// A log file as this library creates it: its group may read it.
constexpr mode_t kLogFileMode = 0640;

constexpr uint32_t kFileNamePatternWithPidAndTime = 0x1;  // bit 0 of "LogFileNamePatternID"

// Rotation of the log file: at 20 MiB, and at open when the file holds
// records; the five newest rotated files are kept.
constexpr uint64_t kRotationBytes = 20u * 1024u * 1024u;
constexpr unsigned kRotatedFilesKept = 5;

struct LogFileSettings {
    uint32_t namePattern = kFileNamePatternWithPidAndTime;
    std::string folder;
    uint32_t policy = LOGFILES_KEEP_LATEST;
    uint32_t keepNumber = 1;
    uint32_t maxAge = 1;
};

uint32_t ReadUInt(VNSettings::FeatureType type, const char* key, uint32_t fallback, const char* description) {
    uint32_t value = fallback;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, type, key, value, fallback, true, description);
    return value;
}

LogFileSettings ReadLogFileSettings() {
    LogFileSettings s;
    s.namePattern = ReadUInt(VNSettings::FT_CONF, "LogFileNamePatternID", kFileNamePatternWithPidAndTime, nullptr);
    VORN::kcstring folder;
    VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC, "LogChannel.folder", folder, nullptr,
                          true, nullptr);
    s.folder = folder.str();

    const int32_t programPolicy = VNLoggerInternal::MainModule().defaultArchivePolicy;
    const uint32_t defaultPolicy = programPolicy == -1 ? LOGFILES_KEEP_LATEST : static_cast<uint32_t>(programPolicy);
    s.policy = ReadUInt(VNSettings::FT_CONF_PUBLIC, "LogFilesKeep.(Default)", defaultPolicy,
                        "0 - Delete all unused, 1 - Keep all, 2 - Keep N latest, 3 - Keep max age");
    s.keepNumber = ReadUInt(VNSettings::FT_CONF_PUBLIC, "LogFilesKeep.Number", 1,
                            "Number of files to keep in 'Archive' when (Default) is 2 - Keep N latest");
    s.maxAge = ReadUInt(VNSettings::FT_CONF_PUBLIC, "LogFilesKeep.MaxAge", 1,
                        "Maximum age in seconds of a file to keep in 'Archive' when (Default) is 3 - Keep max age");
    return s;
}

// The folder as the kernel names it, so that the paths built in it compare
// equal to the links under /proc/<pid>/fd (the open-file check).
std::string CanonicalFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) != nullptr) return resolved;
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}

bool FolderReadable(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    closedir(dir);
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Best effort: a process without the right to change them leaves the folder
// with its own group and the umask's mode.
void GiveLogFolderAccess(const std::string& path) {
    const int regrouped = chown(path.c_str(), static_cast<uid_t>(-1), VORN::SecureIpcAccess::AccessGroupId());
    const int permitted = chmod(path.c_str(), kLogFolderMode);
    (void)regrouped, (void)permitted;
}

// A log folder of this process's user that an earlier version left without
// the sticky bit gets it: members of the group then cannot remove or replace
// each other's files. Best effort.
void KeepLogFolderSticky(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & S_IWGRP) != 0 &&
        (info.st_mode & S_ISVTX) == 0)
        (void)::chmod(folder.c_str(), (info.st_mode & 07777) | S_ISVTX);
}

// Creates `folder` and the missing folders above it; the folders made here
// get the log folder's access. False with the reason when it cannot be had.
bool MakeLogFolder(const std::string& folder, std::string& reason) {
    if (IsFolder(folder)) {
        // A folder the process may not add files to (the system's log folder
        // for a user outside its group) would leave it without a log file.
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            reason = std::string("cannot write there: ") + std::strerror(errno);
            return false;
        }
        KeepLogFolderSticky(folder);
        return true;
    }
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && !IsFolder(part)) {
            if (mkdir(part.c_str(), kLogFolderMode) != 0 && errno != EEXIST) {
                reason = std::strerror(errno);
                return false;
            }
            GiveLogFolderAccess(part);
        }
        if (slash == std::string::npos) break;
    }
    if (IsFolder(folder)) return true;
    reason = "not a folder";
    return false;
}

// The user's own log folder, for when the default one cannot be had:
// $XDG_STATE_HOME/VORN_Instruments, else ~/.local/state/VORN_Instruments.
std::string UserLogFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/VORN_Instruments";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/VORN_Instruments";
    return std::string();
}

// The default log folder, created when missing. When it cannot be created or
// written to, the process logs into the user's own folder and says so, once,
// on standard error.
std::string DefaultLogFolder() {
    const std::string wanted = ConstructLogFolderPath();
    std::string reason;
    if (MakeLogFolder(wanted, reason)) return wanted;
    std::string ignored;
    const std::string own = UserLogFolder();
    const bool fallback = !own.empty() && MakeLogFolder(own, ignored);
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
        if (fallback)
            std::fprintf(stderr, "VNLogger: cannot use the log folder '%s' (%s); logging to '%s'\n", wanted.c_str(),
                         reason.c_str(), own.c_str());
        else
            std::fprintf(stderr, "VNLogger: cannot use the log folder '%s' (%s); no log file is written\n",
                         wanted.c_str(), reason.c_str());
    }
    return fallback ? own : wanted;
}

std::string ProgramShortName() {
    const char* name = VNLoggerInternal::MainModule().shortName;
    return name != nullptr ? name : program_invocation_short_name;
}

// The log file is created here, afresh and without following a symlink, so
// that the file channel only ever opens a file of this process's user: a
// name another member of the log folder's group planted (a link to a file
// elsewhere, or a file of its own) is refused. An earlier log file of the
// own user under the same name (a name without process and time) is used.
bool ClaimLogFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLogFileMode);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    struct stat info {};
    if (errno == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_nlink == 1)
        return true;
    syslog(LOG_ERR, "Refused the log file '%s': it exists and is not a file of this user", path.c_str());
    return false;
}

Poco::Channel::Ptr BuildFileChannel() {
    const LogFileSettings settings = ReadLogFileSettings();
    const std::string requested = settings.folder.empty() ? DefaultLogFolder() : settings.folder;
    if (!FolderReadable(requested)) {
        syslog(LOG_ERR, "Couldn't initialize log file in '%s'", requested.c_str());
        VNLoggerInternal::SetFileChannelFailed();
        return nullptr;
    }
    const std::string folder = CanonicalFolder(requested);
    const std::string shortName = ProgramShortName();

    VNLoggerInternal::ArchiveEarlierRuns(folder, shortName, settings.policy);

    // Without a time in the name, the purge measures ages from now.
    const std::time_t now = std::time(nullptr);
    const std::string path = VNLoggerInternal::LogFilePath(
        folder, shortName, (settings.namePattern & kFileNamePatternWithPidAndTime) != 0, getpid(), now);
    if (!ClaimLogFile(path)) {
        VNLoggerInternal::SetFileChannelFailed();
        return nullptr;
    }
    VNLoggerInternal::CurrentLogFilePath() = path;

    VNLoggerInternal::PurgeArchive(folder + "/" + VNLoggerInternal::kArchiveFolderName, shortName, settings.policy,
                                   settings.keepNumber, settings.maxAge, now);

    Poco::AutoPtr<VNLoggerInternal::VNLogFileChannel> file(
        new VNLoggerInternal::VNLogFileChannel(path, kRotationBytes, kRotatedFilesKept, kLogFileMode));
    Poco::Channel::Ptr channel = VNFormattingChannel(file, kVNLogRecordPattern);
    try {
        channel->open();
    } catch (const Poco::Exception&) {
        return nullptr;
    }
    if (!file->isOpen()) return nullptr;
    return channel;
}

}  // namespace

Poco::Channel::Ptr VNFormattingChannel(const Poco::Channel::Ptr& channel, const char* pattern) {
    return new Poco::FormattingChannel(new Poco::PatternFormatter(pattern), channel);
}

Poco::Channel::Ptr InitLogChannelFile() {
    static Poco::Channel::Ptr cached;
    if (!cached) cached = BuildFileChannel();
    return cached;
}

Poco::Channel::Ptr InitLogChannelDbgview() {
    static Poco::Channel::Ptr cached = VNFormattingChannel(new VNLoggerDbgviewPocoChannel, kVNLogDbgviewPattern);
    cached->open();
    return cached;
}

Poco::Channel::Ptr InitLogChannelString() {
    Poco::Channel::Ptr channel = VNFormattingChannel(new VNLoggerStringPocoChannel, kVNLogRecordPattern);
    channel->open();
    return channel;
}

Poco::Channel::Ptr InitLogChannelCout() {
    Poco::Channel::Ptr channel = VNFormattingChannel(new Poco::ConsoleChannel(std::cout), kVNLogRecordPattern);
    channel->open();
    return channel;
}

Poco::Channel::Ptr InitLogChannelSyslog() {
    Poco::Channel::Ptr channel = VNFormattingChannel(new Poco::SyslogChannel, kVNLogRecordPattern);
    channel->open();
    return channel;
}

std::string ConstructLogFolderPath() {
    const char* env = std::getenv("VORN_ZANDREL_LOGS");
    return env != nullptr && env[0] != '\0' ? env : kDefaultLogFolder;
}
