// The simulated host IP core: the demo board's windows per link, link
// synchronisation at the speed applied by a restart, commands answered by
// the camera behind the link (or not at all), and the shared window whose
// link select chooses the link.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "cxp/SimCxpCamera.h"
#include "cxp/SimCxpLinks.h"
#include "cxp/SimHostIPCore.h"
#include "VNHWRegisters.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"

namespace SimHostIPCore_test {
namespace {

using Core = SimHostIPCore;

// The word count sits in the command value from kCommandWordsShift upwards, so 1u asks for one
// word; the two-word read further down puts 2u in the same place.
constexpr uint32_t kReadCommand = Core::kCommandRead | 1u << Core::kCommandWordsShift;
constexpr uint32_t kWriteCommand = Core::kCommandWrite | 1u << Core::kCommandWordsShift;

// The swap is its own inverse, so this one function serves both directions: register values into
// the wire order of the data window, and window words back into values.
uint32_t BigEndian(uint32_t value) { return __builtin_bswap32(value); }

// The helpers reach a link's registers through Window(), so a derived fixture that overrides it
// redirects them all to another window layout.
class SimHostIPCoreTest : public ::testing::Test {
protected:
    uint32_t ReadAt(uint64_t address) {
        uint32_t value = 0;
        EXPECT_EQ(HW_OK, VNHW_RegisterReadEx(board.Handle(), address, &value, 1));
        return value;
    }
    void WriteAt(uint64_t address, uint32_t value) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the steps after
        // a failed write still run.
        ASSERT_EQ(HW_OK, VNHW_RegisterWriteEx(board.Handle(), address, &value, 1));
    }
    virtual uint64_t Window(uint32_t link) const { return Core::kDemoBase + link * Core::kDemoStride; }
    uint32_t Reg(uint32_t link, uint64_t offset) { return ReadAt(Window(link) + offset); }
    void SetReg(uint32_t link, uint64_t offset, uint32_t value) { WriteAt(Window(link) + offset, value); }

    // Compares against the whole mask: a status with only some of the bits set counts as not
    // synchronised.
    bool Synchronised(uint32_t link) { return (Reg(link, Core::kStatus) & Core::kSynchronised) == Core::kSynchronised; }
    void Restart(uint32_t link, uint32_t speed) {
        // The speed must be in place before the restart, because writing it alone leaves the link
        // as it was.
        SetReg(link, Core::kLinkSpeed, speed);
        SetReg(link, Core::kRestart, 1);
    }
    // Runs one one-word command and returns its acknowledge code; the
    // command register must show busy once, then done.
    uint8_t Run(uint32_t link, uint32_t command, uint32_t address) {
        // The address, and for a write also the data window, must be set before the command
        // register, whose write starts the command.
        SetReg(link, Core::kCommandAddress, address);
        SetReg(link, Core::kCommand, command);
        // Both checks read the register anew, and the first read is the one that sees busy.
        // Another read of it in between, even for debugging, would make the test fail.
        EXPECT_NE(0u, Reg(link, Core::kCommand) & Core::kCommandBusy);
        EXPECT_EQ(0u, Reg(link, Core::kCommand) & Core::kCommandBusy);
        return static_cast<uint8_t>(Reg(link, Core::kStatus) >> Core::kAckShift);
    }
    uint32_t ReadCamera(uint32_t link, uint32_t address, uint8_t* code = nullptr) {
        // The data window is read whatever the acknowledge says, so the returned value means
        // something only when the code is 0.
        const uint8_t ack = Run(link, kReadCommand, address);
        if (code != nullptr) *code = ack;
        return BigEndian(Reg(link, Core::kDataWindow));
    }
    uint8_t WriteCamera(uint32_t link, uint32_t address, uint32_t value) {
        // A write that succeeds is acknowledged with 1, while a read that succeeds gives 0.
        SetReg(link, Core::kDataWindow, BigEndian(value));
        return Run(link, kWriteCommand, address);
    }

