#pragma once

// Where a firmware load puts a file's image in an open board's flash, and
// whether it fits there: the load refuses an image that runs past the end of
// its room before it erases anything. An image at 0 may fill the whole flash;
// one at half the flash ends before the software information record, so that
// it leaves both information records at the end of the flash (the board
// information one written at production) as they are.

#include <cstddef>
#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

class FirmwareUpdateFile;

struct FirmwareImagePlace {
    // 0 when the header's flag bit 0 is set, else half the flash size.
    uint32_t address = 0;
    // Image bytes: behind the header, or the whole file without one.
    std::size_t length = 0;
    // Bytes of the board's flash.
    uint32_t flashSize = 0;
    // Where the room for the image ends: the end of the flash for an image
    // at 0, the software information record for one at half the flash.
    uint32_t end = 0;

    // Bytes from the address to the end of the room.
    uint64_t Room() const { return end > address ? uint64_t{end} - address : 0; }
    // Whether the room ends at the information records.
    bool BelowRecords() const { return end < flashSize; }
};

// Fills `place` for the file on the open board. HW_OK when the image fits
// its room; HW_FAILED when it runs past it (past the end of the flash, or at
// half the flash into the information records); HW_FILE_READ_ERROR for a file
// without image; HW_NOT_FOUND when the board's flash was not identified (its
// size is not known); the handle statuses. `place` holds what was found before the failure.
VNHWSTATUS VNHW_PlaceFirmwareImage(VNHWHANDLE handle, const FirmwareUpdateFile& file, FirmwareImagePlace& place);
