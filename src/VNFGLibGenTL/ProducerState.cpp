/*
 * Holds the producer's process-wide init flag and system pointer, and a separate last error for
 * each thread. A call notes ErrorTextSerial() when it starts, may record a text of its own through
 * SetErrorMessage, and on failure passes its code and that serial to RecordFailure. The serial
 * tells whether the call left a text, and if it did not, the code's name takes its place. A
 * success clears nothing here, so the last failure stays readable.
 */
#include "ProducerState.h"


bool TL_INIT_FLAG = false;
SystemModule* GenTLSystem = nullptr;

namespace {

// GenTL keeps the last error per thread: consumer threads do not see each
// other's failures.
struct ThreadLastError {
    GC_ERROR code = GC_ERR_SUCCESS;
    std::string text = "No Error";
    // Counting the texts, not comparing them, lets a call that records the same words as an
    // earlier one still count as having recorded.
    uint64_t textSerial = 0;
};
thread_local ThreadLastError t_lastError;

}  // namespace

void SetErrorMessage(const std::string& text) {
    t_lastError.text = text;
    ++t_lastError.textSerial;
}

std::string GetErrorMessage() { return t_lastError.text; }

GC_ERROR GetErrorCode() { return t_lastError.code; }

uint64_t ErrorTextSerial() { return t_lastError.textSerial; }

void RecordFailure(GC_ERROR code, uint64_t textSerialBefore) {
    t_lastError.code = code;
    // With a serial of 4 before the call, a recorded text makes it 5 and is kept; if it is still
    // 4, the name replaces the older text.
    if (t_lastError.textSerial == textSerialBefore) SetErrorMessage(GcErrorName(code));
}

const char* GcErrorName(GC_ERROR code) {
    switch (code) {
    case GC_ERR_SUCCESS: return "GC_ERR_SUCCESS";
    case GC_ERR_ERROR: return "GC_ERR_ERROR";
    case GC_ERR_NOT_INITIALIZED: return "GC_ERR_NOT_INITIALIZED";
    case GC_ERR_NOT_IMPLEMENTED: return "GC_ERR_NOT_IMPLEMENTED";
    case GC_ERR_RESOURCE_IN_USE: return "GC_ERR_RESOURCE_IN_USE";
    case GC_ERR_ACCESS_DENIED: return "GC_ERR_ACCESS_DENIED";
    case GC_ERR_INVALID_HANDLE: return "GC_ERR_INVALID_HANDLE";
    case GC_ERR_INVALID_ID: return "GC_ERR_INVALID_ID";
    case GC_ERR_NO_DATA: return "GC_ERR_NO_DATA";
    case GC_ERR_INVALID_PARAMETER: return "GC_ERR_INVALID_PARAMETER";
    case GC_ERR_IO: return "GC_ERR_IO";
    case GC_ERR_TIMEOUT: return "GC_ERR_TIMEOUT";
    case GC_ERR_ABORT: return "GC_ERR_ABORT";
    case GC_ERR_INVALID_BUFFER: return "GC_ERR_INVALID_BUFFER";
    case GC_ERR_NOT_AVAILABLE: return "GC_ERR_NOT_AVAILABLE";
    case GC_ERR_INVALID_ADDRESS: return "GC_ERR_INVALID_ADDRESS";
    case GC_ERR_BUFFER_TOO_SMALL: return "GC_ERR_BUFFER_TOO_SMALL";
    case GC_ERR_INVALID_INDEX: return "GC_ERR_INVALID_INDEX";
    default: return "GC_ERR_UNKNOWN";
    }
}

uint32_t ReadConfSetting(const char* key, uint32_t defaultValue, const char* description) {
    // Starts at the default, so a lookup that leaves it untouched still returns a usable value.
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, defaultValue, true,
                              description);
    return value;
}
