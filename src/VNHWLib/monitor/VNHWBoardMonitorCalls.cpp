/*
 * Answers both monitor calls with the result of the handle checks alone, so starting and stopping
 * a board give the same status in whatever order they come.
 */
#include "VNHWBoardMonitorCalls.h"

#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"

VNLOGGER_BIND_FILE();

namespace {

VNHWSTATUS CheckOnly(VNHWHANDLE handle) {
    if (!VNHW_IsHandleInRange(handle)) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    // Filled by the check and then dropped; only the status matters here.
    VNHW_HANDLE_STRUCT* record = nullptr;
    return VNHW_CheckDriverAccess(handle, &record);
}

}  // namespace

VNHWSTATUS StartMonitor(VNHWHANDLE handle) { return CheckOnly(handle); }

VNHWSTATUS StopMonitor(VNHWHANDLE handle) { return CheckOnly(handle); }
