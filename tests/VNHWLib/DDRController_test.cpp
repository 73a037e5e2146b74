// The DDR controller: its section, the memory-module flags of the system
// controller and the part number read through the descriptor's I2C sequence.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ControllerTestSupport.h"
#include "DDRController.h"
#include "I2CController.h"
#include "SimI2CEeprom.h"
#include "SimI2CMasterModel.h"
#include "SystemController.h"
#include "VNHWRegisters.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"

namespace {

using ControllerTest::Parse;

constexpr uint8_t kSpd = 0xA0;

const char* const kSection = R"({
    "I2CController": { "base": "0x300100", "clock_source_speed": 100000000 },
    "Sequence": [
        { "slave": "0xA0", "operation": "write", "data": "0x80" },
        { "slave": "0xA0", "operation": "read", "start": "0x80", "end": "0x91" } ],
    "sodimm_required": true,
    "sodimm_check_address": "0x7000" })";

class DDRControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        ASSERT_TRUE(sim->AttachRegisterModel(0, 0x300100, SimI2CMasterModel::kLength, master));
        master->AttachTarget(kSpd >> 1, spd);
        board.Record().systemController = std::make_shared<SystemController>(board.Record());
        ASSERT_EQ(HW_OK, board.Record().systemController->Init());
    }
    void TearDown() override { board.Record().ServiceProcess = 0; }

    uint64_t MemoryModule() { return board.Record().systemController->DeviceInfo().memoryModule; }

    VNHWTestBoard board{3};
    std::shared_ptr<SimI2CMasterModel> master = std::make_shared<SimI2CMasterModel>();
    std::shared_ptr<SimI2CEeprom> spd = std::make_shared<SimI2CEeprom>(256, 1);
};

struct RefusedCase {
    const char* name;
    const char* section;
    size_t i2cControllers;  // appended before the refusal
};

const RefusedCase kRefused[] = {
    {"null section", "null", 0},
    {"no I2C master", R"({ "Sequence": [] })", 0},
    {"no sequence", R"({ "I2CController": {} })", 1},
    {"step no object", R"({ "I2CController": {}, "Sequence": [ 1 ] })", 1},
    {"slave no text", R"({ "I2CController": {}, "Sequence": [ { "slave": 160, "operation": "read" } ] })", 1},
    {"unknown operation", R"({ "I2CController": {}, "Sequence": [ { "slave": "0xA0", "operation": "peek" } ] })",
     1},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class DDRRefusedTest : public DDRControllerTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DDRRefusedTest, BuildsNoController) {
    EXPECT_FALSE(DDRController::CreateInstance(board.Record(), Parse(GetParam().section)));
    EXPECT_EQ(GetParam().i2cControllers, board.Record().i2cControllers.size());
}

INSTANTIATE_TEST_SUITE_P(Sections, DDRRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(DDRControllerTest, SequenceStepsTakeTheirRegisterRange) {
    auto ddr = DDRController::CreateInstance(board.Record(), Parse(kSection));
    ASSERT_TRUE(ddr);
    ASSERT_EQ(1u, board.Record().i2cControllers.size());
    ASSERT_EQ(2u, ddr->Sequence().size());
    const DDRController::Step& write = ddr->Sequence()[0];
    EXPECT_TRUE(write.write);
    EXPECT_EQ(DDRController::kNotGiven, write.start);
    EXPECT_EQ((std::vector<uint8_t>{0x80}), write.data);
    EXPECT_EQ(0x80u, ddr->Sequence()[1].start);
    EXPECT_EQ(0x91u, ddr->Sequence()[1].end);
}

TEST_F(DDRControllerTest, ServiceSetsTheModuleFlagsItself) {
    uint32_t present = 1;
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, 0x7004, &present, 4));
    board.Record().ServiceProcess = 1;

    auto ddr = DDRController::CreateInstance(board.Record(), Parse(kSection));
    ASSERT_TRUE(ddr);
    EXPECT_EQ(HW_OK, ddr->Init()) << "the service asks nobody for the part number";
    EXPECT_EQ(VNHW_MEMORY_MODULE_REQUIRED | VNHW_MEMORY_MODULE_INSTALLED, MemoryModule());
}

TEST_F(DDRControllerTest, RequiredModuleWithoutCheckAddressIsNotLookedFor) {
    uint32_t present = 1;
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), 2, 0x7108, &present, 4));
    board.Record().ServiceProcess = 1;
    auto ddr = DDRController::CreateInstance(
        board.Record(), Parse(R"({ "I2CController": {}, "Sequence": [], "sodimm_required": true })"));
    ASSERT_TRUE(ddr);
    EXPECT_EQ(HW_OK, ddr->Init());
    EXPECT_EQ(VNHW_MEMORY_MODULE_REQUIRED, MemoryModule());
    EXPECT_TRUE(ddr->IsSodimmInstalled(0x7104)) << "the default check address";
}

}  // namespace
