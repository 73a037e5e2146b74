/*
 * Tests the priority, the logger's level and the format before touching the arguments, then hands
 * them on as a va_list.
 */
#include "VNServiceLogger.h"

#include <cstdarg>

void VNServiceLogAt(VNPocoLogger* logger, int priority, const char* function, const char* format, ...) {
    if (!VNLogIsUsedPriority(priority) || !VNLogEnabled(logger, priority) || format == nullptr) return;
    va_list args;
    va_start(args, format);
    VNLogWriteV(logger, priority, function, format, args);
    va_end(args);
}
