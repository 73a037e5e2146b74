// The camera-simulator board's software register image on an opened simulated simulator board:
// registers mirrored into the board's control word and counters, the connection reset, the
// connection a request arrived on, heartbeat reprogramming, the write history, and the user area
// that comes into being only when written.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "FGLibTestSupport.h"
#include "SharedBoardTestSupport.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "VNHWRegisters.h"
#include "VNHWSimulatedBoards.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "DEVICE_INFO_DATA.h"
#include "simulator/SoftwareBootstrapRegisters.h"

namespace SimulatorRegisters_test {
namespace {

// Exercises the simulator board's register image by writing and reading bytes at its addresses,
// then comparing the answers with the board's own registers. For each test the fixture describes a
// board in slot 7, opens it, and builds the image on its handle together with a heartbeat object
// that records calls. Most values cross the image as four big-endian bytes, while the board side
// holds plain 32-bit words. The image uses the board handle, so it is built after the open and
// destroyed before the close.
constexpr unsigned kSlot = 7;
// The word these tests decode: connection count in bits 24 to 31, speed code in 16 to 23, speed
// class in 4 to 7, and bit 8 following register 0x401C.
constexpr uint64_t kControl = 0x180000;

// Keeps the arguments of the calls in order, so a test can look at the last period or at a pause
// and resume pair.
struct Heartbeats : SoftwareBootstrapRegisters::Heartbeat {
    void SetPeriod(double period) override { periods.push_back(period); }
    void SetPaused(bool paused) override { pauses.push_back(paused); }
    std::vector<double> periods;
    std::vector<bool> pauses;
};

// Most significant byte first: 0x00010028 becomes 00 01 00 28.
std::vector<uint8_t> Big(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

class SimulatorRegisters : public ::testing::Test {
protected:
    void SetUp() override {
        // Both are set before the board opens and the image is built, so code that reads them at
        // either moment finds 0.
        FGLibTest::SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.connectionConfigWriteUPreSleep", 0);
        FGLibTest::SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.connectionConfigWriteUPostSleep", 0);
        // The open call gets just the slot number, so the table entry has to describe the board
        // beforehand.
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[kSlot];
        entry.Reset();
        entry.DevicePid = VNHW_SOFTWARE_CAMERA_SIMULATOR_PID;
        entry.cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
        entry.cardInfo.nodeIndex = static_cast<int32_t>(kSlot);
        // A failed open leaves SetUp here with no image built; TearDown still runs.
        ASSERT_EQ(HW_OK, VNHW_Open(kSlot, &board, false, 0));
        registers.reset(new SoftwareBootstrapRegisters(board, heartbeats));
    }
    void TearDown() override {
        registers.reset();
        // The slot has no handle structure if the open failed, so there is then nothing to close.
        if (VNHW_HANDLE_STRUCT_PTRS[kSlot]) VNHW_Close(board);
        VNHW_DEVICES_INFO[kSlot].Reset();
    }

    // Reads the board directly, past the image, which shows where the image really stored a value.
    uint32_t BoardRegister(uint64_t address) {
        uint32_t value = 0;
        EXPECT_EQ(HW_OK, VNHW_RegisterRead(board, address, &value, 1));
        return value;
    }
    // Returns the status instead of checking it, because some tests expect a refusal.
    FGSTATUS WriteBig(unsigned address, uint32_t value, int port = 0) {
        const std::vector<uint8_t> bytes = Big(value);
        return registers->Write(port, address, bytes.data(), 4);
    }
    uint32_t ReadBig(unsigned address, int port = 0) {
        uint8_t bytes[4] = {};
        EXPECT_EQ(FGSTATUS_OK, registers->Read(port, address, bytes, 4)) << std::hex << address;
        // Each byte is widened to unsigned first; a plain byte would promote to int, and a top
        // byte of 0x80 or more would shift into its sign bit.
        return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    }

    VNHWHANDLE board{0};
    // Shared with the image, so the test can still read the recorded calls after handing the
    // object over.
    std::shared_ptr<Heartbeats> heartbeats = std::make_shared<Heartbeats>();
    std::unique_ptr<SoftwareBootstrapRegisters> registers;
};

TEST_F(SimulatorRegisters, CountersAndPacketSizeLiveInBoardRegisters) {
    // 1001 bytes need 251 words of four bytes, hence 1004.
    ASSERT_EQ(FGSTATUS_OK, WriteBig(0x4010, 1001));
    EXPECT_EQ(1004u, BoardRegister(0x18000C)) << "rounded up to whole words";
    EXPECT_EQ(1004u, ReadBig(0x4010));

    // One 64-bit counter in big-endian order: the first four bytes land in the upper board word,
    // the last four in the lower one.
    const uint8_t counts[8] = {0, 0, 0, 7, 0, 0, 0, 9};
    ASSERT_EQ(FGSTATUS_OK, registers->Write(0, 0x4028, counts, sizeof counts));
    EXPECT_EQ(7u, BoardRegister(0x180024)) << "high word";
    EXPECT_EQ(9u, BoardRegister(0x180020)) << "low word";

    uint8_t half[2] = {};
    EXPECT_EQ(FGSTATUS_OPERATION_BLOCKED, registers->Read(0, 0x4010, half, 2)) << "a board register moves whole";
}

TEST_F(SimulatorRegisters, ConnectionResetReinitialisesTheLink) {
    // A non-zero value planted here shows both that the refused reset keeps it and that the
    // accepted one clears it.
    ASSERT_EQ(FGSTATUS_OK, WriteBig(0x4008, 0x1234));
    ASSERT_EQ(FGSTATUS_OPERATION_BLOCKED, WriteBig(0x4000, 2));
    EXPECT_EQ(0x1234u, ReadBig(0x4008)) << "a refused reset changes nothing";
    EXPECT_TRUE(heartbeats->periods.empty());

    ASSERT_EQ(FGSTATUS_OK, WriteBig(0x4000, 1));
    EXPECT_EQ(0x00010028u, ReadBig(0x1FEFDB90)) << "link discovery defaults to one connection at 0x28";
    EXPECT_EQ(0x00010028u, ReadBig(0x4014));
    // The default 0x00010028 reappears in the control word split up: count 1, speed code 0x28, and
    // the speed class 4 derived from that code.
    const uint32_t control = BoardRegister(kControl);
    EXPECT_EQ(1u, control >> 24);
    EXPECT_EQ(0x28u, (control >> 16) & 0xFF);
    EXPECT_EQ(0x4u, (control >> 4) & 0xF);
    EXPECT_EQ(0u, ReadBig(0x4008));
    EXPECT_EQ(0x00010001u, ReadBig(0x4048));
    ASSERT_FALSE(heartbeats->periods.empty());
    EXPECT_EQ(0.0, heartbeats->periods.back()) << "CoaXPress 1.1 has no heartbeat";
    // The reset register does not keep the 1 that triggered it.
    EXPECT_EQ(0u, ReadBig(0x4000));
}

TEST_F(SimulatorRegisters, ConnectionConfigProgramsTheSpeedClass) {
    struct Case {
        uint32_t config;
        uint32_t speedClass;
    };
    // The low byte decides the class: 0x50 and 0x58 give 9, while 0x28, 0x40 and 0x48 give 4. The
    // connection count in the upper half has no influence, as 0x00040058 and 0x00010050 show.
    for (const Case c : {Case{0x00040058, 0x9}, Case{0x00010050, 0x9}, Case{0x00020048, 0x4}, Case{0x00010028, 0x4},
                         Case{0x00030040, 0x4}}) {
        ASSERT_EQ(FGSTATUS_OK, WriteBig(0x4014, c.config));
        const uint32_t control = BoardRegister(kControl);
        EXPECT_EQ(c.speedClass, (control >> 4) & 0xF) << std::hex << c.config;
        EXPECT_EQ(c.config, ReadBig(0x4014));
    }
    ASSERT_EQ(FGSTATUS_OK, WriteBig(0x401C, 1));
    EXPECT_NE(0u, BoardRegister(kControl) & 0x100);
    EXPECT_EQ(1u, ReadBig(0x401C));
    ASSERT_EQ(FGSTATUS_OK, WriteBig(0x401C, 0));
    EXPECT_EQ(0u, BoardRegister(kControl) & 0x100);
    EXPECT_EQ((std::vector<bool>{true, false}),
              std::vector<bool>(heartbeats->pauses.begin(), heartbeats->pauses.begin() + 2))
        << "heartbeats pause around a change of the control word";
}

TEST_F(SimulatorRegisters, ConnectionIdIsThePortOfTheRequest) {
    EXPECT_EQ(3u, ReadBig(0x4004, 3));
    // The id for port 2 is 00 00 00 02, so a two-byte read returns just the leading zeros; the
    // 0xAA fill reveals any byte written beyond them.
    uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    ASSERT_EQ(FGSTATUS_OK, registers->Read(2, 0x4004, bytes, 2));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0xAA, 0xAA}), std::vector<uint8_t>(bytes, bytes + 4))
        << "a short read fills only its own bytes";
}

