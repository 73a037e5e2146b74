// Scope records and scope durations.
#include "VNLoggerScope.h"

#include <cstdio>
#include <cstring>

#include "VNTimeElapsed.h"

namespace {

constexpr const char* kNoFormatText = "error: no fmt";

// Scope records log only at the priorities the system uses.
bool IsScopePriority(int priority) { return VNLogIsUsedPriority(priority); }

// Declared apart from its definition to carry the printf attribute, which GCC does not accept at
// this place in a definition.
void LogAt(VNPocoLogger* logger, int priority, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

bool WouldLog(VNPocoLogger* logger, int priority) {
    return IsScopePriority(priority) && VNLogEnabled(logger, priority);
}

void LogAt(VNPocoLogger* logger, int priority, const char* function, const char* format, ...) {
    // VNLogWriteV does not compare the level on its asynchronous path, so this check is what holds
    // such records back.
    if (!WouldLog(logger, priority)) return;
    va_list args;
    va_start(args, format);
    VNLogWriteV(logger, priority, function, format, args);
    va_end(args);
}

}  // namespace

// Measures the text, then writes it: "abc" has length 3 and takes 4 bytes, while 5000 characters
// are cut to 4095 plus the zero. The buffer must have room for that. An empty result or a format
// error leaves the buffer as it was.
void VNLOG_SCOPE_MSG_HELPER(char* buffer, const char* format, ...) {
    if (buffer == nullptr) return;
    if (format == nullptr) {
        std::strcpy(buffer, kNoFormatText);
        return;
    }
    va_list args;
    va_start(args, format);
    // do_vsnprintf reads a copy of args, so the list is still unused for the second pass.
    const int length = do_vsnprintf(format, args);
    if (length >= 1) {
        const std::size_t bytes = static_cast<std::size_t>(length) + 1;
        std::vsnprintf(buffer, bytes < VNLOG_RECORD_MAX ? bytes : VNLOG_RECORD_MAX, format, args);
    }
    va_end(args);
}

// Defined for every character type, instantiated (and used) for char only.
template <typename CharT>
VNLoggerScopeHandler<CharT>::VNLoggerScopeHandler(VNPocoLogger* logger_, const char* text, const char* function_,
                                                  int priority_, const CharT* format, ...)
    : logger(logger_),
      scopeText(text != nullptr ? text : ""),
      function(function_ != nullptr ? function_ : "unnamed"),
      exitLine(-1),
      priority(priority_) {
    // Only the first byte: the record is built on every call of a scoped
    // function, mostly with its level off.
    message[0] = '\0';
    // The resolved priority stays in the member and serves the exit record too, unless
    // VNLOG_SCOPE_EXIT replaces it. A logger at level 7 thus shows scopes opened with a message
    // (7) but not plain ones (8).
    if (priority == VNLOG_LEVEL_INHERIT)
        priority = format == nullptr ? Poco::Message::PRIO_TRACE : Poco::Message::PRIO_DEBUG;
    // The level is asked before the variadic call: with the level off, as
    // it mostly is, the record costs a few loads.
    if (format == nullptr) {
        if (WouldLog(logger, priority)) LogEntry();
        return;
    }
    if (!WouldLog(logger, priority)) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    LogAt(logger, priority, function, "%s Scope Entry, %s", scopeText, message);
    // LogExit takes any text in message for the exit message, so the entry text must not stay
    // there.
    message[0] = '\0';
}

template <typename CharT>
void VNLoggerScopeHandler<CharT>::LogEntry() const {
    LogAt(logger, priority, function, "%s Scope Entry", scopeText);
}

template <typename CharT>
void VNLoggerScopeHandler<CharT>::LogExit() const {
    if (message[0] != '\0')
        LogAt(logger, priority, function, "[%d] Scope(%s) Exit, %s", exitLine, scopeText, message);
    else
        LogAt(logger, priority, function, "[%d] Scope(%s) Exit", exitLine, scopeText);
}

// The member definitions are in this source file, so other files can link only against the
// instantiation made here.
template class VNLoggerScopeHandler<char>;

template <typename CharT>
VNLOG_NAMEDSCOPE_DURATION_t<CharT>::VNLOG_NAMEDSCOPE_DURATION_t(bool enabled_, uint64_t& result_, VNPocoLogger* logger_,
                                                                const char* text_, const char* function_, int priority_,
                                                                std::function<void()> onExit_)
    : enabled(enabled_),
      result(result_),
      logger(logger_),
      text(text_ != nullptr ? text_ : ""),
      function(function_),
      priority(priority_),
      onExit(std::move(onExit_)) {
    // Read last, so that setting up the members is not counted. When disabled, the clock is not
    // read, and the destructor leaves result alone and skips onExit.
    if (enabled) start = std::chrono::steady_clock::now();
}

template <typename CharT>
VNLOG_NAMEDSCOPE_DURATION_t<CharT>::~VNLOG_NAMEDSCOPE_DURATION_t() {
    if (!enabled) return;
    const int64_t elapsed = VNTimeElapsedUs(start, std::chrono::steady_clock::now());
    // Set before onExit runs, and also when the level suppresses the record.
    result = static_cast<uint64_t>(elapsed);
    LogAt(logger, priority, function, "%s duration: %ld usec", text, static_cast<long>(elapsed));
    // Calling an empty std::function would throw std::bad_function_call, here from within a
    // destructor.
    if (onExit) onExit();
}

template class VNLOG_NAMEDSCOPE_DURATION_t<char>;
