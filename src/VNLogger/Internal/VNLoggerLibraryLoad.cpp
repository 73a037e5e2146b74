// Binds the library's own logger when libVNLogger loads; this also reads
// "LogLevel.(Default)" and installs the process's default channel.
//
// This file sits in Internal/ so that it is linked, and so initialised,
// after the settings store's sources.
#include "Internal/VNLoggerState.h"
#include "VNLogger.h"

namespace {

[[maybe_unused]] VNPocoLogger* const s_libraryLogger =
    (VNLoggerInternal::LoadGlobalLevel(), InitLogger(nullptr, "src/VNLogger/VNLogger", VNLOG_LEVEL_INHERIT));

}  // namespace
