#pragma once

// The firmware version that an open board reports in its identification
// registers (BAR 2): the new-style version when the board has the version
// registers, else the old-style word split into major and minor.

#include <cstdint>

class VNHW_HANDLE_STRUCT;

struct BoardFirmwareVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t third = 0;      // 0 for an old-style version
    uint32_t timestamp = 0;  // seconds since 1970-01-01 UTC; 0 for an old-style version
};

BoardFirmwareVersion ReadBoardFirmwareVersion(const VNHW_HANDLE_STRUCT& record);
