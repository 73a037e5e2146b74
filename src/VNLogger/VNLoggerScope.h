// Scope records: the entry into and the exit from a function, and the
// duration of a named scope. Included by VNLogger.h.
#ifndef VNLOGGER_VNLOGGERSCOPE_H
#define VNLOGGER_VNLOGGERSCOPE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "VNLogger.h"

// Formats an exit message into a scope handler's buffer (VNLOG_RECORD_MAX
// bytes). A null buffer is left alone; a null format stores "error: no fmt";
// a message that formats to nothing leaves the buffer as it was.
void VNLOG_SCOPE_MSG_HELPER(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Logs "<text> Scope Entry" on construction and "[<exitLine>] Scope(<text>)
// Exit[, <message>]" on destruction. A priority of VNLOG_LEVEL_INHERIT
// becomes trace without an entry format and debug with one; only the
// priorities 1, 3, 4, 6, 7 and 8 log.
template <typename CharT>
class VNLoggerScopeHandler {
public:
    VNLoggerScopeHandler(VNPocoLogger* logger, const char* text, const char* function, int priority,
                         const CharT* format, ...);
    // Without an entry format. Built in place: most scopes run with their
    // level off, and then the record costs a few loads and no call.
    VNLoggerScopeHandler(VNPocoLogger* logger_, const char* text, const char* function_, int priority_, std::nullptr_t)
        : logger(logger_),
          scopeText(text != nullptr ? text : ""),
          function(function_ != nullptr ? function_ : "unnamed"),
          exitLine(-1),
          priority(priority_ == VNLOG_LEVEL_INHERIT ? Poco::Message::PRIO_TRACE : priority_) {
        message[0] = '\0';
        if (Logs()) LogEntry();
    }
    ~VNLoggerScopeHandler() {
        if (Logs()) LogExit();
    }

    VNLoggerScopeHandler(const VNLoggerScopeHandler&) = delete;
    VNLoggerScopeHandler& operator=(const VNLoggerScopeHandler&) = delete;

    VNPocoLogger* logger;
    const char* scopeText;
    const char* function;
    int32_t exitLine;
    CharT message[VNLOG_RECORD_MAX];
    int32_t priority;

private:
    // Whether the scope's records are made at its priority now.
    bool Logs() const { return VNLogEnabled(logger, priority) && VNLogIsUsedPriority(priority); }
    void LogEntry() const;
    void LogExit() const;
};

extern template class VNLoggerScopeHandler<char>;

// Measures a named scope: on destruction (when enabled) stores the elapsed
// microseconds into `result`, logs "<text> duration: <n> usec" and runs the
// on-exit action.
template <typename CharT>
class VNLOG_NAMEDSCOPE_DURATION_t {
public:
    VNLOG_NAMEDSCOPE_DURATION_t(
        bool enabled, uint64_t& result, VNPocoLogger* logger, const char* text, const char* function, int priority,
        std::function<void()> onExit = [] {});
    ~VNLOG_NAMEDSCOPE_DURATION_t();

    VNLOG_NAMEDSCOPE_DURATION_t(const VNLOG_NAMEDSCOPE_DURATION_t&) = delete;
    VNLOG_NAMEDSCOPE_DURATION_t& operator=(const VNLOG_NAMEDSCOPE_DURATION_t&) = delete;

    bool enabled;
    uint64_t& result;
    VNPocoLogger* logger;
    const char* text;
    const char* function;
    int32_t priority;
    std::function<void()> onExit;
    std::chrono::steady_clock::time_point start;
};

extern template class VNLOG_NAMEDSCOPE_DURATION_t<char>;

#endif
