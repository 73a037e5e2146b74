// Process-wide state shared by the logger's source files.
#ifndef VNLOGGER_INTERNAL_VNLOGGERSTATE_H
#define VNLOGGER_INTERNAL_VNLOGGERSTATE_H

#include <Poco/Channel.h>

#include <cstdint>
#include <string>

namespace VNLoggerInternal {

// The program's VNLoggerMainModuleSettings, fetched once by the first
// InitLogger; each field keeps its "none" value unless the program gave it.
struct MainModuleDefaults {
    bool fetched = false;
    int32_t defaultChannel = -1;
    int32_t defaultArchivePolicy = -1;
    const char* shortName = nullptr;
    int32_t imposedChannel = -1;
};
MainModuleDefaults& MainModule();
void FetchMainModuleDefaults();

// Reads "LogLevel.(Default)" into globalVNLOG_PRIORYTY once per process.
void LoadGlobalLevel();

// The channel all loggers currently share (null when none is installed).
Poco::Channel::Ptr CurrentChannel();

// Set when building the file channel failed; loggers created afterwards
// have no channel.
bool FileChannelFailed();
void SetFileChannelFailed();

// Log file path, stored when the file channel is built.
std::string& CurrentLogFilePath();

}  // namespace VNLoggerInternal

#endif
