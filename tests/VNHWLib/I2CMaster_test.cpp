/*
 * Runs the I2C master functions against a simulated register block with a temperature sensor and
 * an EEPROM attached, and checks what they put on the bus. The fixture places the model at a
 * register base, attaches both targets and calls InitI2C, so a test starts with a programmed core.
 * Calls then go through the board handle to those registers, and the model records them as a trace
 * of bus events and a list of command bytes. The tests compare these records with the returned
 * status and the data.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "I2CMaster.h"
#include "buses/SimI2CEeprom.h"
#include "buses/SimI2CMasterModel.h"
#include "buses/SimI2CTemperatureSensor.h"
#include "VNHWBusPoll.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"

namespace I2CMaster_test {
namespace {

constexpr uint32_t kBase = 0x300100;
constexpr uint8_t kSensor = 0x90;  // address byte of the sensor at 0x48
constexpr uint8_t kEeprom = 0xA0;  // address byte of the EEPROM at 0x50

class I2CMasterTest : public ::testing::Test {
protected:
    // The order matters: InitI2C writes to registers at kBase, so the model has to be attached
    // there first.
    void SetUp() override {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        ASSERT_TRUE(sim->AttachRegisterModel(0, kBase, SimI2CMasterModel::kLength, master));
        // Targets are attached by 7-bit address, while the library calls take the address byte
        // with the direction in bit 0: 0x90 writes to the sensor, 0x91 reads from it.
        master->AttachTarget(kSensor >> 1, sensor);
        master->AttachTarget(kEeprom >> 1, eeprom);
        ASSERT_EQ(HW_OK, InitI2C(Handle(), kBase, 100000000, 360000, 0));
    }

    void TearDown() override { VNHW_SetBusPollTimeout(savedTimeout); }

    VNHWHANDLE Handle() const { return board.Handle(); }

    // A time-out test takes milliseconds.
    void ShortenTimeout() { savedTimeout = VNHW_SetBusPollTimeout(std::chrono::milliseconds(2)); }

    VNHWTestBoard board{2};
    std::shared_ptr<SimI2CMasterModel> master = std::make_shared<SimI2CMasterModel>();
    std::shared_ptr<SimI2CTemperatureSensor> sensor = std::make_shared<SimI2CTemperatureSensor>();
    std::shared_ptr<SimI2CEeprom> eeprom = std::make_shared<SimI2CEeprom>(0x2000, 2);
    // Taken when the fixture is constructed, so TearDown puts back the right value even in tests
    // that never call ShortenTimeout.
    std::chrono::microseconds savedTimeout = VNHW_BusPollTimeout();
};

struct InitCase {
    uint32_t clock;
    uint32_t frequency;
    int interruptMode;
    VNHWSTATUS result;
    uint32_t prescale;
    uint8_t control;
};

void PrintTo(const InitCase& c, std::ostream* os) {
    *os << c.clock << " Hz clock, " << c.frequency << " Hz bus, mode " << c.interruptMode;
}

class I2CMasterInitTest : public I2CMasterTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(I2CMasterInitTest, ProgramsPrescaleAndControl) {
    const InitCase& c = GetParam();
    // SetUp has already programmed the model at kBase. A second, untouched one at another base
    // lets the refused case show that both registers are still 0.
    auto fresh = std::make_shared<SimI2CMasterModel>();
    auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
    ASSERT_TRUE(sim->AttachRegisterModel(0, 0x300200, SimI2CMasterModel::kLength, fresh));

    EXPECT_EQ(c.result, InitI2C(Handle(), 0x300200, c.clock, c.frequency, c.interruptMode));
    EXPECT_EQ(c.prescale, fresh->Prescale());
    EXPECT_EQ(c.control, fresh->Control());
}

INSTANTIATE_TEST_SUITE_P(Cases, I2CMasterInitTest,
                         ::testing::Values(InitCase{100000000, 360000, 0, HW_OK, 0x37, 0x80},
                                           InitCase{100000000, 100000, 1, HW_OK, 0xC8, 0xC0},
                                           InitCase{125000000, 10000, 0, HW_OK, 0x9C4, 0x80},
                                           // No prescale for a bus frequency of 0: nothing is written.
                                           InitCase{100000000, 0, 0, HW_WRONG_PARAMETER, 0, 0}));

TEST_F(I2CMasterTest, WriteOfOneByteIsThreeTransfers) {
    const uint8_t value = 0x5A;
    ASSERT_EQ(HW_OK, I2CWrite(Handle(), kBase, kSensor, 2, &value, 1));

    // In a trace S is a start, Sr a repeated start and P the stop; W and R are bytes written and
    // read, each followed by A or N for acknowledged or not.
    EXPECT_EQ("S W:90/A W:02/A W:5A/A P", master->Trace());
    // One command per byte: 0x80 adds a start, 0x10 writes and 0x40 adds a stop. So 0x90 sends the
    // address byte, 0x10 the register number, and 0x50 the value with the stop.
    EXPECT_EQ((std::vector<uint8_t>{0x90, 0x10, 0x50}), master->Commands());
    EXPECT_EQ(0x5A, sensor->Register(2));
}

TEST_F(I2CMasterTest, ReadAcknowledgesAllButTheLastByte) {
    const uint8_t values[] = {1, 2, 3};
    ASSERT_EQ(HW_OK, I2CWrite(Handle(), kBase, kSensor, 3, values, 3));
    master->ClearTrace();

    uint8_t data[3] = {};
    ASSERT_EQ(HW_OK, I2CRead(Handle(), kBase, kSensor, 3, data, 3));

    EXPECT_EQ("S W:90/A W:03/A Sr W:91/A R:01/A R:02/A R:03/N P", master->Trace());
    // 0x20 reads a byte. The closing 0x68 is stop 0x40, read 0x20 and no-acknowledge 0x08, which
    // tells the target that no further byte is wanted. The list holds the read alone, so
    // ClearTrace has to drop the commands as well.
    EXPECT_EQ((std::vector<uint8_t>{0x90, 0x10, 0x90, 0x20, 0x20, 0x68}), master->Commands());
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), std::vector<uint8_t>(data, data + 3));
}

TEST_F(I2CMasterTest, ReadsTheSensorTemperature) {
    sensor->SetTemperature(27.5);
    uint8_t data[2] = {};
    ASSERT_EQ(HW_OK, I2CRead(Handle(), kBase, kSensor, 0, data, 2));
    // The first byte holds whole degrees in two's complement, the second the fraction in 1/256
    // degree: 27.5 is 27 and 128 = 0x80.
    EXPECT_EQ(27, data[0]);
    EXPECT_EQ(0x80, data[1]);

    sensor->SetTemperature(-5.0);
    ASSERT_EQ(HW_OK, I2CRead(Handle(), kBase, kSensor, 0, data, 1));
    EXPECT_EQ(static_cast<uint8_t>(-5), data[0]);
}

TEST_F(I2CMasterTest, EepromAddressGoesLowByteFirst) {
    const uint8_t values[] = {0xDE, 0xAD, 0xBE};
    ASSERT_EQ(HW_OK, I2CWriteEE(Handle(), kBase, kEeprom, 0x1234, values, 3));
    EXPECT_EQ("S W:A0/A W:34/A W:12/A W:DE/A W:AD/A W:BE/A P", master->Trace());
    const std::vector<uint8_t> memory = eeprom->Contents();
    // Both ends of the range must point into one vector, hence the local copy; the end, 0x1237, is
    // one past the last byte written.
    EXPECT_EQ((std::vector<uint8_t>{0xDE, 0xAD, 0xBE}), std::vector<uint8_t>(&memory[0x1234], &memory[0x1237]));

    master->ClearTrace();
    uint8_t data[2] = {};
    ASSERT_EQ(HW_OK, I2CReadEE(Handle(), kBase, kEeprom, 0x1235, data, 2));
    EXPECT_EQ("S W:A0/A W:35/A W:12/A Sr W:A1/A R:AD/A R:BE/N P", master->Trace());
    EXPECT_EQ(0xAD, data[0]);
    EXPECT_EQ(0xBE, data[1]);
}

TEST_F(I2CMasterTest, MuxTransfersHaveNoRegisterAddress) {
    ASSERT_EQ(HW_OK, I2CWriteMux(Handle(), kBase, kSensor, 0x04));
    EXPECT_EQ("S W:90/A W:04/A P", master->Trace());

    master->ClearTrace();
    // Preset to all ones, so the check for 0 also proves that the three upper bytes are
    // overwritten although a single byte is read.
    uint32_t value = 0xFFFFFFFF;
    ASSERT_EQ(HW_OK, I2CReadMux(Handle(), kBase, kSensor, &value));
    EXPECT_EQ("S W:91/A R:00/N P", master->Trace());
    EXPECT_EQ(0u, value);  // the sensor's pointer is 4: a plain register, 0
}

TEST_F(I2CMasterTest, AbsentDeviceDoesNotAcknowledgeAndReadsOnes) {
    uint8_t data = 0;
    // Missing acknowledges do not change the status: it stays HW_OK, and the absent device shows
    // up as 0xFF, the level of an undriven bus.
    ASSERT_EQ(HW_OK, I2CRead(Handle(), kBase, 0x20, 7, &data, 1));
    EXPECT_EQ("S W:20/N W:07/N Sr W:21/N R:FF/N P", master->Trace());
    EXPECT_EQ(0xFF, data);
}

TEST_F(I2CMasterTest, WaitsWhileTheCoreIsBusy) {
    master->SetBusyReads(3);
    const uint8_t value = 0x11;
    ASSERT_EQ(HW_OK, I2CWrite(Handle(), kBase, kSensor, 5, &value, 1));
    EXPECT_EQ("S W:90/A W:05/A W:11/A P", master->Trace());
}

TEST_F(I2CMasterTest, BusThatNeverFinishesTimesOut) {
    ShortenTimeout();
    const uint8_t value = 0x11;
    uint8_t data = 0;
    // Busy from the first byte on: the first command is sent, then the wait gives up.
    master->SetBusyReads(0);
    master->SetStuck(true);
    EXPECT_EQ(HW_TIMEOUT, I2CWrite(Handle(), kBase, kSensor, 5, &value, 1));
    EXPECT_EQ(HW_TIMEOUT, I2CRead(Handle(), kBase, kSensor, 5, &data, 1));
    EXPECT_EQ(HW_TIMEOUT, I2CWaitTIP(Handle(), kBase));
    // No event was recorded, so the byte that was started never counted as transferred.
    EXPECT_EQ("", master->Trace());
}

TEST_F(I2CMasterTest, LostArbitrationEndsTheTransfer) {
    master->SetArbitrationLost(true);
    uint8_t data = 0x33;
    EXPECT_EQ(HW_FAILED, I2CRead(Handle(), kBase, kSensor, 5, &data, 1));
    // A failed read leaves the caller's buffer as it was.
    EXPECT_EQ(0x33, data);
    EXPECT_EQ("", master->Trace());
}

TEST_F(I2CMasterTest, TransfersWithoutDataAreRefusedBeforeTheBus) {
    uint8_t data = 0;
    EXPECT_EQ(HW_WRONG_PARAMETER, I2CWrite(Handle(), kBase, kSensor, 5, &data, 0));
    EXPECT_EQ(HW_WRONG_PARAMETER, I2CRead(Handle(), kBase, kSensor, 5, nullptr, 1));
    EXPECT_EQ(HW_WRONG_PARAMETER, I2CReadEE(Handle(), kBase, kEeprom, 5, &data, 0));
    EXPECT_EQ(HW_WRONG_PARAMETER, I2CReadMux(Handle(), kBase, kSensor, nullptr));
    EXPECT_EQ("", master->Trace());
}

// The two refusals differ: 0x1FF belongs to no slot at all, while slot 5 is a valid slot whose
// board has not been opened.
TEST_F(I2CMasterTest, HandleWithoutBoardIsRefused) {
    uint8_t data = 0;
    EXPECT_EQ(HW_NOT_FOUND, I2CRead(VNHWHANDLE(0x1FF), kBase, kSensor, 5, &data, 1));
    EXPECT_EQ(HW_DEVICE_NOT_OPEN, I2CRead(VNHW_HandleOfSlot(5), kBase, kSensor, 5, &data, 1));
}

}  // namespace
}  // namespace I2CMaster_test
