// The simulated camera-simulator board as software sees it through its BARs: the board a product id
// chooses, its capability word, control and status registers, changed-address FIFO, user-register
// port, bootstrap mirror and link layer. The board is made directly, without the hardware layer.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SimProductOwner.h"
#include "camerasimulator/SimCameraRegisterSpace.h"
#include "camerasimulator/SimCameraSimulator.h"
#include "camerasimulator/SimCameraSimulatorControl.h"
#include "cxp/SimCxpCommandBlock.h"
#include "WD_Device_Software.h"

namespace SimCameraSimulator_test {
namespace {

constexpr uint32_t kSimulatorPid = 0xFACE0100;
// These are offsets in BAR 0. kStatus and kChanged lie 4 and 8 bytes after kControl, and the
// register loop below relies on that when it singles out those two offsets.
constexpr uint64_t kControl = 0x180000;
constexpr uint64_t kStatus = 0x180004;
constexpr uint64_t kChanged = 0x180008;
constexpr uint64_t kCsrCapabilities = 0x180014;
constexpr uint64_t kPortAddress = 0x2000;
constexpr uint64_t kPortData = 0x2004;
constexpr uint64_t kMirror = 0x100000;

class CameraSimulatorBoard : public ::testing::Test {
protected:
    uint32_t Read32(uint32_t bar, uint64_t offset) {
        // The fill value makes a read that reports success but leaves the buffer alone show up as
        // 0xA5A5A5A5 instead of passing for a zero register.
        uint32_t value = 0xA5A5A5A5;
        EXPECT_EQ(0u, board.WDC_ReadAddrBlock(bar, offset, 4, &value));
        return value;
    }
    void Write32(uint32_t bar, uint64_t offset, uint32_t value) {
        EXPECT_EQ(0u, board.WDC_WriteAddrBlock(bar, offset, 4, &value));
    }

