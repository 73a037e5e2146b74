#pragma once

// The board's configuration flash, reached through the SPI core of the flash
// block at BAR 2 0x6000: identification of the flash and its geometry, and
// block-wise read, erase-and-program and compare with progress reporting.
//
// Offsets and lengths are byte counts. The alt_epcs_flash_* routines return
// 0 for success and a negative number for failure (the ALT_EPCS_* values
// below, or ALT_SPI_TIMEOUT when the flash stopped answering), except
// alt_epcs_flash_validate, which returns a VNHWSTATUS failure code.
//
// No lock is taken here: one flash operation at a time per board is the
// callers' duty.

#include <cstddef>
#include <cstdint>

#include "SerialFlashSpi.h"
#include "VNHWStatus.h"
#include "WD_Types.h"

class WD_Library;

// Register base of the flash block in BAR 2.
constexpr uint32_t EPCS_FLASH_BASE = 0x6000;
constexpr int EPCS_MAX_REGIONS = 8;

// Failures of the alt_epcs_flash_* routines.
constexpr int ALT_EPCS_ADDRESS_OUTSIDE = -1;     // address outside the flash
constexpr int ALT_EPCS_RANGE_BEYOND_END = -10;   // range runs past the end
constexpr int ALT_EPCS_START_NOT_ALLOWED = -11;  // writes start at 0 or in the upper half

struct flash_region {
    int32_t offset;
    int32_t region_size;
    int32_t number_of_blocks;
    int32_t block_size;
};

// Progress of a program or compare pass; lives on the stack of the running
// operation and is valid only during the callback.
struct _update_status_hw {
    uint32_t always_one;
    uint64_t done;
    uint64_t total;
    uint8_t programming;  // 1 while programming, 0 while comparing
};

typedef unsigned char (*alt_flash_progress_callback)(const _update_status_hw* status, void* context);

// The flash of one open device.
struct alt_flash_epcs_dev {
    WDC_DEVICE_HANDLE driver_device = nullptr;
    // From here to four_bytes_mode: the identification that the service
    // shares with the other processes (SharedFlashIdentification.h).
    uint32_t register_base = 0;
    flash_region region_info[EPCS_MAX_REGIONS] = {};
    uint32_t reserved = 0;
    int32_t number_of_regions = 0;
    int32_t size_in_bytes = 0;
    uint32_t silicon_id = 0;
    uint32_t page_size = 0;
    uint32_t four_bytes_mode = 0;
    // Set only while a firmware load runs.
    alt_flash_progress_callback progress_callback = nullptr;
    void* progress_context = nullptr;
    EpcsPollLimits poll_limits;
};

// The size in bytes of the largest flash chip this layer knows: no update
// file can hold more than that.
int32_t SerialFlashLargestKnownSize();

// Reads the flash's identification and fills dev's geometry from the table of
// known flashes. An id that is not known is read again every 10 ms, ten
// readings in all; then the geometry stays empty and every later access
// fails its address test.
void alt_epcs_flash_init(WD_Library& driver, WDC_DEVICE_HANDLE device, alt_flash_epcs_dev& dev);

// Erases the block at `blockOffset`.
int alt_epcs_flash_erase_block(WD_Library& driver, alt_flash_epcs_dev& dev, int blockOffset);
// Programs data lying inside the block at `blockOffset`, page by page.
int alt_epcs_flash_write_block(WD_Library& driver, alt_flash_epcs_dev& dev, int blockOffset, int dataOffset,
                               const void* data, int length);
// Erases and programs any range that starts at 0 or in the upper half of the
// flash. Bytes of a touched block outside the range keep their content.
int alt_epcs_flash_write(WD_Library& driver, alt_flash_epcs_dev& dev, int offset, const void* data, int length);
int alt_epcs_flash_read(WD_Library& driver, alt_flash_epcs_dev& dev, int offset, void* buffer, int length);
// 0 when the flash holds `data` at `offset`; otherwise HW_WRONG_PARAMETER (no
// geometry, or an offset outside the flash), HW_ALLOCATION_FAILED, HW_TIMEOUT,
// or HW_FAILED (at the first difference, or for a range running past the
// end).
uint32_t alt_epcs_flash_validate(WD_Library& driver, alt_flash_epcs_dev& dev, int offset, const void* data, int length);