    VNHWTestBoard board{3};
    // Each of these members is initialised from the one before it, so their order matters. The
    // camera pointer is fetched once and keeps the camera alive even after its link is
    // disconnected.
    WD_Device_Software& sim = *static_cast<WD_Device_Software*>(board.Record().driverDevice);
    std::shared_ptr<SimCxpLinks> links = SimCxpLinksOf(sim);
    std::shared_ptr<SimCxpCamera> camera = links->At(0).camera;
};

TEST_F(SimHostIPCoreTest, DemoBoardHasAWindowPerLink) {
    ASSERT_TRUE(camera) << "the demo board starts with a camera on link 0";
    EXPECT_EQ(Core::kControlPerLink, ReadAt(Core::kDemoCapabilityAddress));
    for (uint32_t link = 0; link < Core::kLinks; ++link) {
        EXPECT_EQ(Core::kControlPerLink, Reg(link, Core::kCapabilities));
        EXPECT_EQ(Core::kLinks, Reg(link, Core::kLinkCount));
        EXPECT_EQ(Core::kPowerUpSpeed, Reg(link, Core::kLinkSpeed));
    }
    SetReg(3, Core::kVersionUsed, 2);
    SetReg(3, Core::kCommandTimeout, 1234);
    EXPECT_EQ(2u, Reg(3, Core::kVersionUsed));
    EXPECT_EQ(1234u, Reg(3, Core::kCommandTimeout));
    EXPECT_EQ(0u, Reg(4, Core::kVersionUsed)) << "every link has registers of its own";
}

// The default window (the CoaXPress frame grabber's) is link 0's: the command
// time-out that software sets in link 0's window is the one the grabber
// description names, and the other way round.
TEST_F(SimHostIPCoreTest, DefaultWindowShowsLinkZero) {
    // Attaches the board's existing core a second time instead of a new one, which is why a value
    // written through either window shows in the other.
    ASSERT_TRUE(AttachSimHostIPDefaultWindow(sim, SimHostIPCoreOf(sim)));
    EXPECT_EQ(Core::kControlPerLink, ReadAt(Core::kDefaultWindow + Core::kCapabilities));
    EXPECT_EQ(Core::kLinks, ReadAt(Core::kDefaultWindow + Core::kLinkCount));
    SetReg(0, Core::kCommandTimeout, 5000);
    EXPECT_EQ(5000u, ReadAt(Core::kDefaultWindow + Core::kCommandTimeout));
    WriteAt(Core::kDefaultWindow + Core::kCommandTimeout, 777);
    EXPECT_EQ(777u, Reg(0, Core::kCommandTimeout));
    EXPECT_NE(777u, Reg(1, Core::kCommandTimeout));
    EXPECT_EQ(Reg(0, Core::kStatus), ReadAt(Core::kDefaultWindow + Core::kStatus)) << "link 0's synchronisation";
}

TEST_F(SimHostIPCoreTest, LinkSynchronisesAtTheSpeedOfTheLastRestart) {
    EXPECT_TRUE(Synchronised(0)) << "links come up at a discovery speed";
    EXPECT_FALSE(Synchronised(1)) << "nothing plugged in";

    SetReg(0, Core::kLinkSpeed, 0x48);
    EXPECT_TRUE(Synchronised(0)) << "a speed is applied only by a restart";
    SetReg(0, Core::kRestart, 1);
    EXPECT_FALSE(Synchronised(0)) << "the camera runs discovery speeds only";
    Restart(0, 0x38);
    EXPECT_TRUE(Synchronised(0));

    // The camera is configured for 6.25 Gbps: the host must follow.
    EXPECT_EQ(1, WriteCamera(0, SimCxpCamera::kConnectionConfigRegister, 1u << 16 | 0x48));
    // The camera now runs at 0x48 while the host is still at 0x38, so the link is lost until the
    // host restarts at the new speed.
    EXPECT_FALSE(Synchronised(0));
    Restart(0, 0x48);
    EXPECT_TRUE(Synchronised(0));

    links->Disconnect(0);
    EXPECT_FALSE(Synchronised(0));
}

TEST_F(SimHostIPCoreTest, CommandsReachTheCameraBehindTheLink) {
    // Starts at a value no step here expects, so the 0 checked below must have come from the
    // acknowledge.
    uint8_t code = 0xAA;
    EXPECT_EQ(SimCxpCamera::kStandardMagic, ReadCamera(0, SimCxpCamera::kStandardRegister, &code));
    EXPECT_EQ(0, code);
    EXPECT_EQ(0xC0u, Reg(0, Core::kDataWindow) & 0xFF) << "data stay in wire order";

    EXPECT_EQ(1, WriteCamera(0, 0x1000, 0x12345678));
    // Looks at the camera object directly, so a byte-order mistake that cancels out between a
    // write and a read through the link would still show.
    EXPECT_EQ(0x12345678u, camera->Register(0x1000));
    EXPECT_EQ(0x40, WriteCamera(0, 0x20000, 1)) << "the camera's refusal is the status";

    // Several words in one command.
    camera->SetRegister(0x2000, 0x11111111);
    camera->SetRegister(0x2004, 0x22222222);
    SetReg(0, Core::kCommandAddress, 0x2000);
    // Written without Run, which handles one-word commands only. The second word, from 0x2004,
    // lands four bytes into the data window.
    SetReg(0, Core::kCommand, Core::kCommandRead | 2u << Core::kCommandWordsShift);
    EXPECT_EQ(0x22222222u, BigEndian(Reg(0, Core::kDataWindow + 4)));

    EXPECT_EQ(Core::kNoAnswer, WriteCamera(1, 0x1000, 7)) << "no camera on the link";
    // The host moves to 0x58 while the camera stays at its discovery speed, so the write of 7 gets
    // no answer and must leave the register unchanged.
    Restart(0, 0x58);
    EXPECT_EQ(Core::kNoAnswer, WriteCamera(0, 0x1000, 7)) << "link not synchronised";
    EXPECT_EQ(0x12345678u, camera->Register(0x1000));
}

TEST_F(SimHostIPCoreTest, InjectedCameraFaultsShowInTheStatus) {
    // The acknowledge codes expected from two reads in a row, which separates faults that strike
    // once from those that last.
    struct Case {
        const char* name;
        void (*inject)(SimCxpCamera&);
        uint8_t first;
        uint8_t second;
    };
    const Case cases[] = {
        {"silent once", [](SimCxpCamera& c) { c.SetSilent(1); }, Core::kNoAnswer, 0},
        {"wait once", [](SimCxpCamera& c) { c.SetAckWait(1); }, 4, 0},
        {"tentative once", [](SimCxpCamera& c) { c.SetTentative(1); }, 2, 0},
        {"answer code", [](SimCxpCamera& c) { c.SetAnswerCode(0x41); }, 0x41, 0x41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.inject(*camera);
        EXPECT_EQ(c.first, Run(0, kReadCommand, 0));
        EXPECT_EQ(c.second, Run(0, kReadCommand, 0));
        // A set answer code stays until it is cleared, so without this it would leak into whatever
        // runs next on the same camera.
        camera->SetAnswerCode(std::nullopt);
    }
}

// A core of its own in one shared window at the default base.
class SimHostIPCoreSharedTest : public SimHostIPCoreTest {
protected:
    static constexpr uint64_t kBase = 0x400000;

    void SetUp() override {
        ASSERT_TRUE(sim.AttachRegisterModel(0, kBase, shared->Length(), shared));
        // The fixture's camera is plugged into link 2 of this core's own links, which leaves link
        // 0 there empty for the test to compare with.
        ownLinks->Connect(2, camera, 0);
    }
    // The link argument is ignored: in tests of this fixture the 0 passed to Reg or ReadCamera
    // means nothing, and the last Select decides.
    uint64_t Window(uint32_t) const override { return kBase; }
    void Select(uint32_t link) { WriteAt(kBase + Core::kLinkSelect, link); }

    // Must stay declared before the core, whose initialiser takes it.
    std::shared_ptr<SimCxpLinks> ownLinks = std::make_shared<SimCxpLinks>();
    std::shared_ptr<Core> shared = std::make_shared<Core>(ownLinks, Core::Layout::SharedWindow);
};

TEST_F(SimHostIPCoreSharedTest, LinkSelectChoosesTheLink) {
    EXPECT_EQ(Core::kWindowLength, shared->Length());
    EXPECT_EQ(0u, Reg(0, Core::kCapabilities));
    Select(2);
    EXPECT_EQ(2u, Reg(0, Core::kLinkSelect));
    EXPECT_EQ(SimCxpCamera::kStandardMagic, ReadCamera(0, 0));
    // Restarts link 2, the selected one. Link 0 must still show the power-up speed afterwards, and
    // link 2 must still show 0x38 when selected again.
    Restart(0, 0x38);

    Select(0);
    uint8_t code = 0;
    ReadCamera(0, 0, &code);
    EXPECT_EQ(Core::kNoAnswer, code);
    EXPECT_EQ(Core::kPowerUpSpeed, Reg(0, Core::kLinkSpeed));
    Select(2);
    EXPECT_EQ(0x38u, Reg(0, Core::kLinkSpeed));
    EXPECT_TRUE(Synchronised(0));

    Select(9);
    SetReg(0, Core::kLinkSpeed, 0x50);
    EXPECT_EQ(0u, Reg(0, Core::kLinkSpeed)) << "a link beyond the eight has no registers";
    // The link count belongs to the core and not to a link, so it still reads correctly with link
    // 9 selected.
    EXPECT_EQ(Core::kLinks, Reg(0, Core::kLinkCount));
}

}  // namespace
}  // namespace SimHostIPCore_test
