// Log file names, and the archive of the log files of earlier runs.
//
// A file belongs to a program only when its name begins with "VORN_" +
// the program's short name + "[": the files of another program whose short
// name merely starts the same way are never moved or deleted.
#ifndef VNLOGGER_INTERNAL_VNLOGARCHIVE_H
#define VNLOGGER_INTERNAL_VNLOGARCHIVE_H

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace VNLoggerInternal {

// Values of "LogFilesKeep.(Default)".
enum LogFilesKeepPolicy : uint32_t {
    LOGFILES_DELETE_UNUSED = 0,
    LOGFILES_KEEP_ALL = 1,
    LOGFILES_KEEP_LATEST = 2,
    LOGFILES_KEEP_MAX_AGE = 3,
};

constexpr const char* kArchiveFolderName = "Archive";

// "VORN_" + short name + "[": how this program's log file names begin.
std::string OwnLogFilePrefix(const std::string& shortName);

// folder/VORN_<short>[<pid>]_YYYYMMDD_HHMMSS.log (local time), or
// folder/VORN_<short>.log without process id and time.
std::string LogFilePath(const std::string& folder, const std::string& shortName, bool withPidAndTime, pid_t pid,
                        std::time_t when);

// The time written in a log file name (local time), or -1 when the name
// carries none.
std::time_t LogFileNameTime(const std::string& fileName, const std::string& shortName);

// Moves this program's earlier log files in `folder` that no process has
// open into folder/Archive (policy 0: deletes them), making that folder with
// mode 0750 whatever the umask. Only regular files of this process's user
// are taken (a link is not followed), and none replaces anything in the
// archive but a regular file of this user. A file that cannot be moved stays
// where it is.
void ArchiveEarlierRuns(const std::string& folder, const std::string& shortName, uint32_t policy);

// Policy 2 keeps the `keepNumber` newest of this program's archived files,
// policy 3 those younger than `maxAgeSeconds` before `reference`; files
// whose names carry no time, and anything but a regular file of this
// process's user, are neither counted nor removed. Other policies do nothing.
void PurgeArchive(const std::string& archiveFolder, const std::string& shortName, uint32_t policy, uint32_t keepNumber,
                  uint32_t maxAgeSeconds, std::time_t reference);

}  // namespace VNLoggerInternal

#endif
