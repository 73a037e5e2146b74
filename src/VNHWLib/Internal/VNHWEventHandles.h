// Between the Windows-style handles and results and those of the event kit.
#ifndef VNHWLIB_INTERNAL_VNHWEVENTHANDLES_H
#define VNHWLIB_INTERNAL_VNHWEVENTHANDLES_H

#include "VNHWWin32Types.h"
#include "pevents.h"

namespace VNHWEventHandles {

inline neosmart::Event* ToEvent(HANDLE handle) { return static_cast<neosmart::Event*>(handle); }

// Copies count handles into events (room for MAXIMUM_WAIT_EVENTS); false
// when they do not fit or are missing.
inline bool ToEvents(DWORD count, const HANDLE* handles, neosmart::Event** events) {
    if (count > static_cast<DWORD>(neosmart::MAXIMUM_WAIT_EVENTS) || (count > 0 && handles == nullptr)) return false;
    for (DWORD i = 0; i < count; ++i) events[i] = ToEvent(handles[i]);
    return true;
}

// The Windows result of a kit wait: the index, WAIT_TIMEOUT, or WAIT_FAILED.
inline DWORD ToWaitResult(int result, int index) {
    if (result == 0) return WAIT_OBJECT_0 + static_cast<DWORD>(index);
    return result == ETIMEDOUT ? WAIT_TIMEOUT : WAIT_FAILED;
}

}  // namespace VNHWEventHandles

#endif
