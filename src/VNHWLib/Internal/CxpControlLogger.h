#pragma once

#include "VNLogger.h"

// The source files of the CoaXPress packet layer log through the one logger
// named "cxp_control" (level key "LogLevel.cxp_control").
#define CXP_CONTROL_BIND_LOGGER() \
    static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "cxp_control", VNLOG_LEVEL_INHERIT)

// Logs "[<line>]: <message>" at a dump level (see DumpLevelLogs).
#define CXP_DUMP(level, fmt, ...) \
    VNLogAtDumpLevel(VNLOG_FILE_LOGGER, (level), __FUNCTION__, "[%d]: " fmt, __LINE__, ##__VA_ARGS__)
