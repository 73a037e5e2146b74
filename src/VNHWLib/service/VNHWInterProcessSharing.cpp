/*
 * Answers from the board's record whether its interrupts are shared, once the handle and driver
 * checks pass.
 */
#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "VNHWService.h"
#include "VNHW_HANDLE_STRUCT.h"

VNHWLIB_BIND_UNIT_LOGGER();

VNHWSTATUS VNHW_IsInterProcessSharingSupported(VNHWHANDLE handle, bool* shared) {
    // On a failed check *shared is left unwritten, so callers must look at the status first.
    if (!VNHW_IsHandleInRange(handle)) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    const VNHW_HANDLE_STRUCT& record = VNHW_RecordOf(handle);
    const VNHWSTATUS status = VNHW_CheckDriverOf(record);
    if (status != HW_OK) return status;
    *shared = record.InterruptSharing != 0;
    return HW_OK;
}