    // The order of these members matters: board is built from the addresses of card and owner, and
    // model is taken from board. The product id must be a simulator's, because
    // SimCameraSimulatorOf gives null for other boards and model dereferences its result.
    ProductOwner owner{kSimulatorPid};
    WD_PCI_CARD_INFO card{};
    WD_Device_Software board{&card, &owner};
    SimCameraSimulator& model = *SimCameraSimulatorOf(board);
};

TEST(CameraSimulatorProduct, ProductIdChoosesTheBoard) {
    struct Case {
        uint32_t productId;
        bool simulator;
    };
    // 0xFACE0100 and 0x100 choose the same board, so the upper 16 bits make no difference there.
    // 0x1100 agrees with 0x100 in its low 12 bits only and is not a simulator.
    for (const Case c : {Case{0xFACE0100, true}, Case{0x100, true}, Case{0xFACE0200, false}, Case{0x300, false},
                         Case{0x1100, false}, Case{0, false}}) {
        EXPECT_EQ(c.simulator, IsSimCameraSimulatorProduct(c.productId)) << std::hex << c.productId;
        ProductOwner owner(c.productId);
        WD_PCI_CARD_INFO card{};
        WD_Device_Software board(&card, &owner);
        EXPECT_EQ(c.simulator, SimCameraSimulatorOf(board) != nullptr) << std::hex << c.productId;
        EXPECT_NE(nullptr, SimCxpCommandBlockOf(board)) << "both kinds have the control channels' block";
    }
}

TEST_F(CameraSimulatorBoard, CapabilitiesAndControlRegisters) {
    const uint32_t capabilities = Read32(2, SimCameraSimulator::kCapabilitiesRegister);
    EXPECT_NE(0u, capabilities & (1u << 14)) << "new sequencer";
    EXPECT_NE(0u, capabilities & (1u << 17)) << "software command controller";
    EXPECT_EQ(0u, capabilities & (1u << 19)) << "no host IP core";
    EXPECT_EQ(4u, Read32(2, SimCxpCommandBlock::kBase + SimCxpCommandBlock::kChannelCountOffset)) << "connections";
    EXPECT_EQ(3u, Read32(0, kCsrCapabilities)) << "user registers and software bootstrap registers";

    // Plain registers keep what software writes; the status and the FIFO words ignore writes.
    for (uint64_t offset = 0; offset < SimCameraSimulatorControl::kLength; offset += 4) {
        // Each offset gets its own value, for example 0x11000014 at offset 0x14, so an answer from
        // a neighbouring register does not match.
        const uint32_t written = 0x11000000 + static_cast<uint32_t>(offset);
        Write32(0, kControl + offset, written);
        // Offsets 4 and 8 are kStatus and kChanged. Reading offset 8 also takes from the FIFO,
        // which is empty here, so no entry is lost.
        if (offset == 4 || offset == 8)
            EXPECT_NE(written, Read32(0, kControl + offset)) << std::hex << offset;
        else
            EXPECT_EQ(written, Read32(0, kControl + offset)) << std::hex << offset;
    }
    EXPECT_EQ(0u, Read32(0, kStatus)) << "no host on the master connection";
    EXPECT_EQ(SimCameraSimulatorControl::kNoChangedAddress, Read32(0, kChanged));
    // The first register still holds the loop's first value after all the later writes, and the
    // model's accessor sees the same word as the bus.
    EXPECT_EQ(0x11000000u, model.Control().Control());
}

TEST_F(CameraSimulatorBoard, ChangedAddressesComeOutOldestFirstAndTheNewestAreKept) {
    const uint32_t extra = 6;
    // Six more addresses go in than the FIFO holds. The first six, 0x6000 to 0x6014, are dropped,
    // so the first one read back is 0x6018.
    for (uint32_t n = 0; n < SimCameraSimulatorControl::kChangedDepth + extra; ++n)
        model.Control().PushChangedAddress(0x6000 + 4 * n);
    uint8_t half[2] = {};
    // The buffer starts as zero, so the 0xFF comes from the board. The loop below still finds the
    // oldest entry, so the two-byte read did not pop it.
    ASSERT_EQ(0u, board.WDC_ReadAddrBlock(0, kChanged, 2, half));
    EXPECT_EQ(0xFF, half[0]) << "a partial read takes nothing";
    for (uint32_t n = extra; n < SimCameraSimulatorControl::kChangedDepth + extra; ++n)
        ASSERT_EQ(0x6000 + 4 * n, Read32(0, kChanged)) << n;
    EXPECT_EQ(SimCameraSimulatorControl::kNoChangedAddress, Read32(0, kChanged));
}

TEST_F(CameraSimulatorBoard, UserRegisterPortAndMirrorShareTheCameraSpace) {
    // Three words through the port, each access advancing the address.
    Write32(0, kPortAddress, 0x10000);
    for (uint32_t word : {0x11111111u, 0x22222222u, 0x33333333u}) Write32(0, kPortData, word);
    EXPECT_EQ(0x1000Cu, Read32(0, kPortAddress));
    Write32(0, kPortAddress, 0x10004);
    EXPECT_EQ(0x22222222u, Read32(0, kPortData));
    EXPECT_EQ(0x33333333u, Read32(0, kPortData));
    EXPECT_EQ(0u, Read32(0, kPortData)) << "never written";
    EXPECT_EQ(1u, model.Registers().UserBlocks());

    // Blocks never written read as zeros and are not created by reading.
    Write32(0, kPortAddress, 0x1FEFD000);
    EXPECT_EQ(0u, Read32(0, kPortData));
    EXPECT_EQ(1u, model.Registers().UserBlocks());

    // A half access to the data word moves nothing and keeps the address.
    Write32(0, kPortAddress, 0x10000);
    // The address points at the stored 0x11111111, so the 0 that replaces 0xBEEF is not camera
    // data.
    uint16_t half = 0xBEEF;
    ASSERT_EQ(0u, board.WDC_ReadAddrBlock(0, kPortData, 2, &half));
    EXPECT_EQ(0u, half);
    EXPECT_EQ(0x10000u, Read32(0, kPortAddress));

    // Outside the camera's space: reads 0, stores nothing, still advances.
    Write32(0, kPortAddress, 0x20000000);
    Write32(0, kPortData, 0x44444444);
    Write32(0, kPortAddress, 0x20000000);
    EXPECT_EQ(0u, Read32(0, kPortData));
    EXPECT_EQ(0x20000004u, Read32(0, kPortAddress));
    EXPECT_EQ(1u, model.Registers().UserBlocks());

    // The bootstrap area is the mirror in BAR 0.
    const uint8_t standard[4] = {0xC0, 0xA7, 0x9A, 0xE5};
    ASSERT_EQ(0u, board.WDC_WriteAddrBlock(0, kMirror, 4, standard));
    Write32(0, kPortAddress, 0);
    uint32_t viaPort = Read32(0, kPortData);
    EXPECT_EQ(0, std::memcmp(&viaPort, standard, 4));
    Write32(0, kPortAddress, 0x4008);
    // On a little-endian host this value lies in memory as 12 34 56 78, which is the order
    // ReadBytes returns below.
    Write32(0, kPortData, 0x78563412);
    EXPECT_EQ(0x78563412u, Read32(0, kMirror + 0x4008));
    uint8_t inSpace[4] = {};
    ASSERT_TRUE(model.Registers().ReadBytes(0x4008, inSpace, 4));
    EXPECT_EQ((std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}), std::vector<uint8_t>(inSpace, inSpace + 4));

