#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

// One filtered address range of a board's BAR. Register writes that overlap
// it are reported (Warn), refused unless their value is allowed (Block), or
// let through unless their value is listed (Break); a range with faked
// content receives the writes that start at its start instead of the board.
struct VNHW_FilteredRange {
    enum Action : uint32_t {
        Block = 0,
        Warn = 1,
        Break = 2,
    };

    Action action = Block;
    uint32_t bar = 0;
    uint64_t start = 0;
    uint64_t end = 0;    // last byte of the range, inclusive
    uint32_t warns = 0;  // warnings still to be logged
    std::string comment;
    std::unordered_set<uint32_t> allowedValues;
    std::vector<uint8_t> fakedContent;
};

// "Block", "Warn", "Break", or "Invalid" for any other value.
const char* VNHW_FilteredRange_Action_2_String(uint32_t action);

// Appends a copy of the range to the list of its BAR.
VNHWSTATUS VNHW_AddFilteredRange(VNHWHANDLE device, const VNHW_FilteredRange& range);
// Removes the first range of BAR `bar` that starts at `start`, if any.
VNHWSTATUS VNHW_RemoveFilteredRange(VNHWHANDLE device, uint64_t bar, int64_t start);
// Removes every range of every BAR.
VNHWSTATUS VNHW_ClearFilteredRanges(VNHWHANDLE device);
// Replaces `out` with copies of every range, BAR by BAR, in insertion order.
VNHWSTATUS VNHW_GetCurrentFilteredRanges(VNHWHANDLE device, std::vector<VNHW_FilteredRange>& out);
