/*
 * Runs SPIcommand against a simulated SPI master and a slave with a fixed reply, then compares the
 * bus trace and the bytes read. AttachMaster has to come first in a test that expects traffic: it
 * maps the master model at BASE and puts the slave on select 2. Without it the command finds no
 * master and ends in the poll timeout, which is shared state that the fixture restores.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SPIMaster.h"
#include "buses/SimSpiMasterModel.h"
#include "buses/SimSpiResponder.h"
#include "VNHWBusPoll.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"

namespace SPIMaster_test {
namespace {

using SPIMasterRegs::BASE;

class SPIMasterTest : public ::testing::Test {
protected:
    void TearDown() override { VNHW_SetBusPollTimeout(savedTimeout); }

    // Not part of SetUp, because the timeout test needs a board without a master.
    void AttachMaster() {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        ASSERT_TRUE(sim->AttachRegisterModel(0, BASE, SimSpiMasterModel::kLength, master));
        master->AttachTarget(2, device);
        device->SetReply({0x11, 0x22, 0x33, 0x44});
    }

    VNHWTestBoard board{3};
    std::shared_ptr<SimSpiMasterModel> master = std::make_shared<SimSpiMasterModel>();
    std::shared_ptr<SimSpiResponder> device = std::make_shared<SimSpiResponder>();
    // Read when the fixture is built, so TearDown has a value to restore even if the test never
    // changes the timeout.
    std::chrono::microseconds savedTimeout = VNHW_BusPollTimeout();
};

struct CommandCase {
    const char* name;
    std::vector<uint8_t> write;
    uint32_t readLength;
    uint8_t flags;
    const char* trace;
    std::vector<uint8_t> read;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class SPICommandTest : public SPIMasterTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(SPICommandTest, ClocksWritesThenZeros) {
    const CommandCase& c = GetParam();
    AttachMaster();
    std::vector<uint8_t> read(c.readLength, 0xEE);

    ASSERT_EQ(HW_OK, SPIcommand(board.Handle(), BASE, 2, static_cast<uint32_t>(c.write.size()), c.write.data(),
                                c.readLength, read.data(), c.flags));
    EXPECT_EQ(c.trace, master->Trace());
    EXPECT_EQ(c.read, read);
}

// X:9F/11 is one exchange, 9F out and 11 in. Replies that arrive during the write are dropped, so
// after two written bytes the read gets the third reply, 0x33. With toggle the slave is selected
// anew for each byte and its reply starts over at 0x11.
const CommandCase kCommandCases[] = {
    {"two written one read", {0x9F, 0x01}, 1, 0, "CS2+ X:9F/11 X:01/22 X:00/33 CS2-", {0x33}},
    {"read only", {}, 2, 0, "CS2+ X:00/11 X:00/22 CS2-", {0x11, 0x22}},
    {"write only", {0x06}, 0, 0, "CS2+ X:06/11 CS2-", {}},
    {"nothing to clock", {}, 0, 0, "CS2+ CS2-", {}},
    {"merge keeps the slave selected", {0x05}, 1, SPI_FLAG_MERGE, "CS2+ X:05/11 X:00/22", {0x22}},
    {"toggle selects per byte", {0x05}, 1, SPI_FLAG_TOGGLE, "CS2+ X:05/11 CS2- CS2+ X:00/11 CS2-", {0x11}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SPICommandTest, ::testing::ValuesIn(kCommandCases));

TEST_F(SPIMasterTest, BoardWithoutMasterTimesOut) {
    savedTimeout = VNHW_SetBusPollTimeout(std::chrono::milliseconds(2));
    const uint8_t command = 0x9F;
    uint8_t reply = 0;
    EXPECT_EQ(HW_TIMEOUT, SPIcommand(board.Handle(), BASE, 0, 1, &command, 1, &reply, 0));
}

TEST_F(SPIMasterTest, MissingBuffersAreRefusedBeforeTheBus) {
    AttachMaster();
    uint8_t byte = 0;
    EXPECT_EQ(HW_WRONG_PARAMETER, SPIcommand(board.Handle(), BASE, 2, 1, nullptr, 0, nullptr, 0));
    EXPECT_EQ(HW_WRONG_PARAMETER, SPIcommand(board.Handle(), BASE, 2, 1, &byte, 1, nullptr, 0));
    EXPECT_EQ(HW_WRONG_PARAMETER, SPIcommand(board.Handle(), BASE, 32, 1, &byte, 1, &byte, 0));
    EXPECT_EQ("", master->Trace());
}

}  // namespace
}  // namespace SPIMaster_test
