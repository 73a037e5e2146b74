#include "records/LastError.h"

#include <mutex>

#include "VNFGLibGrabber.h"
#include "core/LibraryCall.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

namespace {

// The reasons of the last failed open of each grabber index; an index whose
// last open succeeded (or never failed) keeps an empty text.
struct FailedOpenReasons {
    std::mutex lock;
    std::string reasons[VN_MAX_GRABBERS];
};

FailedOpenReasons& FailedOpens() {
    // Never destroyed: threads still in the library use it while the process exits.
    static FailedOpenReasons& s_reasons = *new FailedOpenReasons;
    return s_reasons;
}

}  // namespace

void KeepFailedOpenReason(uint32_t grabberIndex, const std::string& reason) {
    if (grabberIndex >= VN_MAX_GRABBERS) return;
    FailedOpenReasons& failed = FailedOpens();
    const std::lock_guard<std::mutex> guard(failed.lock);
    failed.reasons[grabberIndex] = reason;
}

void ForgetFailedOpenReason(uint32_t grabberIndex) { KeepFailedOpenReason(grabberIndex, std::string()); }

std::string VNFG_GetGrabberLastErrorDescription(FGHANDLE handle) {
    VNFG_LIBRARY_CALL(std::string());
    const FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record != nullptr) return record->lastError;
    // A grabber's own handle (no camera byte) whose last open failed: why.
    const uint32_t index = GrabberIndexOfHandle(handle);
    if (!IsNullOrInvalidHandle(handle) && (handle & 0xFF00FFFFu) == 0 && index < VN_MAX_GRABBERS) {
        FailedOpenReasons& failed = FailedOpens();
        const std::lock_guard<std::mutex> guard(failed.lock);
        if (!failed.reasons[index].empty()) return failed.reasons[index];
    }
    return "Unknown frame grabber handle";
}
