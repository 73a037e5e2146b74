#pragma once

#include "VNLogger.h"

// The service's source files log through the logger of their unit:
// "VNService" (protocol and core), "VNServicePoco" (program) and
// "HWDeviceModel" (board models), each with its "LogLevel." key.
#define VNSERVICE_BIND_UNIT_LOGGER(unit) \
    static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, unit, VNLOG_LEVEL_INHERIT)

// One record through the unit's logger; the format carries its own "[tag]: "
// (the tags are the records' fixed identities).
#define VNSERVICE_LOG(prio, fmt, ...) VNLOG_TO_PTR<(prio)>(VNLOG_FILE_LOGGER, __FUNCTION__, fmt, ##__VA_ARGS__)

// A scope record named after the operation, tagged "[tag]".
#define VNSERVICE_SCOPE(var, tag, name) \
    VNLoggerScopeHandler<char> var(VNLOG_FILE_LOGGER, "[" #tag "]", name, VNLOG_LEVEL_INHERIT, nullptr)

// One record at a priority chosen at run time.
void VNServiceLogAt(VNPocoLogger* logger, int priority, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
