/*
 * Hands out the cameras table mapped in a board's record, after checking that the handle is in
 * range and its driver usable.
 */
#include "VNHWCamerasTable.h"

#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "VNHWSharedMemory.h"
#include "VNHW_HANDLE_STRUCT.h"

VNHWLIB_BIND_UNIT_LOGGER();

VNHWSTATUS VNHW_GetCamerasTable(VNHWHANDLE handle, VNHWSharedCamerasTable** table) {
    *table = nullptr;
    if (!VNHW_IsHandleInRange(handle)) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    const VNHW_HANDLE_STRUCT& record = VNHW_RecordOf(handle);
    const VNHWSTATUS status = VNHW_CheckDriverOf(record);
    if (status != HW_OK) return status;
    // A record without a mapping leaves *table null, yet the call succeeds, so callers must test
    // both.
    if (record.camerasTable) *table = static_cast<VNHWSharedCamerasTable*>(record.camerasTable->get());
    return HW_OK;
}
