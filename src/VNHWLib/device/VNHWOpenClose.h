#pragma once

// Opening a scanned board, closing it, and bringing an open board back to its
// reset state.
//
//     VNHWHANDLE handle;
//     if (VNHW_Open(0, &handle, false, 0) == HW_OK) {
//         ...
//         VNHW_Close(handle);
//     }

#include "VNHWHandle.h"
#include "VNHWStatus.h"

// Opens board `index` (0..7) of the board table; its handle is 0x100 + index.
// HW_INVALID_VALUE for an index above 7 (the handle becomes
// INVALID_VNHWHANDLE); HW_ALREADY_OPEN when this process has the index open
// already or another process holds the board exclusively (the handle and the
// open record are left alone); HW_CANNOT_LOAD_LIBRARY, HW_NOT_FOUND,
// HW_FACILITY_DISABLED or the failing step's status otherwise. A failed open
// leaves the slot free.
VNHWSTATUS VNHW_Open(unsigned long index, VNHWHANDLE* handle, bool singleStreamHandler, int streamPriority);

// Stops everything this process started on the board (interrupt
// registration, threads, DMA channels), closes the device node and frees the
// slot. HW_FAILED when the driver refused to close the node.
VNHWSTATUS VNHW_Close(VNHWHANDLE handle);

// Resets the grabber CSR, host-IP and speed-configuration controllers and
// releases this process's link and device locks.
VNHWSTATUS VNHW_ResetDevice(VNHWHANDLE handle);
