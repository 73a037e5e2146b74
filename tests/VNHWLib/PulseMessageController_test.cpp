/*
 * Checks which register writes the pulse message controllers make, using a trace attached to a
 * simulated board. The fixture lays the trace over the table before a test builds its controller,
 * so the writes of Init are recorded from the first one. The fiber controller fills the whole
 * table on Init and again on resetConfig, while the plain one leaves it untouched.
 */
#include <gtest/gtest.h>

#include <memory>

#include "PulseMessageController.h"
#include "board/SimRegisterTrace.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"

namespace PulseMessageController_test {
namespace {

constexpr unsigned int kBar = 2;
constexpr unsigned int kTable = 0x8000;

class PulseMessageControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        // The 0x100 bytes are 64 words, which make eight entries of eight words.
        ASSERT_TRUE(sim->AttachRegisterModel(kBar, kTable, 0x100, trace));
    }

    VNHWTestBoard board{5};
    std::shared_ptr<SimRegisterTrace> trace = std::make_shared<SimRegisterTrace>();
};

TEST_F(PulseMessageControllerTest, FiberInitResetsTheWholeTableInAddressOrder) {
    PulseMessageFiberController controller(kTable, kBar, board.Record(), Json::Value());
    ASSERT_EQ(HW_OK, controller.Init());

    const auto writes = trace->Writes();
    ASSERT_EQ(64u, writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        const uint32_t entry = static_cast<uint32_t>(i / 8);
        // Word 0 of an entry holds 0x00010100 plus the bit of the entry's index, and the other
        // seven are 0. Entry 3 starts at write 24 with 0x00010100 | 0x8 = 0x00010108.
        const uint32_t expected = i % 8 == 0 ? (0x00010100u | (1u << entry)) : 0u;
        EXPECT_EQ(4 * i, writes[i].offset) << "write " << i;
        EXPECT_EQ(expected, writes[i].value) << "write " << i;
    }
    EXPECT_EQ(0x00010108u, writes[24].value);  // word 0 of entry 3
}

TEST_F(PulseMessageControllerTest, ResetConfigRewritesTheTable) {
    PulseMessageFiberController controller(kTable, kBar, board.Record(), Json::Value());
    ASSERT_EQ(HW_OK, controller.Init());
    // Without this the 64 writes of Init would bring the count to 128.
    trace->Clear();

    controller.resetConfig();
    EXPECT_EQ(64u, trace->Writes().size());
}

TEST_F(PulseMessageControllerTest, PlainControllerTouchesNothing) {
    PulseMessageController controller(0xFFFFFFFF, 0xFFFFFFFF, board.Record(), Json::Value());
    EXPECT_EQ(HW_OK, controller.Init());
    controller.resetConfig();
    EXPECT_TRUE(trace->Accesses().empty());
    EXPECT_EQ(0xFFFFFFFFu, controller.BaseAddress());
    EXPECT_EQ(0xFFFFFFFFu, controller.Bar());
}

}  // namespace
}  // namespace PulseMessageController_test
