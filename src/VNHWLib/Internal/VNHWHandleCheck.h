#pragma once

// The handle checks of the calls that take a VNHWHANDLE.

#include "VNHWHandle.h"
#include "VNHWStatus.h"

class VNHW_HANDLE_STRUCT;

// Check 1: the handle names a slot (0x100..0x107).
constexpr bool VNHW_IsHandleInRange(VNHWHANDLE handle) { return VNHW_SlotOfHandle(handle) < VNHW_MAX_DEVICES; }

// The record of a handle in range (the placeholder for a free slot).
VNHW_HANDLE_STRUCT& VNHW_RecordOf(VNHWHANDLE handle);

// Checks 2 and 3 on a record: HW_DEVICE_NOT_OPEN without a board-table
// entry, HW_CANNOT_LOAD_LIBRARY without a driver table, else HW_OK.
VNHWSTATUS VNHW_CheckDriverOf(const VNHW_HANDLE_STRUCT& record);

// All three checks; on HW_OK *record is the handle's record.
VNHWSTATUS VNHW_CheckDriverAccess(VNHWHANDLE handle, VNHW_HANDLE_STRUCT** record);

// Check 1 and an opened record (its handle is not INVALID_VNHWHANDLE):
// HW_NOT_FOUND otherwise. On HW_OK *record is the handle's record.
VNHWSTATUS VNHW_CheckOpenedRecord(VNHWHANDLE handle, VNHW_HANDLE_STRUCT** record);
