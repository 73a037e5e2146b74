#pragma once

// Reading, writing and comparing any byte range of a board's configuration
// flash. On a board shared with the service, a process other than the
// service sends its reads and writes to the service as text requests
// ("T:FlashRead:", "T:FlashWrite:") unless it asks for local access or the
// debug setting "VNHWLib.Flash.ForcePerProcessReadWrite" is on; compares
// always run in the calling process. A read through the service goes in
// blocks of at most VNSERVICE_FLASH_READ_MAX bytes, one request each.
//
// Flash layout of every board (size and sector size from the flash's
// identification):
//
//   0                         firmware image written with header flag bit 0
//   size / 2                  firmware image written without it, ending
//                             before the software information at the latest
//   behind the image at 0     data records, among them the embedded descriptor
//   size - 2 sectors          software information (20 bytes)
//   size - 1 sector           board information (32 bytes)
//
// Writes start at 0 or in the upper half; every touched sector is erased and
// programmed again, keeping its bytes outside the written range.

#include "VNHWHandle.h"
#include "VNHWStatus.h"

// HW_OK; HW_NOT_FOUND for a handle outside the table, HW_DEVICE_NOT_OPEN,
// HW_CANNOT_LOAD_LIBRARY; HW_NOT_FOUND also for an access in this process to
// a flash that was not identified (its geometry is not known); HW_TIMEOUT
// when the flash stopped answering; HW_FAILED for any other failure, a
// refusal of the service included.
VNHWSTATUS VNHW_ReadFlash(VNHWHANDLE handle, unsigned int address, void* buffer, unsigned int size, bool local);
VNHWSTATUS VNHW_WriteFlash(VNHWHANDLE handle, unsigned int address, const void* data, unsigned int size, bool local);
// HW_OK when the flash holds exactly `data` at `address`, else HW_FAILED (or
// the handle statuses above, HW_NOT_FOUND for a flash that was not
// identified, or HW_TIMEOUT).
VNHWSTATUS VNHW_ValidateFlash(VNHWHANDLE handle, unsigned int address, const void* data, unsigned int size);
