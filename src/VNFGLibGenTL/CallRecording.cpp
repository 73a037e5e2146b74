// The exported calls: each runs its implementation and, when it fails,
// keeps the failure as the calling thread's last error (GCGetLastError),
// whichever way the implementation returned it. A call made while the
// process exits is refused with GC_ERR_NOT_INITIALIZED, as after GCCloseLib,
// and touches nothing (the exiting thread's last error may be gone already).

#include "CallImplementations.h"
#include "ProducerExit.h"
#include "ProducerState.h"

namespace {

// Notes the thread's last-error text before a call, so that a failure the
// call gave no text of its own is named by its code.
class FailureRecord {
public:
    FailureRecord() : m_textBefore(ErrorTextSerial()) {}
    GC_ERROR operator()(GC_ERROR result) const {
        if (result != GC_ERR_SUCCESS) RecordFailure(result, m_textBefore);
        return result;
    }

private:
    const uint64_t m_textBefore;
};

}  // namespace

// The last error itself is read without becoming one.
GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    return gentl_impl::GCGetLastError(piErrorCode, sErrText, piSize);
}

#define GENTL_CALL(name, params, args)                       \
    GC_ERROR name params {                                   \
        const ProducerCall call;                             \
        if (!call.Admitted()) return GC_ERR_NOT_INITIALIZED; \
        const FailureRecord record;                          \
        return record(gentl_impl::name args);                \
    }
#include "CallList.inc"
#undef GENTL_CALL
