/*
 * Drives the I2C and SPI calls of the library through a board handle against simulated bus
 * masters. The fixture places the register models on the board, hangs a temperature sensor and an
 * SPI device behind them, and gives the board two I2C controllers. A call then travels from the
 * handle to the indexed controller and its registers, and the model's trace shows what appeared on
 * the bus. The time limit for bus polling is shared beyond a single board, so tests that shorten
 * it must restore it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ControllerTestSupport.h"
#include "I2CController.h"
#include "SPIMaster.h"
#include "buses/SimI2CMasterModel.h"
#include "buses/SimI2CTemperatureSensor.h"
#include "buses/SimSpiMasterModel.h"
#include "buses/SimSpiResponder.h"
#include "VNHWBusCalls.h"
#include "VNHWBusPoll.h"
#include "VNHWTestBoard.h"
#include "VNTestProcess.h"
#include "WD_Device_Software.h"

namespace VNHWBusCalls_test {
namespace {

using ControllerTest::LogRecords;
using ControllerTest::Parse;

constexpr uint32_t kFirstBase = 0x300100;
constexpr uint32_t kSecondBase = 0x300140;
// The address in its 8-bit form, with the read bit as the lowest bit. The model takes the 7-bit
// form, 0x90 >> 1 = 0x48.
constexpr uint8_t kSensor = 0x90;

// A board with two I2C controllers, a temperature sensor on the second one,
// and the SPI master with one device on slave 1.
class VNHWBusCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        // The models are attached before the controllers are made, so that a register access from
        // a controller would already meet them. Each base has to match the one in the controller's
        // JSON text.
        ASSERT_TRUE(sim->AttachRegisterModel(0, kFirstBase, SimI2CMasterModel::kLength, first));
        ASSERT_TRUE(sim->AttachRegisterModel(0, kSecondBase, SimI2CMasterModel::kLength, second));
        ASSERT_TRUE(sim->AttachRegisterModel(0, SPIMasterRegs::BASE, SimSpiMasterModel::kLength, spi));
        second->AttachTarget(kSensor >> 1, sensor);
        spi->AttachTarget(1, spiDevice);
        // Position in the vector is the index callers pass: 0 is the controller at 0x300100, 1 the
        // one at 0x300140. Only the first has a TIPSleepTime.
        board.Record().i2cControllers.push_back(std::make_shared<I2CController>(
            board.Record(), Parse(R"({"base": "0x300100", "clock_source_speed": 100000000, "TIPSleepTime": 9})")));
        board.Record().i2cControllers.push_back(std::make_shared<I2CController>(
            board.Record(), Parse(R"({"base": "0x300140", "clock_source_speed": 100000000})")));
    }

    // Runs for every test of the fixture, so a shortened limit is undone even when an assertion
    // ends the test early.
    void TearDown() override { VNHW_SetBusPollTimeout(savedTimeout); }

    VNHWTestBoard board{1};
    std::shared_ptr<SimI2CMasterModel> first = std::make_shared<SimI2CMasterModel>();
    std::shared_ptr<SimI2CMasterModel> second = std::make_shared<SimI2CMasterModel>();
    std::shared_ptr<SimI2CTemperatureSensor> sensor = std::make_shared<SimI2CTemperatureSensor>();
    std::shared_ptr<SimSpiMasterModel> spi = std::make_shared<SimSpiMasterModel>();
    std::shared_ptr<SimSpiResponder> spiDevice = std::make_shared<SimSpiResponder>();
    // Read when the fixture is built, before a test can change the limit.
    std::chrono::microseconds savedTimeout = VNHW_BusPollTimeout();
};

TEST_F(VNHWBusCallsTest, TransfersReachTheIndexedControllerInitialisedOnFirstUse) {
    sensor->SetTemperature(31);
    uint8_t data = 0;
    ASSERT_EQ(HW_OK, VNHW_I2CRead(board.Handle(), 1, kSensor, 0, &data, 1));
    EXPECT_EQ(31, data);
    EXPECT_EQ(0x37u, second->Prescale());
    // The read first writes the register number 0 to address 0x90, then restarts with 0x91 and
    // takes one byte. 0x1F is the 31 set above, and the closing N tells the sensor that no further
    // byte is wanted.
    EXPECT_EQ("S W:90/A W:00/A Sr W:91/A R:1F/N P", second->Trace());
    EXPECT_EQ("", first->Trace());
    // A prescale of 0 shows that using controller 1 did not initialise controller 0.
    EXPECT_EQ(0u, first->Prescale());

    const uint8_t value = 0x44;
    ASSERT_EQ(HW_OK, VNHW_I2CWrite(board.Handle(), 0, 0x20, 1, &value, 1));
    // Nothing is attached at 0x20, so each byte is answered with N. The call still sends the whole
    // transfer and returns HW_OK, so its status does not tell whether a device was there.
    EXPECT_EQ("S W:20/N W:01/N W:44/N P", first->Trace());
}

TEST_F(VNHWBusCallsTest, ReInitProgramsTheCoreAgain) {
    uint8_t data = 0;
    ASSERT_EQ(HW_OK, VNHW_I2CRead(board.Handle(), 1, kSensor, 0, &data, 1));
    // Overwrites the register at the controller's base after the first read has set the core up,
    // so that the prescale found below comes from the repeated initialisation. The length counts
    // 32-bit words here.
    uint32_t zero = 0;
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite(board.Handle(), kSecondBase, &zero, 1));
    ASSERT_EQ(HW_OK, VNHW_I2CReInit(board.Handle(), 1));
    EXPECT_EQ(0x37u, second->Prescale());
}

// Each call logs a wrong index once per process.
TEST_F(VNHWBusCallsTest, WrongIndexIsRefusedEveryTimeAndLoggedOncePerCall) {
    // The once-only logging lasts as long as the process, so an earlier test that used a wrong
    // index would spoil the counts.
    VN_TEST_OWN_PROCESS();
    LogRecords log("VNHWBusCalls");
    uint8_t data = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_I2CRead(board.Handle(), 5, kSensor, 0, &data, 1));
        EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_I2CWrite(board.Handle(), 5, kSensor, 0, &data, 1));
        EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_I2CReInit(board.Handle(), 2));
    }
    // Once for the reads, once for the writes.
    EXPECT_EQ(2, log.Count("Device 0x101: Wrong I2C Controller index 5 >= 2", Poco::Message::PRIO_ERROR));
    EXPECT_EQ(1, log.Count("Wrong I2C Controller index 2 >= 2", Poco::Message::PRIO_ERROR));
    // No transfer was started for a refused index.
    EXPECT_EQ("", second->Trace());
}

TEST_F(VNHWBusCallsTest, BusThatDoesNotAnswerTimesOut) {
    // The setter returns the previous limit, which goes into the member that TearDown restores.
    // Two milliseconds keep the two expected timeouts short.
    savedTimeout = VNHW_SetBusPollTimeout(std::chrono::milliseconds(2));
    second->SetStuck(true);
    uint8_t data = 0;
    EXPECT_EQ(HW_TIMEOUT, VNHW_I2CRead(board.Handle(), 1, kSensor, 0, &data, 1));
    EXPECT_EQ(HW_TIMEOUT, VNHW_I2CWrite(board.Handle(), 1, kSensor, 0, &data, 1));
}

TEST_F(VNHWBusCallsTest, TIPSleepTimeIsTheFirstControllers) {
    int64_t value = -1;
    ASSERT_EQ(HW_OK, VNHW_I2CGetWaitTIPSleepTime(board.Handle(), &value));
    EXPECT_EQ(9, value);

    // A board without I2C controllers is no error for this call: it succeeds and overwrites the
    // earlier 9 with 0.
    board.Record().i2cControllers.clear();
    ASSERT_EQ(HW_OK, VNHW_I2CGetWaitTIPSleepTime(board.Handle(), &value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_I2CGetWaitTIPSleepTime(board.Handle(), nullptr));
}

TEST_F(VNHWBusCallsTest, SPICommandRunsOnTheBoardsMaster) {
    // SPI moves a byte in each direction at once. The two command bytes clock in 0xA1 and 0xA2,
    // which are dropped, and the third clock brings 0xA3 as the reply.
    spiDevice->SetReply({0xA1, 0xA2, 0xA3});
    const uint8_t command[] = {0x0B, 0x00};
    uint8_t reply = 0;
    LogRecords log("VNHWBusCalls");
    ASSERT_EQ(HW_OK, VNHW_SPICommand(board.Handle(), 7, 1, 2, command, 1, &reply, 0));
    EXPECT_EQ(0xA3, reply);
    EXPECT_EQ("CS1+ X:0B/A1 X:00/A2 X:00/A3 CS1-", spi->Trace());
    // The message has room for four command bytes. The command holds two, and the places beyond
    // its length are shown as 0.
    EXPECT_EQ(1, log.Count("slave = 1, write_length = 2, read_length = 1, flags = 0, write_data[0] = B, "
                           "write_data[1] = 0, write_data[2] = 0, write_data[3] = 0",
                           Poco::Message::PRIO_INFORMATION));
}

// A length above one transaction's most is refused before the board is
// touched, so that a caller can check the bound before it allocates.
TEST_F(VNHWBusCallsTest, SPICommandRefusesLengthsAboveTheMost) {
    const uint8_t command[] = {0x0B, 0x00};
    uint8_t reply = 0;
    // The sum is formed in 64 bits so that it cannot wrap before it reaches the call.
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_SPICommand(board.Handle(), 7, 1, 2, command,
                                                   uint64_t{VNHW_SPI_MAX_TRANSFER_LENGTH} + 1, &reply, 0));
    EXPECT_EQ(HW_WRONG_PARAMETER,
              VNHW_SPICommand(board.Handle(), 7, 1, VNHW_SPI_MAX_TRANSFER_LENGTH + 1, command, 1, &reply, 0));
    // The lower 32 bits of 1 << 40 are all zero, so a length cut to 32 bits would look like an
    // acceptable 0.
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_SPICommand(board.Handle(), 7, 1, 2, command, uint64_t{1} << 40, &reply, 0));
    EXPECT_EQ("", spi->Trace());
}

// This board has no SPI model attached, so the awaited state never appears and the call ends at
// the poll limit.
TEST(VNHWBusCallsBoardTest, SPICommandWithoutMasterTimesOut) {
    VNHWTestBoard board{1};
    const std::chrono::microseconds saved = VNHW_SetBusPollTimeout(std::chrono::milliseconds(2));
    const uint8_t command = 0x9F;
    uint8_t reply = 0;
    EXPECT_EQ(HW_TIMEOUT, VNHW_SPICommand(board.Handle(), 0, 0, 1, &command, 1, &reply, 0));
    // A plain test has no TearDown, so the limit is restored by hand.
    VNHW_SetBusPollTimeout(saved);
}

// Handles outside the slots are not found, while slot 6 exists but holds no open board and gets a
// status of its own.
TEST(VNHWBusCallsBoardTest, HandlesWithoutBoardAreRefused) {
    uint8_t data = 0;
    int64_t value = 0;
    EXPECT_EQ(HW_NOT_FOUND, VNHW_I2CRead(VNHWHANDLE(0x108), 0, kSensor, 0, &data, 1));
    EXPECT_EQ(HW_NOT_FOUND, VNHW_SPICommand(VNHWHANDLE(0xFF), 0, 0, 1, &data, 0, nullptr, 0));
    EXPECT_EQ(HW_NOT_FOUND, VNHW_I2CGetWaitTIPSleepTime(VNHWHANDLE(0x108), &value));
    EXPECT_EQ(HW_DEVICE_NOT_OPEN, VNHW_I2CWrite(VNHW_HandleOfSlot(6), 0, kSensor, 0, &data, 1));
    EXPECT_EQ(HW_DEVICE_NOT_OPEN, VNHW_I2CReInit(VNHW_HandleOfSlot(6), 0));
}

}  // namespace
}  // namespace VNHWBusCalls_test
