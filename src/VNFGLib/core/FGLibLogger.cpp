/*
 * Formats a log line whose priority is known only at run time and passes it to the logger as
 * finished text. The message is measured and written into a buffer that fits, then a switch picks
 * the logging template for the priority, which must be a compile-time argument.
 */
#include "core/FGLibLogger.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

template <int Priority>
void LogText(VNPocoLogger* logger, const char* function, const char* text) {
    VNLOG_TO_PTR<Priority>(logger, function, "%s", text);
}

}  // namespace

void VNFG_LogAt(VNPocoLogger* logger, const char* function, int priority, const char* format, ...) {
    using Poco::Message;
    // Checked before any formatting, so an unknown priority costs nothing.
    if (priority != Message::PRIO_FATAL && priority != Message::PRIO_ERROR && priority != Message::PRIO_WARNING &&
        priority != Message::PRIO_INFORMATION && priority != Message::PRIO_DEBUG && priority != Message::PRIO_TRACE)
        return;
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring uses up an argument list, so it works on a copy and leaves args for the second
    // pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::vector<char> text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    switch (priority) {
    case Message::PRIO_FATAL: LogText<Message::PRIO_FATAL>(logger, function, text.data()); break;
    case Message::PRIO_ERROR: LogText<Message::PRIO_ERROR>(logger, function, text.data()); break;
    case Message::PRIO_WARNING: LogText<Message::PRIO_WARNING>(logger, function, text.data()); break;
    case Message::PRIO_INFORMATION: LogText<Message::PRIO_INFORMATION>(logger, function, text.data()); break;
    case Message::PRIO_DEBUG: LogText<Message::PRIO_DEBUG>(logger, function, text.data()); break;
    // Only trace is left here, as the check at the top returned for every other value.
    default: LogText<Message::PRIO_TRACE>(logger, function, text.data()); break;
    }
}
