#pragma once

// The table of detected cameras of a board, shared by every process that has
// the board open: 16 records of 414 bytes in the object
// "<shared name>_CamerasTable". The records belong to the grabber library's
// camera detection; the hardware layer only sizes and maps the table, and the
// service marks byte 4 of each record 0xFF when it creates it.

#include <cstddef>
#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

constexpr std::size_t VNHW_CAMERAS_TABLE_RECORDS = 16;
constexpr std::size_t VNHW_CAMERAS_TABLE_RECORD_SIZE = 414;
// The byte of a record that the service sets when it creates the table.
constexpr std::size_t VNHW_CAMERAS_TABLE_MARK_OFFSET = 4;
constexpr uint8_t VNHW_CAMERAS_TABLE_MARK = 0xFF;

struct VNHWSharedCamerasTable {
    uint8_t records[VNHW_CAMERAS_TABLE_RECORDS][VNHW_CAMERAS_TABLE_RECORD_SIZE];
};
static_assert(sizeof(VNHWSharedCamerasTable) == 16 * 414, "the cameras table is 6624 bytes");

// Sets *table to the mapped cameras table of the device (null when it could
// not be mapped) and returns HW_OK; *table is null and the status a failure
// (HW_NOT_FOUND, HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY) for a handle
// that names no open board.
VNHWSTATUS VNHW_GetCamerasTable(VNHWHANDLE handle, VNHWSharedCamerasTable** table);