    // A block read across the mirror's end: the mirror's last word, then plain board memory.
    Write32(0, kMirror + SimCameraRegisterSpace::kBootstrapAreaSize, 0x5A5A5A5A);
    // The mirror ends at 0x6000, so 0x5FFC is its last word. The 8-byte read from there has to be
    // split: four bytes from the camera's space, then four from the board memory behind it.
    ASSERT_TRUE(model.Registers().WriteBytes(0x5FFC, standard, 4));
    uint8_t across[8] = {};
    ASSERT_EQ(0u, board.WDC_ReadAddrBlock(0, kMirror + 0x5FFC, 8, across));
    EXPECT_EQ((std::vector<uint8_t>{0xC0, 0xA7, 0x9A, 0xE5, 0x5A, 0x5A, 0x5A, 0x5A}),
              std::vector<uint8_t>(across, across + 8));
    // Four bytes from 0x1FFFFFFE would run to 0x20000001, so the whole read is refused although
    // its first two bytes are in range.
    EXPECT_FALSE(model.Registers().ReadBytes(0x1FFFFFFE, inSpace, 4)) << "beyond 0x1FFFFFFF";
}

TEST_F(CameraSimulatorBoard, LinkLayerFollowsTheControlWord) {
    struct Case {
        uint32_t control;
        uint32_t connection;
        uint32_t speed;
        bool syncs;
    };
    // This is 0x02480047: the top byte asks for 2 connections and the next byte for speed 0x48.
    const uint32_t twoAt48 = (2u << 24) | (0x48u << 16) | 0x47;
    for (const Case c :
         {Case{0, 0, 0x28, true}, Case{0, 3, 0x38, true}, Case{0, 0, 0x48, false}, Case{0, 4, 0x28, false},
          Case{twoAt48, 1, 0x48, true}, Case{twoAt48, 0, 0x28, false}, Case{twoAt48, 2, 0x48, false}}) {
        // With a control word of 0, connections 0 and 3 sync at the low speeds, but 0x48 and
        // connection 4 do not. With twoAt48, 0x28 no longer syncs, and connection 2 is one past
        // the configured count.
        Write32(0, kControl, c.control);
        EXPECT_EQ(c.syncs, model.SyncsAt(c.connection, c.speed))
            << std::hex << c.control << " connection " << c.connection << " speed " << c.speed;
    }
}

TEST_F(CameraSimulatorBoard, SwitchingTheCommandPathChangesTheCapabilityWord) {
    EXPECT_TRUE(model.SoftwareCommandController());
    model.SetSoftwareCommandController(false);
    EXPECT_FALSE(model.SoftwareCommandController());
    // The register is read again after each switch. Bit 17 follows the command path while bit 14
    // must stay set.
    EXPECT_EQ(0u, Read32(2, SimCameraSimulator::kCapabilitiesRegister) & (1u << 17));
    EXPECT_NE(0u, Read32(2, SimCameraSimulator::kCapabilitiesRegister) & (1u << 14));
    model.SetSoftwareCommandController(true);
    EXPECT_NE(0u, Read32(2, SimCameraSimulator::kCapabilitiesRegister) & (1u << 17));
}

}  // namespace
}  // namespace SimCameraSimulator_test
