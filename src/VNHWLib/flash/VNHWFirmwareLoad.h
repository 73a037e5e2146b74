#pragma once

// Writing a firmware update file into a board's flash, exporting the flash
// content to a file, and what firmware the board runs.

#include <memory>

#include "SerialFlash.h"
#include "VNHWHandle.h"
#include "VNHWStatus.h"

class FirmwareUpdateFile;

// Writes the file's image (behind the 32-byte header when hasHeader) into
// flash at 0 when the header's flag bit 0 is set, else at half the flash
// size, then compares it. The callback (may be null) sees the programming
// pass, then the compare pass. Does not check vendor, board id or CRC
// (VNHW_CheckUpdateFile does). HW_NOT_FOUND, HW_FILE_READ_ERROR (no image),
// HW_UNKNOWN_ERROR (flash not identified), HW_FAILED (the image runs past
// the end of the flash or, at half the flash, into the information records
// at its end, found before anything is erased, as VNHW_PlaceFirmwareImage
// tells; or programming or compare failed), or a flash access status.
VNHWSTATUS VNHW_LoadFirmware(VNHWHANDLE handle, const char* path, bool hasHeader, alt_flash_progress_callback callback,
                             void* context);

// Reads an update file with header once and checks it against the open
// board as VNHW_CheckUpdateFile does (vendor id, board id, CRC-32). On HW_OK
// `file` holds the bytes that passed, for VNHW_LoadFirmwareImage, so that
// what is written is exactly what was checked; otherwise `file` is empty.
// Handle statuses, the file statuses of FirmwareUpdateFile, or the check's.
VNHWSTATUS VNHW_ReadCheckedUpdateFile(VNHWHANDLE handle, const char* path, std::unique_ptr<FirmwareUpdateFile>& file);

// Checks an update file with header, already read into memory, against the
// open board (vendor id, board id, CRC-32), and writes and validates it when
// it passes: a file read once serves every board it is written into.
VNHWSTATUS VNHW_LoadCheckedFirmwareImage(VNHWHANDLE handle, const FirmwareUpdateFile& file,
                                         alt_flash_progress_callback callback, void* context);

// Writes and validates a file already read into memory, as VNHW_LoadFirmware
// does after reading it.
VNHWSTATUS VNHW_LoadFirmwareImage(VNHWHANDLE handle, const FirmwareUpdateFile& file,
                                  alt_flash_progress_callback callback, void* context);

// Saves 64 MiB of flash from address 0, in update-file bit order. Writes only
// what was read: a failed flash read writes nothing and is reported;
// HW_FILE_READ_ERROR when the file cannot be written, and for a path that
// names something other than a regular file (a symlink, FIFO or folder),
// which is left as it was; an existing file is replaced as a whole.
VNHWSTATUS VNHW_ExportFirmware(VNHWHANDLE handle, const char* path, bool, alt_flash_progress_callback, void*);

// 1 user firmware, 0 factory firmware; HW_NOT_FOUND for a bad handle or a
// slot without a board.
unsigned int VNHW_FirmwareType(VNHWHANDLE handle);
// 1 when loading the user firmware failed; 1 also for a bad handle or a slot
// without a board.
unsigned int VNHW_FirmwareUpdateError(VNHWHANDLE handle);
// The product id found by the board scan.
VNHWSTATUS VNHW_GetUpdatedDevicePid(VNHWHANDLE handle, unsigned int* pid);
