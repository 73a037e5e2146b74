#pragma once

// The producer's process-wide state, the pointer rule every call applies to
// its arguments, the last-error text, and the helpers with which the calls
// log a refusal.

#include <string>

#include "GenTL.h"
#include "VNLogger.h"

class SystemModule;

// Set by GCInitLib, cleared by GCCloseLib.
extern bool TL_INIT_FLAG;
// The one open system, null while none is open.
extern SystemModule* GenTLSystem;

// A pointer argument is usable when it is neither null nor all ones.
inline bool IsValidPointer(const void* pointer) {
    return pointer != nullptr && pointer != reinterpret_cast<const void*>(~static_cast<uintptr_t>(0));
}

// The last error of the calling thread: the text that a call recorded ("No
// Error" before any), and the code of the last call that failed.
void SetErrorMessage(const std::string& text);
std::string GetErrorMessage();
GC_ERROR GetErrorCode();
// Counts the texts recorded on the thread.
uint64_t ErrorTextSerial();
// A call failed with `code`: it becomes the thread's last error, named by the
// code's name when the call recorded no text after `textSerialBefore`.
void RecordFailure(GC_ERROR code, uint64_t textSerialBefore);

// The standard name of a GC_ERR_* code.
const char* GcErrorName(GC_ERROR code);

// Logs "Exit, Returning error <name> (0x<code>)" at error level through the
// calling file's logger and returns the code.
#define GENTL_EXIT_ERROR(code)                                                                       \
    do {                                                                                             \
        const GC_ERROR gentlCode_ = (code);                                                          \
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error %s (0x%X)", GcErrorName(gentlCode_), \
              static_cast<unsigned>(gentlCode_));                                                    \
        return gentlCode_;                                                                           \
    } while (0)

// The prologue's initialisation check: "No preceding call to GCInitLib".
#define GENTL_REQUIRE_INIT()                                                    \
    do {                                                                        \
        if (!TL_INIT_FLAG) {                                                    \
            VNLOG(Poco::Message::PRIO_ERROR, "No preceding call to GCInitLib"); \
            return GC_ERR_NOT_INITIALIZED;                                      \
        }                                                                       \
    } while (0)

// A producer setting ("GenTL." keys) of the internal conf file; a missing
// key is written back with its default (and its description, when given).
uint32_t ReadConfSetting(const char* key, uint32_t defaultValue, const char* description = nullptr);

// A named duration scope at information level around a whole call.
#define GENTL_DURATION_SCOPE()                                                                 \
    uint64_t gentlDuration_ = 0;                                                               \
    VNLOG_NAMEDSCOPE_DURATION_t<char> gentlTiming_(true, gentlDuration_, VNLOG_FILE_LOGGER,    \
                                                   "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, \
                                                   Poco::Message::PRIO_INFORMATION)
