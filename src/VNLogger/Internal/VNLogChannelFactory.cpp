#include "Internal/VNLogChannelFactory.h"

#include <Poco/ConsoleChannel.h>
#include <Poco/Exception.h>
#include <Poco/FileChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/NullChannel.h>
#include <Poco/PatternFormatter.h>
#include <Poco/SyslogChannel.h>
#include <dirent.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "Internal/VNLogArchive.h"
#include "Internal/VNLogChannels.h"
#include "Internal/VNLoggerState.h"
#include "VNLoggerChannel.h"
#include "VNSettings.h"

namespace {

using VNLoggerInternal::LOGFILES_KEEP_LATEST;

constexpr uint32_t kFileNamePatternWithPidAndTime = 0x1;  // bit 0 of "LogFileNamePatternID"

// Properties of the Poco file channel under the log file.
constexpr const char* kRotation = "20 M";
constexpr const char* kArchiveMode = "timestamp";
constexpr const char* kPurgeCount = "5";
constexpr const char* kRotateOnOpen = "true";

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

std::string ProgramShortName() {
    const char* name = VNLoggerInternal::MainModule().shortName;
    return name != nullptr ? name : program_invocation_short_name;
}

Poco::Channel::Ptr BuildFileChannel() {
    const LogFileSettings settings = ReadLogFileSettings();
    const std::string requested = settings.folder.empty() ? ConstructLogFolderPath() : settings.folder;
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
    VNLoggerInternal::CurrentLogFilePath() = path;

    VNLoggerInternal::PurgeArchive(folder + "/" + VNLoggerInternal::kArchiveFolderName, shortName, settings.policy,
                                   settings.keepNumber, settings.maxAge, now);

    Poco::AutoPtr<Poco::FileChannel> file(new Poco::FileChannel(path));
    file->setProperty(Poco::FileChannel::PROP_ROTATION, kRotation);
    file->setProperty(Poco::FileChannel::PROP_ARCHIVE, kArchiveMode);
    file->setProperty(Poco::FileChannel::PROP_PURGECOUNT, kPurgeCount);
    file->setProperty(Poco::FileChannel::PROP_ROTATEONOPEN, kRotateOnOpen);
    Poco::Channel::Ptr channel = VNFormattingChannel(file, kVNLogRecordPattern);
    try {
        channel->open();
    } catch (const Poco::Exception&) {
        return nullptr;
    }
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
    static const char* const kDefaultFolder = "/var/log/VORN_Instruments";
    const char* env = std::getenv("VORN_ZANDREL_LOGS");
    const std::string folder = env != nullptr ? env : std::string("/var/log") + "/VORN_Instruments";
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 ? folder : kDefaultFolder;
}
