/*
 * Resolves handles to device records in stages, range first, then driver presence or opened state,
 * reporting the first failure as a status.
 */
#include "VNHWHandleCheck.h"

#include "DEVICE_INFO_DATA.h"
#include "VNHWFrame.h"

VNHW_HANDLE_STRUCT& VNHW_RecordOf(VNHWHANDLE handle) { return HW_HANDLE_ARRAY[VNHW_SlotOfHandle(handle)]; }

VNHWSTATUS VNHW_CheckDriverOf(const VNHW_HANDLE_STRUCT& record) {
    // Must come first, since the next test dereferences boardEntry.
    if (record.boardEntry == nullptr) return HW_DEVICE_NOT_OPEN;
    if (record.boardEntry->driverTable == nullptr) return HW_CANNOT_LOAD_LIBRARY;
    return HW_OK;
}

VNHWSTATUS VNHW_CheckDriverAccess(VNHWHANDLE handle, VNHW_HANDLE_STRUCT** record) {
    if (!VNHW_IsHandleInRange(handle)) return HW_NOT_FOUND;
    VNHW_HANDLE_STRUCT& found = VNHW_RecordOf(handle);
    const VNHWSTATUS status = VNHW_CheckDriverOf(found);
    // On failure *record keeps its old value.
    if (status == HW_OK) *record = &found;
    return status;
}

VNHWSTATUS VNHW_CheckOpenedRecord(VNHWHANDLE handle, VNHW_HANDLE_STRUCT** record) {
    if (!VNHW_IsHandleInRange(handle)) return HW_NOT_FOUND;
    VNHW_HANDLE_STRUCT& found = VNHW_RecordOf(handle);
    // Rejects the placeholder of a free slot, which is never opened; the driver is not checked
    // here.
    if (found.handle == INVALID_VNHWHANDLE_VALUE) return HW_NOT_FOUND;
    *record = &found;
    return HW_OK;
}
