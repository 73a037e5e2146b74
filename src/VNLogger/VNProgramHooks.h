// Optional hooks through which the program that loads libVNLogger steers the
// logger and the settings store.
//
// A program defines and exports none, one or both of these C functions; the
// library refers to them weakly and calls them only when they are defined
// (see Internal/VNProgramHookRefs.h). Either may return null.
#ifndef VNLOGGER_VNPROGRAMHOOKS_H
#define VNLOGGER_VNPROGRAMHOOKS_H

#include <cstdint>

struct VNMetaSettings;  // defined by the settings store

extern "C" {

// What the program tells the logger about itself. `validFields` counts the
// fields after it that hold a value: 1 the default channel, 2 also the
// default archive policy, 3 also the short name.
struct VNLoggerMainModuleSettings {
    int32_t validFields;
    int32_t defaultChannel;        // VN_LOGGER_CHANNEL, -1 for none (then 1, the file)
    int32_t defaultArchivePolicy;  // "LogFilesKeep.(Default)", -1 for none (then 2)
    const char* shortName;         // names the log file; null: the invocation name
};

VNLoggerMainModuleSettings* GetVNLoggerMainModuleSettings();
VNMetaSettings* GetVNMetaSettings();

}  // extern "C"

#endif