TEST_F(SimulatorRegisters, HeartbeatPeriodFollowsVersionAndPeriod) {
    ASSERT_EQ(FGSTATUS_OK, WriteBig(0x4048, 0x00020000));
    const uint32_t period = 1250;  // host order
    ASSERT_EQ(FGSTATUS_OK, registers->Write(0, 0x1FEFD7EC, &period, 4));
    ASSERT_FALSE(heartbeats->periods.empty());
    EXPECT_DOUBLE_EQ(10.0, heartbeats->periods.back());
    // The period is not written again: changing the version alone reprograms the heartbeat, here
    // to 0.
    ASSERT_EQ(FGSTATUS_OK, WriteBig(0x4048, 0x00010000));
    EXPECT_DOUBLE_EQ(0.0, heartbeats->periods.back());
}

TEST_F(SimulatorRegisters, HistoryKeepsTheNewestAddresses) {
    EXPECT_EQ(SoftwareBootstrapRegisters::kNoAddress, registers->ReadHistory());
    const uint32_t zero = 0;
    // The history holds 1024 addresses, so 1030 writes push out the first six and the oldest one
    // left is 0x6018. Each ReadHistory call removes the entry it returns.
    for (unsigned n = 0; n < 1030; ++n) ASSERT_EQ(FGSTATUS_OK, registers->Write(0, 0x6000 + 4 * n, &zero, 4));
    for (unsigned n = 6; n < 1030; ++n) ASSERT_EQ(0x6000 + 4 * n, registers->ReadHistory()) << n;
    EXPECT_EQ(SoftwareBootstrapRegisters::kNoAddress, registers->ReadHistory());
}

