// Device status: one entry per DMA channel with its dispatcher's status
// register, read from the simulated board.

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <memory>

#include "DMAController.h"
#include "DeviceStatus.h"
#include "Internal/VNHWControllerRegs.h"
#include "VNHWTestBoard.h"

namespace DeviceStatus_test {
namespace {

constexpr uint32_t kFirstDispatcher = 0x8000;
constexpr uint32_t kStride = 0x100;

class DeviceStatusTest : public ::testing::Test {
protected:
    // Adds DMA channels whose dispatcher status registers hold distinct values.
    void AddChannels(uint32_t count) {
        VNHW_HANDLE_STRUCT& record = board.Record();
        for (uint32_t channel = 0; channel < count; ++channel) {
            // Dispatchers lie 0x100 apart: channel 3 gets 0x8000 + 3 * 0x100 = 0x8300. The base
            // goes into the section as hexadecimal text, the form the descriptors use.
            const uint32_t base = kFirstDispatcher + kStride * channel;
            Json::Value section;
            section["bar"] = 2;
            char text[16];
            std::snprintf(text, sizeof text, "0x%X", base);
            section["base_address"] = text;
            record.dmaControllers.push_back(std::make_shared<DMAController>(record, section));
            // The status register is at the dispatcher base itself, so the value is written there,
            // in the bar the section names.
            ASSERT_EQ(VNHW_RecordWrite32(record, 2, base, StatusOf(channel)), HW_OK);
        }
    }
    // Gives 0x200, 0x201 and so on, so a status taken from another channel's register would show.
    static uint32_t StatusOf(uint32_t channel) { return 0x200 | channel; }

    VNHWTestBoard board{3};
};

TEST_F(DeviceStatusTest, ReportsEveryChannelInDescriptorOrder) {
    AddChannels(4);
    DeviceStatus status;
    ASSERT_EQ(GetDeviceStatus(board.Handle(), status), HW_OK);
    ASSERT_EQ(status.size(), 4u);
    for (uint32_t channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(status[channel].dispatcherBase, kFirstDispatcher + kStride * channel);
        ASSERT_EQ(status[channel].registerValues.size(), 1u);
        EXPECT_EQ(status[channel].registerValues.at("CSR_STATUS_REG"), StatusOf(channel));
    }
}

// The call adds to the record and does not clear it: two channels read twice give four entries,
// and entry 2 is channel 0 again. A caller who wants only fresh values has to empty the record
// first.
TEST_F(DeviceStatusTest, AppendsToWhatTheRecordHolds) {
    AddChannels(2);
    DeviceStatus status;
    ASSERT_EQ(GetDeviceStatus(board.Handle(), status), HW_OK);
    ASSERT_EQ(GetDeviceStatus(board.Handle(), status), HW_OK);
    ASSERT_EQ(status.size(), 4u);
    EXPECT_EQ(status[2].dispatcherBase, kFirstDispatcher);
}

TEST_F(DeviceStatusTest, BoardWithoutDmaChannelsLeavesTheRecordAlone) {
    DeviceStatus status;
    EXPECT_EQ(GetDeviceStatus(board.Handle(), status), HW_OK);
    EXPECT_TRUE(status.empty());
}

// Neither handle has a board behind it, and the refused calls add nothing to the record.
TEST(DeviceStatusHandles, BadHandleAndFreeSlotAreNotFound) {
    DeviceStatus status;
    EXPECT_EQ(GetDeviceStatus(VNHWHANDLE(0x108), status), HW_NOT_FOUND);
    EXPECT_EQ(GetDeviceStatus(VNHWHANDLE(0x107), status), HW_NOT_FOUND);
    EXPECT_TRUE(status.empty());
}

}  // namespace
}  // namespace DeviceStatus_test
