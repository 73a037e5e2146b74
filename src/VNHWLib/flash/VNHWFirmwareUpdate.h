#pragma once

// Checks and reports of firmware update files, before the file is loaded
// into a board's flash.

#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

class FirmwareUpdateFile;

// Reports the board's firmware version and ids and, with a path, the file's,
// then checks the file against the board: vendor id (HW_UPDATE_WRONG_VID),
// board id (HW_UPDATE_WRONG_BOARD_ID), CRC-32 of the image
// (HW_UPDATE_WRONG_CRC), in this order. Every out-argument may be null. A
// null path gives HW_OK with only the board's values. HW_NOT_FOUND for a
// handle outside the table, HW_DEVICE_NOT_OPEN for a slot without a board;
// file failures as FirmwareUpdateFile reports them.
VNHWSTATUS VNHW_CheckUpdateFile(VNHWHANDLE handle, const char* path, unsigned short* boardMinor,
                                unsigned short* boardMajor, unsigned short* fileMinor, unsigned short* fileMajor,
                                unsigned short* boardVendorId, unsigned short* boardProductId,
                                unsigned short* fileVendorId, unsigned short* fileBoardId, unsigned int* boardThird,
                                unsigned int* boardTimestamp, unsigned int* fileThird, unsigned int* fileTimestamp);

// The same checks on a file already read into memory, against a board of
// product id `boardProductId`: the first failure in the order above, else
// HW_OK.
VNHWSTATUS CheckUpdateFileForBoard(const FirmwareUpdateFile& file, uint32_t boardProductId);

// The header's ids and version; all 0 for a file shorter than the header.
VNHWSTATUS VNHW_GetUpdateFileInfo(const char* path, unsigned int* vendorId, unsigned int* boardId,
                                  unsigned short* minor, unsigned short* major);

// The size of the configuration image behind the header. HW_FILE_READ_ERROR
// for a null path, an unreadable file, or an image too short to hold the
// size fields.
VNHWSTATUS VNHW_CalculateFirmwareSizeFromFile(const char* path, unsigned int* size);