TEST_F(SimulatorRegisters, UserAreaBlocksAppearWhenWritten) {
    uint8_t bytes[8];
    std::memset(bytes, 0xAA, sizeof bytes);
    ASSERT_EQ(FGSTATUS_OK, registers->Read(0, 0x10000, bytes, sizeof bytes));
    EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(bytes, bytes + 8));
    EXPECT_EQ(0u, registers->UserBlocks()) << "reading creates nothing";

    // Requests are split at the ends of the bootstrap area and of user blocks.
    const uint8_t written[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two bytes fall below 0x7000 and six from there on, so this one write creates two blocks.
    ASSERT_EQ(FGSTATUS_OK, registers->Write(0, 0x6FFE, written, sizeof written));
    EXPECT_EQ(2u, registers->UserBlocks());
    ASSERT_EQ(FGSTATUS_OK, registers->Read(0, 0x6FFE, bytes, sizeof bytes));
    EXPECT_EQ(std::vector<uint8_t>(written, written + 8), std::vector<uint8_t>(bytes, bytes + 8));
    // Straddles 0x6000: two bytes go to the bootstrap area and two to the first user block.
    ASSERT_EQ(FGSTATUS_OK, registers->Write(0, 0x5FFE, written, 4));
    ASSERT_EQ(FGSTATUS_OK, registers->Read(0, 0x5FFE, bytes, 4));
    EXPECT_EQ(std::vector<uint8_t>(written, written + 4), std::vector<uint8_t>(bytes, bytes + 4));

    // The last bytes of the space, and nothing beyond.
    ASSERT_EQ(FGSTATUS_OK, registers->Write(0, 0x1FFFFFFE, written, 2));
    // Would end at 0x20000002, two bytes past the space, and is refused rather than shortened.
    EXPECT_EQ(FGSTATUS_OPERATION_BLOCKED, registers->Write(0, 0x1FFFFFFE, written, 4));
    EXPECT_EQ(FGSTATUS_OPERATION_BLOCKED, registers->Read(0, 0x20000000, bytes, 4));
}

}  // namespace
}  // namespace SimulatorRegisters_test
