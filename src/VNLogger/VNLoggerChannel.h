// The one log channel of the process, chosen by number and switched at run
// time for every logger at once.
#ifndef VNLOGGER_VNLOGGERCHANNEL_H
#define VNLOGGER_VNLOGGERCHANNEL_H

#include <cstdint>
#include <string>

#include "VNLogger.h"
#include "VNLoggerHook.h"

enum VN_LOGGER_CHANNEL : int32_t {
    VN_LOGGER_CHANNEL_NULL = 0,             // every record discarded
    VN_LOGGER_CHANNEL_FILE = 1,             // the process's log file
    VN_LOGGER_CHANNEL_DBGVIEW = 2,          // syslog at debug priority, process id first
    VN_LOGGER_CHANNEL_INTERNAL_BUFFER = 3,  // kept in memory until a receiver is installed
    VN_LOGGER_CHANNEL_CONSOLE = 4,          // standard output
    VN_LOGGER_CHANNEL_SYSLOG = 5,           // syslog with its default settings
};

// Builds the channel of that number and gives it to every logger. With
// `replay`, records kept by the in-memory buffer are passed on to the new
// channel. An unknown number installs no channel: records are dropped.
void VNSwitchLoggerChannel(VN_LOGGER_CHANNEL channel, bool replay);

// Routes every record, formatted, to `hook` (replacing an earlier hook);
// records kept by the in-memory buffer are handed to it first.
void VNInstallLoggerHook(VNLoggerHook* hook);

// Number of the channel last switched to, -1 before the first (exported).
extern int32_t s_VN_LOGGER_CHANNEL_current;

// Returns s_VN_LOGGER_CHANNEL_current; the argument is not used.
int32_t VNCurrentLoggerChannel(VNPocoLogger* logger = nullptr);

// Path of the log file (empty until the file channel is built); the argument
// is not used.
std::string VNCurrentLoggerFilePath(VNPocoLogger* logger = nullptr);

// Default log folder: $VORN_ZANDREL_LOGS when set, else
// /var/log/VORN_Instruments. The log file's channel creates the folder when
// it is missing (mode 03770: sticky and set-group-id, the access group of the system's shared
// objects), and logs into the user's ~/.local/state/VORN_Instruments (saying
// so once on standard error) when it cannot.
std::string ConstructLogFolderPath();

#endif
