#pragma once

// Records whose priority comes from a setting: levels 1, 3, 4, 6, 7 and 8 log
// at that Poco priority (fatal, error, warning, information, debug, trace);
// 0, 2, 5 and values above 8 log nothing.

#include <cstdarg>
#include <cstdint>

#include "VNLogger.h"

inline bool VNHW_LevelLogs(uint32_t level) {
    return level == 1 || level == 3 || level == 4 || level == 6 || level == 7 || level == 8;
}

inline void VNHW_LogAtLevel(VNPocoLogger* logger, uint32_t level, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

inline void VNHW_LogAtLevel(VNPocoLogger* logger, uint32_t level, const char* function, const char* format, ...) {
    if (!VNHW_LevelLogs(level) || !VNLogEnabled(logger, static_cast<int>(level))) return;
    va_list args;
    va_start(args, format);
    VNLogWriteV(logger, static_cast<int>(level), function, format, args);
    va_end(args);
}

// "[<line>]: <message>" through this file's logger at a setting's level.
#define VNLOG_AT_LEVEL(level, fmt, ...) \
    VNHW_LogAtLevel(VNLOG_FILE_LOGGER, (level), __FUNCTION__, "[%d]: " fmt, __LINE__, ##__VA_ARGS__)
