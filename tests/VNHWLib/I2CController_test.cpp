/*
 * Runs the I2C controller against a simulated master core on a test board, with a temperature
 * sensor as the bus target. A controller takes its base, clock and bus frequency from a JSON
 * section, and LazyInit or ForceInit then programs the core before transfers run. The tests look
 * at the result from three sides: the registers of the core, its trace of the bus, and the log
 * records of the reads. Sharing a board and printing reads depend on debug settings that are
 * global to the process, so each test sets those it needs before it makes its controllers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "ControllerTestSupport.h"
#include "I2CController.h"
#include "buses/SimI2CMasterModel.h"
#include "buses/SimI2CTemperatureSensor.h"
#include "VNHWTestBoard.h"
#include "VNSettings.h"
#include "WD_Device_Software.h"

namespace I2CController_test {
namespace {

using ControllerTest::LogRecords;
using ControllerTest::Parse;

constexpr uint32_t kBase = 0x300100;
// The address in its 8-bit form, with the lowest bit left for the direction: 0x90 writes and 0x91
// reads.
constexpr uint8_t kSensor = 0x90;

class I2CControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        ASSERT_TRUE(sim->AttachRegisterModel(0, kBase, SimI2CMasterModel::kLength, master));
        // The model takes the 7-bit address, so 0x90 becomes 0x48.
        master->AttachTarget(kSensor >> 1, sensor);
    }
    // The settings outlive the fixture, so printing is turned off again and the period put back
    // for the tests that follow.
    void TearDown() override {
        SetDebug("VNHWLib.I2C.PeriodicReadsPrint.(Default)", 0);
        SetDebug("VNHWLib.I2C.PeriodicReadsPrint.Period", 5000);
    }

    std::unique_ptr<I2CController> MakeController(
        const char* section = R"({"base": "0x300100", "clock_source_speed": 100000000})") {
        return std::make_unique<I2CController>(board.Record(), Parse(section));
    }

    static void SetDebug(const char* name, uint32_t value) {
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, name, value, "");
    }

    VNHWTestBoard board{6};
    std::shared_ptr<SimI2CMasterModel> master = std::make_shared<SimI2CMasterModel>();
    std::shared_ptr<SimI2CTemperatureSensor> sensor = std::make_shared<SimI2CTemperatureSensor>();
};

TEST_F(I2CControllerTest, ReadsItsSection) {
    auto full = MakeController(R"({"base": "0x300140", "clock_source_speed": 50000000, "freq": 100000,
                                   "TIPSleepTime": 12})");
    EXPECT_EQ(0x300140u, full->BaseAddress());
    EXPECT_EQ(50000000u, full->ClockSourceSpeed());
    EXPECT_EQ(100000u, full->BusFrequency());
    EXPECT_EQ(12, full->TIPSleepTime());

    auto minimal = MakeController(R"({"base": "0x300100"})");
    EXPECT_EQ(360000u, minimal->BusFrequency());
    EXPECT_EQ(HW_OK, minimal->Init());
    // Init succeeds but doesn't bring the controller up; the tests below do that with LazyInit.
    EXPECT_FALSE(minimal->IsInitialised());
}

TEST_F(I2CControllerTest, ProgramsTheCoreOnceUntilForced) {
    auto controller = MakeController();
    ASSERT_EQ(HW_OK, controller->LazyInit());
    // 0x37 is 55, which is 100000000 / (5 * 360000) with the fraction dropped; 360000 is the bus
    // frequency used when the section gives none.
    EXPECT_EQ(0x37u, master->Prescale());
    EXPECT_EQ(0x80, master->Control());

    // Disturb the core: a second lazy initialisation leaves it, a forced one mends it.
    uint32_t zero = 0;
    // Clears the prescaler behind the controller's back, so that a repeated programming of the
    // core can be seen.
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite(board.Handle(), kBase, &zero, 1));
    ASSERT_EQ(HW_OK, controller->LazyInit());
    EXPECT_EQ(0u, master->Prescale());
    ASSERT_EQ(HW_OK, controller->ForceInit());
    EXPECT_EQ(0x37u, master->Prescale());
}

// The prescaler is derived from the frequency, so 0 is refused. The control register is still 0
// afterwards, which shows that the core was not switched on.
TEST_F(I2CControllerTest, BusFrequencyZeroLeavesTheControllerUninitialised) {
    auto controller = MakeController(R"({"base": "0x300100", "clock_source_speed": 100000000, "freq": 0})");
    EXPECT_EQ(HW_WRONG_PARAMETER, controller->LazyInit());
    EXPECT_FALSE(controller->IsInitialised());
    EXPECT_EQ(0, master->Control());
}

TEST_F(I2CControllerTest, ClientOfSharedBoardLeavesTheCoreToTheService) {
    board.Record().InterruptSharing = 1;
    board.Record().ServiceProcess = 0;
    auto client = MakeController();
    // A client counts as initialised although it wrote nothing, so it relies on the service
    // process having programmed the core.
    ASSERT_EQ(HW_OK, client->LazyInit());
    EXPECT_TRUE(client->IsInitialised());
    EXPECT_EQ(0u, master->Prescale());

    SetDebug("VNHWLib.ForcePerProcessI2CInit", 1);
    // A new controller is needed, because the first one is already initialised and another
    // LazyInit would leave the core alone.
    auto forced = MakeController();
    ASSERT_EQ(HW_OK, forced->LazyInit());
    EXPECT_EQ(0x37u, master->Prescale());

    board.Record().ServiceProcess = 1;
    SetDebug("VNHWLib.ForcePerProcessI2CInit", 0);
    // The clock is doubled so that the service's own write can be told from the 0x37 left by the
    // step before: 200000000 / (5 * 360000) gives 111, which is 0x6F.
    auto service = MakeController(R"({"base": "0x300100", "clock_source_speed": 200000000})");
    ASSERT_EQ(HW_OK, service->LazyInit());
    EXPECT_EQ(0x6Fu, master->Prescale());
}

TEST_F(I2CControllerTest, TransfersRunOnItsCore) {
    auto controller = MakeController();
    ASSERT_EQ(HW_OK, controller->LazyInit());
    sensor->SetTemperature(42);
    uint8_t data = 0;
    ASSERT_EQ(HW_OK, controller->I2CRead(kSensor, 0, &data, 1));
    EXPECT_EQ(42, data);
    const uint8_t value = 7;
    ASSERT_EQ(HW_OK, controller->I2CWrite(kSensor, 3, &value, 1));
    // The read first writes register number 00, then turns the bus round with a repeated start and
    // takes 2A, which is 42, refusing further bytes. The write sends register 03 and value 07 in
    // one go.
    EXPECT_EQ("S W:90/A W:00/A Sr W:91/A R:2A/N P S W:90/A W:03/A W:07/A P", master->Trace());
}

TEST_F(I2CControllerTest, PrintsEachDistinctReadOncePerPeriod) {
    SetDebug("VNHWLib.I2C.PeriodicReadsPrint.(Default)", 1);
    // A period this long keeps the printed set from being cleared during the test, which the last
    // check confirms.
    SetDebug("VNHWLib.I2C.PeriodicReadsPrint.Period", 3600000);
    auto first = MakeController();
    auto second = MakeController();
    ASSERT_EQ(HW_OK, first->LazyInit());
    LogRecords log("I2CController");
    uint8_t data[2] = {};

    for (int i = 0; i < 3; ++i) ASSERT_EQ(HW_OK, first->I2CRead(kSensor, 4, data, 2));
    ASSERT_EQ(HW_OK, second->I2CRead(kSensor, 4, data, 2));
    ASSERT_EQ(HW_OK, first->I2CRead(kSensor, 5, data, 2));

    // Three equal reads by the first controller give one record and the same read by the second
    // gives another, so each controller remembers on its own what it has printed.
    EXPECT_EQ(2,
              log.Count("Reading I2C address 0x90, reg 0x4, 2 bytes. Result: 00 00 ", Poco::Message::PRIO_INFORMATION));
    EXPECT_EQ(1, log.Count("reg 0x5", Poco::Message::PRIO_INFORMATION));
    EXPECT_EQ(0, log.Count("Clearing printed set", Poco::Message::PRIO_INFORMATION));
}

// A controller made where an earlier one was (the same board, the same
// address) prints its reads although the earlier one printed the same.
TEST_F(I2CControllerTest, AControllerInTheSamePlaceAsAnEarlierOnePrintsItsOwnReads) {
    SetDebug("VNHWLib.I2C.PeriodicReadsPrint.(Default)", 1);
    SetDebug("VNHWLib.I2C.PeriodicReadsPrint.Period", 3600000);
    // Placement new in one buffer makes sure that both controllers have the same address, which
    // the heap would not promise. Anything remembered by address would keep the second one from
    // printing.
    alignas(I2CController) unsigned char place[sizeof(I2CController)];
    for (int i = 0; i < 2; ++i) {
        auto* controller = new (place) I2CController(board.Record(), Parse(R"({"base": "0x300100"})"));
        ASSERT_EQ(HW_OK, controller->LazyInit());
        LogRecords log("I2CController");
        uint8_t data = 0;
        ASSERT_EQ(HW_OK, controller->I2CRead(kSensor, 4, &data, 1));
        EXPECT_EQ(1, log.Count("Reading I2C address", Poco::Message::PRIO_INFORMATION)) << "controller " << i;
        // An object made by placement new is not destroyed by itself, and it has to be gone before
        // the next round builds in the same storage.
        controller->~I2CController();
    }
}

TEST_F(I2CControllerTest, PeriodOverClearsThePrintedSet) {
    SetDebug("VNHWLib.I2C.PeriodicReadsPrint.(Default)", 1);
    // With a period of 0 the time is over at every read, so each of the three clears the set and
    // prints again.
    SetDebug("VNHWLib.I2C.PeriodicReadsPrint.Period", 0);
    auto controller = MakeController();
    ASSERT_EQ(HW_OK, controller->LazyInit());
    LogRecords log("I2CController");
    uint8_t data = 0;

    for (int i = 0; i < 3; ++i) ASSERT_EQ(HW_OK, controller->I2CRead(kSensor, 4, &data, 1));
    EXPECT_EQ(3, log.Count("Reading I2C address", Poco::Message::PRIO_INFORMATION));
    EXPECT_EQ(3, log.Count("Clearing printed set", Poco::Message::PRIO_INFORMATION));
}

// Sets nothing itself: it relies on printing being off by default and on TearDown turning it off
// after the tests that use it.
TEST_F(I2CControllerTest, PrintingOffLogsNoRead) {
    auto controller = MakeController();
    ASSERT_EQ(HW_OK, controller->LazyInit());
    LogRecords log("I2CController");
    uint8_t data = 0;
    ASSERT_EQ(HW_OK, controller->I2CRead(kSensor, 4, &data, 1));
    EXPECT_EQ(0, log.Count("Reading I2C address", Poco::Message::PRIO_INFORMATION));
}

}  // namespace
}  // namespace I2CController_test
