#pragma once

#include "VNLogger.h"

// The source files of the hardware layer's main unit log through the one
// logger named "VNHWLib" (level key "LogLevel.VNHWLib").
#define VNHWLIB_BIND_UNIT_LOGGER() \
    static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "VNHWLib", VNLOG_LEVEL_INHERIT)

// Logs "[<line>]: Exit, Returning error <name> (0x<status>)" at error level.
#define VNHW_LOG_EXIT_ERROR(status)                                                                  \
    VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error %s (0x%X)", VNHWSTATUS_2_String(status), \
          static_cast<unsigned>(status))
