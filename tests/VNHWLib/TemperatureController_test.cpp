/*
 * Checks how a raw sensor register value becomes a temperature in degrees, with a test board
 * standing in for the hardware. The parameterised test writes a reading into the sensor register
 * of BAR 2, builds one of two controllers on the same address, and compares what it returns after
 * Init. A separate test takes the board entry away from under a controller and expects zero
 * instead of an error.
 */
#include <gtest/gtest.h>

#include "TemperatureController.h"
#include "VNHWRegisters.h"
#include "VNHWTestBoard.h"

namespace TemperatureController_test {
namespace {

// The BAR and offset go both to the register write and to the controller, so the two have to agree
// for a reading to arrive.
constexpr unsigned int kBar = 2;
constexpr unsigned int kSensor = 0x7008;

struct FormulaCase {
    int formula;
    uint32_t reading;
    uint32_t celsius;
};

// Prints the inputs of a failing case, as GoogleTest would otherwise dump the raw bytes of the
// struct.
void PrintTo(const FormulaCase& c, std::ostream* os) { *os << "formula " << c.formula << ", reading " << c.reading; }

class TemperatureFormulaTest : public ::testing::TestWithParam<FormulaCase> {
protected:
    VNHWTestBoard board{4};
};

TEST_P(TemperatureFormulaTest, TurnsTheSensorRegisterIntoDegrees) {
    const FormulaCase& c = GetParam();
    uint32_t reading = c.reading;
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), kBar, kSensor, &reading, 4));

    std::unique_ptr<TemperatureController> controller;
    // Formula 1 selects the base controller, and any other number the derived one.
    if (c.formula == 1)
        controller = std::make_unique<TemperatureController>(kSensor, kBar, board.Record());
    else
        controller = std::make_unique<TemperatureCyclon10Controller>(kSensor, kBar, board.Record());

    EXPECT_EQ(HW_OK, controller->Init());
    EXPECT_EQ(c.celsius, controller->GetTemperature());
}

// Formula 1 subtracts 128 and keeps 0 as 0: 0x9B is 155, which gives 27. The formula 2 values fit
// reading * 693 / 1024 - 265 with the product rounded down before the subtraction: 1024 gives 693
// - 265 = 428. The result is unsigned, so 264 - 265 comes out as 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Cases, TemperatureFormulaTest,
                         ::testing::Values(FormulaCase{1, 0, 0},             // no sensor
                                           FormulaCase{1, 0x9B, 27},         //
                                           FormulaCase{1, 128, 0},           //
                                           FormulaCase{1, 228, 100},         //
                                           FormulaCase{2, 512, 81},          // 346 - 265
                                           FormulaCase{2, 1024, 428},        //
                                           FormulaCase{2, 392, 0},           // 265.3 rounds down to 265
                                           FormulaCase{2, 391, 0xFFFFFFFF},  // 264: below 0 wraps
                                           FormulaCase{2, 0, static_cast<uint32_t>(-265)}));

TEST(TemperatureControllerTest, UnreadableSensorReadsAsNoSensor) {
    VNHWTestBoard board{4};
    TemperatureController controller(kSensor, kBar, board.Record());
    board.Record().boardEntry = nullptr;  // the board has gone
    EXPECT_EQ(0u, controller.GetTemperature());
    // The entry is put back before the board object is destroyed at the end of the scope.
    board.Record().boardEntry = &VNHW_DEVICES_INFO[4];
}

}  // namespace
}  // namespace TemperatureController_test
