#pragma once

// Where a firmware load puts a file's image in an open board's flash, and
// whether it fits there: the load refuses an image that runs past the end of
// the flash before it erases anything.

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

    // Bytes from the address to the end of the flash.
    uint64_t Room() const { return flashSize > address ? uint64_t{flashSize} - address : 0; }
};

// Fills `place` for the file on the open board. HW_OK when the image fits
// between its address and the end of the flash; HW_FAILED when it runs past
// the end; HW_FILE_READ_ERROR for a file without image; HW_UNKNOWN_ERROR when
// the board's flash was not identified; the handle statuses. `place` holds
// what was found before the failure.
VNHWSTATUS VNHW_PlaceFirmwareImage(VNHWHANDLE handle, const FirmwareUpdateFile& file, FirmwareImagePlace& place);
