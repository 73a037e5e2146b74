#pragma once

// The grabber library's loggers. The files of one unit log through the unit's
// one logger, whose level key is "LogLevel." + its name:
//   "VNFGLib"                   the exported calls and the initialisation
//   "VNServiceClientMessenger"  the service client and its calls
//   "VNFG_Device"               the device base class and the device kinds
//   "vn_shared"                 records, handles and shared helpers

#include "VNLogger.h"

#define VNFG_BIND_UNIT_LOGGER(name) \
    static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, name, VNLOG_LEVEL_INHERIT)

// Logs "[<line>]: Exit, Returning error <name> (0x<status>)" at error level.
#define VNFG_LOG_EXIT_ERROR(name, status) \
    VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error %s (0x%X)", name, static_cast<unsigned>(status))

// Logs one line at a priority chosen at run time (1 fatal, 3 error, 4 warning,
// 6 information, 7 debug, 8 trace); other values log nothing. The line is
// formatted here, so the logger only ever sees a literal format.
void VNFG_LogAt(VNPocoLogger* logger, const char* function, int priority, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
