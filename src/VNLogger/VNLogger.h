// Per-source-file loggers and the logging call.
//
// Every source file binds one logger named after the file when it loads and
// logs through VNLOG_TO_PTR (or the VNLOG / VNLOG_SCOPE helpers below):
//
//     #include "VNLogger.h"
//     VNLOGGER_BIND_FILE();                          // this file's logger
//
//     int Open(int n) {
//         VNLOG_SCOPE(scope);                        // "[12] Scope Entry" ... exit
//         if (n < 0) {
//             VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
//                              "Returning error %s (0x%X)", "HW_FAILED", 0x1002u);
//             return -1;
//         }
//         VNLOG(Poco::Message::PRIO_INFORMATION, "opened %d", n);  // "[15]: opened 3"
//         return 0;
//     }
//
// A record reads "thr%010lu:" (kernel thread id), the logger name, "::",
// "{function}" and the message, at most VNLOG_RECORD_MAX bytes with its zero.
// A logger of level L passes records of priority P <= L (Poco priorities:
// 1 fatal, 3 error, 4 warning, 6 information, 7 debug, 8 trace).
#ifndef VNLOGGER_VNLOGGER_H
#define VNLOGGER_VNLOGGER_H

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The program hooks GetVNLoggerMainModuleSettings and GetVNMetaSettings and
// their records are declared with the settings store.
#include "VNSettings.h"

using VNPocoLogger = Poco::Logger;

// Longest record in bytes, terminating zero included; longer text is cut.
constexpr std::size_t VNLOG_RECORD_MAX = 4096;

// Level argument and stored level value meaning "take the parent's level".
// Levels are passed as int: -1 is no valid Poco::Message::Priority value.
constexpr int VNLOG_LEVEL_INHERIT = -1;

// Global default level, from "LogLevel.(Default)" (0 until read).
extern uint32_t globalVNLOG_PRIORYTY;

// Binds the logger of a source file. `file` is the source path (__FILE__);
// the logger is named after its last component without extension, with
// `prefix` + "." in front when a prefix is given. `level` is the default
// written for the logger's "LogLevel." key, VNLOG_LEVEL_INHERIT as a rule.
// Returns the existing logger when the name is known, null when no channel
// could be built.
VNPocoLogger* InitLogger(const char* prefix, const char* file, int level);

// Tag types for VNLOG_TO_PTR; they do not change its behaviour.
struct VNLoggerCodeInScopeMarker {};
struct VNLoggerCodeNotInScopeMarker {};
struct VNLoggerCodeNotInClassMarker {};

// Builds and delivers one record of priority `priority`; the caller has
// already checked logger, level and format.
void VNLogWriteV(VNPocoLogger* logger, int priority, const char* function, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));

// Length the formatted message would have (formatting into nothing).
int do_vsnprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// True for the priorities this system logs at (1 fatal, 3 error, 4 warning,
// 6 information, 7 debug, 8 trace); 0, 2, 5 and values above 8 log nothing.
inline bool VNLogIsUsedPriority(int priority) {
    switch (priority) {
    case Poco::Message::PRIO_FATAL:
    case Poco::Message::PRIO_ERROR:
    case Poco::Message::PRIO_WARNING:
    case Poco::Message::PRIO_INFORMATION:
    case Poco::Message::PRIO_DEBUG:
    case Poco::Message::PRIO_TRACE: return true;
    default: return false;
    }
}

// True when a record of priority P would be made: one comparison.
inline bool VNLogEnabled(const VNPocoLogger* logger, int priority) {
    return logger != nullptr && logger->getLevel() >= priority;
}

// Logs one record of priority P through `logger`: nothing when the logger
// is null, its level is below P or the format is null. `function` may be
// null (the record then has no "{...}").
template <int P, typename ScopeMarker = VNLoggerCodeNotInScopeMarker,
          typename ClassMarker = VNLoggerCodeNotInClassMarker>
void VNLOG_TO_PTR(VNPocoLogger* logger, const char* function, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

template <int P, typename ScopeMarker, typename ClassMarker>
void VNLOG_TO_PTR(VNPocoLogger* logger, const char* function, const char* format, ...) {
    if (!VNLogEnabled(logger, P) || format == nullptr) return;
    va_list args;
    va_start(args, format);
    VNLogWriteV(logger, P, function, format, args);
    va_end(args);
}

#include "VNLoggerScope.h"

// ---- caller-side helpers ---------------------------------------------------

#define VNLOG_STR2_(x) #x
#define VNLOG_STR_(x) VNLOG_STR2_(x)

#define VNLOG_CAT2_(a, b) a##b
#define VNLOG_CAT_(a, b) VNLOG_CAT2_(a, b)

// The logger of the current source file (see VNLOGGER_BIND_FILE). When the
// build compiles several source files as one (a unity batch), it defines
// VN_UNITY_FILE_ID to a value of each file's own before the file's text, so
// that every file of the batch keeps a logger of its own.
#ifdef VN_UNITY_FILE_ID
#define VNLOG_FILE_LOGGER VNLOG_CAT_(VNLoggerOfThisFile_, VN_UNITY_FILE_ID)
#else
#define VNLOG_FILE_LOGGER VNLoggerOfThisFile_
#endif

// Defines this file's logger, bound when the module loads.
#define VNLOGGER_BIND_FILE() static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, __FILE__, VNLOG_LEVEL_INHERIT)

// Logs "[<line>]: <message>" at priority `prio` through this file's logger.
// The level is checked before any argument is evaluated.
#define VNLOG(prio, fmt, ...)                                                                             \
    do {                                                                                                  \
        if (VNLogEnabled(VNLOG_FILE_LOGGER, (prio)))                                                      \
            VNLOG_TO_PTR<(prio)>(VNLOG_FILE_LOGGER, __FUNCTION__, "[%d]: " fmt, __LINE__, ##__VA_ARGS__); \
    } while (0)

// Opens a scope record named `var`: entry logged at trace level, exit on
// leaving the block. VNLOG_SCOPE_MSG opens it with an entry message (debug).
#define VNLOG_SCOPE(var)                                                                                               \
    VNLoggerScopeHandler<char> var(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, VNLOG_LEVEL_INHERIT, \
                                   nullptr)
#define VNLOG_SCOPE_MSG(var, fmt, ...)                                                                                 \
    VNLoggerScopeHandler<char> var(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, VNLOG_LEVEL_INHERIT, \
                                   fmt, ##__VA_ARGS__)

// Sets the exit line, the priority and the exit message of scope `var`.
#define VNLOG_SCOPE_EXIT(var, prio, fmt, ...)                      \
    do {                                                           \
        (var).exitLine = __LINE__;                                 \
        (var).priority = (prio);                                   \
        VNLOG_SCOPE_MSG_HELPER((var).message, fmt, ##__VA_ARGS__); \
    } while (0)

#endif
