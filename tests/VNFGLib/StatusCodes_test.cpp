// The library's status codes against the hardware layer's statuses and the
// 32-bit results of transfers.

#include <gtest/gtest.h>

#include "core/StatusCodes.h"

namespace StatusCodes_test {
namespace {

TEST(StatusCodes, HardwareStatusesMapByTheTable) {
    const struct {
        uint32_t hw;
        FGSTATUS fg;
    } table[] = {
        {0x1000, FGSTATUS_OK},
        {0x1002, FGSTATUS_OK},
        {0x1001, FGSTATUS_HARDWARE_ERROR},
        {0x1007, FGSTATUS_HARDWARE_ERROR},
        {0x1003, FGSTATUS_MAX_CONNECTIONS},
        {0x1004, FGSTATUS_INVALID_VALUE},
        {0x100B, FGSTATUS_INVALID_VALUE},
        {0x1005, FGSTATUS_MEMORY_ERROR},
        {0x1008, FGSTATUS_MEMORY_ERROR},
        {0x1006, FGSTATUS_BUSY},
        {0x100D, FGSTATUS_FILE_READ_ERROR},
        {0x1100, FGSTATUS_UPDATE_WRONG_VID},
        {0x1101, FGSTATUS_UPDATE_WRONG_BOARD_ID},
        {0x1102, FGSTATUS_FILE_READ_ERROR},
        // Everything else, the disabled facility and plain failures included.
        {0x1009, FGSTATUS_UNKNOWN_ERROR},
        {0x100C, FGSTATUS_UNKNOWN_ERROR},
        {0x1300, FGSTATUS_UNKNOWN_ERROR},
        {0xFFFF, FGSTATUS_UNKNOWN_ERROR},
        {0, FGSTATUS_UNKNOWN_ERROR},
    };
    for (const auto& row : table)
        EXPECT_EQ(VNHW2FGStatus(static_cast<VNHWSTATUS>(row.hw)), row.fg) << std::hex << row.hw;
}

TEST(StatusCodes, ResultsCarryTheirCodeInTheLowBits) {
    const struct {
        VN_RESULT result;
        uint32_t fg;
    } table[] = {
        {0, 0x3000},          {0x7FFFFFFF, 0x3000},  // bit 31 clear: success
        {0x80000000, 0x3024},                        // a failure without code
        {0x83003017, 0x3017}, {0x83003007, 0x3007},
        {0x84003FFE, 0x3FFE}, {0x83001003, 0x3003},  // a hardware-library code keeps its low bits
        {0x83000F01, 0x3F01},
    };
    for (const auto& row : table) EXPECT_EQ(VN_RESULT2FGSTATUS(row.result), row.fg) << std::hex << row.result;
}

}  // namespace
}  // namespace StatusCodes_test
