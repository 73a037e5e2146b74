/*
 * Runs the speed-config controllers against simulated registers on a software board and checks
 * what reaches those registers. The fixture attaches a chip model and a transceiver model to the
 * board's driver device; a controller built on the same board record writes into them, and the
 * tests compare the recorded trace, the stored speed and the logged messages. Board and models are
 * new for each test, while settings and the bus poll timeout outlive the fixture. Preparing steps
 * can leave trace entries too, so several tests clear the trace before the step they check.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControllerTestSupport.h"
#include "buses/SimSpeedChipSpiModel.h"
#include "blocks/SimTransceiverPhyModel.h"
#include "SpeedConfigChannel.h"
#include "SpeedConfigControllerFPGATransceiverPhy.h"
#include "SpeedConfigControllerMacom.h"
#include "SharedBoardTestSupport.h"
#include "VNBoostNamedMutex.h"
#include "VNFlexMutex.h"
#include "VNHWBusPoll.h"
#include "VNHWSharedObjectNames.h"
#include "VNHWRegisters.h"
#include "VNHWTestBoard.h"
#include "VNSettings.h"
#include "WD_Device_Software.h"

namespace SpeedConfigController_test {
namespace {

using ControllerTest::LogRecords;

// Models and controllers have to use the same bar and bases, or a controller's accesses would miss
// the model that records them.
constexpr unsigned int kBar = 2;
constexpr unsigned int kChipBase = 0x9000;
constexpr unsigned int kPhyBase = 0x100000;
// An arbitrary but recognisable value: the high-speed Init test expects to find it unchanged in
// setup word 0x08.
constexpr unsigned int kSpiSpeed = 0x1234;

class SpeedConfigTest : public ::testing::Test {
protected:
    // The cast relies on the test board's driver device being the software one. Both models sit in
    // the same bar at different bases, so the base given to Make decides which of them a
    // controller talks to. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        ASSERT_TRUE(sim->AttachRegisterModel(kBar, kChipBase, SimSpeedChipSpiModel::kLength, chips));
        ASSERT_TRUE(sim->AttachRegisterModel(kBar, kPhyBase, SimTransceiverPhyModel::kLength, phy));
    }

    // A test that never touched the timeout writes back the value read when the fixture was built,
    // which changes nothing.
    void TearDown() override { VNHW_SetBusPollTimeout(savedTimeout); }

    // Works for each controller class under test because they share one constructor signature.
    template <class Controller>
    std::shared_ptr<Controller> Make(unsigned int base) {
        return std::make_shared<Controller>(base, kBar, kSpiSpeed, board.Record(), Json::Value());
    }

    // TearDown does not undo this, so a test whose value would disturb later ones has to set it
    // back itself.
    static void SetSetting(VNSettings::FeatureType type, const char* name, uint32_t value) {
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, type, name, value, "");
    }

    VNHWTestBoard board{7};
    std::shared_ptr<SimSpeedChipSpiModel> chips = std::make_shared<SimSpeedChipSpiModel>();
    std::shared_ptr<SimTransceiverPhyModel> phy = std::make_shared<SimTransceiverPhyModel>();
    // Read while the fixture is built, before a test body can shorten the timeout.
    std::chrono::microseconds savedTimeout = VNHW_BusPollTimeout();
};

// ---- link chips ----------------------------------------------------------------

const char* const kFirstGroup = "W8=53 W48=80 W50=BC W55=F0 W58=0A W67=45";
// The same six registers in the same order as the first group, each with another value. A token is
// the register in decimal and the value in hex, so W48=00 is a write of 0 to register 48.
const char* const kSecondGroup = "W8=0B W48=00 W50=3C W55=00 W58=00 W67=65";

// "c1:" in front of every token of `tokens`.
std::string OnChip(unsigned int chip, const std::string& tokens) {
    std::string text;
    std::string prefix = "c" + std::to_string(chip) + ":";
    size_t start = 0;
    while (start < tokens.size()) {
        size_t end = tokens.find(' ', start);
        // The last token has no space behind it, so its end is the end of the text; start then
        // becomes size + 1 and the loop stops. OnChip(2, "W8=53 W48=80") gives "c2:W8=53
        // c2:W48=80", and an empty list gives an empty text.
        if (end == std::string::npos) end = tokens.size();
        if (!text.empty()) text += ' ';
        text += prefix + tokens.substr(start, end - start);
        start = end + 1;
    }
    return text;
}

TEST_F(SpeedConfigTest, HighSpeedInitSetsUpTheMasterThenStartsAt1_25G) {
    auto controller = Make<SpeedConfigControllerMacomHighSpeed>(kChipBase);
    controller->Init(1);
    // The second Init must not set up the master again: SETUP stands once at the front of the
    // trace, while the register writes are repeated for chip 2.
    controller->Init(2);

    EXPECT_EQ("SETUP " + OnChip(1, std::string("W17=03 W6=01 ") + kFirstGroup) + " " +
                  OnChip(2, std::string("W17=03 W6=01 ") + kFirstGroup),
              chips->Trace());
    EXPECT_EQ(kSpiSpeed, chips->SetupWord(0x08));
    EXPECT_EQ(5u, chips->SetupWord(0x0C));
    EXPECT_EQ(0x10u, chips->SetupWord(0x1C));
    EXPECT_EQ(2u, chips->SetupWord(0x24));
    unsigned int code = 0;
    controller->GetSpeed(1, &code);
    // Init leaves the channel at a real speed, not at 0: code 0x28 belongs to the first group,
    // whose writes end each chip's part of the trace.
    EXPECT_EQ(0x28u, code);
}

// A speed code with the tokens it should cause, kept without the chip prefix, which the test adds
// through OnChip.
struct HighSpeedCase {
    unsigned int code;
    const char* writes;  // null: nothing written
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failure would show the parameter as raw bytes.
void PrintTo(const HighSpeedCase& c, std::ostream* os) { *os << "code 0x" << std::hex << c.code; }

class HighSpeedSetSpeedTest : public SpeedConfigTest, public ::testing::WithParamInterface<HighSpeedCase> {};

TEST_P(HighSpeedSetSpeedTest, WritesTheSettingsOfTheSpeedGroup) {
    const HighSpeedCase& c = GetParam();
    auto controller = Make<SpeedConfigControllerMacomHighSpeed>(kChipBase);
    // Starts from a known accepted speed, so that a refused code shows up as a speed still at
    // 0x30. Clearing the trace then drops the writes of this first call.
    controller->SetSpeed(0, 0x30);
    chips->ClearTrace();

    controller->SetSpeed(0, c.code);
    unsigned int code = 0;
    controller->GetSpeed(0, &code);
    // A refused code must have no effect at all: no chip write and no change of the stored speed.
    if (c.writes == nullptr) {
        EXPECT_EQ("", chips->Trace());
        EXPECT_EQ(0x30u, code);
    } else {
        EXPECT_EQ(OnChip(0, c.writes), chips->Trace());
        EXPECT_EQ(c.code, code);
    }
}

// The 0x30 case sets the speed the channel already has and still expects all six writes, so an
// unchanged speed must not be skipped. 0x44 lies between the accepted codes 0x40 and 0x48 and
// shows that codes are matched exactly, not by range.
INSTANTIATE_TEST_SUITE_P(Codes, HighSpeedSetSpeedTest,
                         ::testing::Values(HighSpeedCase{0x28, kFirstGroup}, HighSpeedCase{0x30, kFirstGroup},
                                           HighSpeedCase{0x40, kFirstGroup}, HighSpeedCase{0x50, kFirstGroup},
                                           HighSpeedCase{0x38, kSecondGroup}, HighSpeedCase{0x48, kSecondGroup},
                                           HighSpeedCase{0x58, kSecondGroup}, HighSpeedCase{0x44, nullptr},
                                           HighSpeedCase{0, nullptr}));

TEST_F(SpeedConfigTest, HighAndLowSpeedInitAlsoStartsTheNextChip) {
    auto controller = Make<SpeedConfigControllerMacomHighAndLowSpeed>(kChipBase);
    controller->Init(2);
    // Init(2) touches chips 2 and 3. The single write to chip 3 comes after chip 2's two start
    // writes and before the speed group, and the exact comparison fixes that order.
    EXPECT_EQ("SETUP c2:W17=03 c2:W6=01 c3:W32=81 " + OnChip(2, kFirstGroup), chips->Trace());
}

TEST_F(SpeedConfigTest, LowSpeedOnlyStoresItsSpeed) {
    auto controller = Make<SpeedConfigControllerMacomLowSpeed>(kChipBase);
    controller->Init(0);
    EXPECT_EQ("SETUP c0:W32=81 c0:W16=1F", chips->Trace());
    chips->ClearTrace();

    // For this controller a speed is bookkeeping per channel: SetSpeed sends nothing to a chip,
    // and GetSpeed returns what was stored.
    controller->SetSpeed(3, 0x48);
    EXPECT_EQ("", chips->Trace());
    // Channel 3 alone changes. Channels 1, 2 and 4 were never initialised and still report 0x28,
    // so that is the starting value and not a result of Init.
    const unsigned int expected[] = {0x28, 0x28, 0x28, 0x48, 0x28};
    for (unsigned int channel = 0; channel < 5; ++channel) {
        unsigned int code = 0;
        controller->GetSpeed(channel, &code);
        EXPECT_EQ(expected[channel], code) << "channel " << channel;
    }
}

TEST_F(SpeedConfigTest, RawChipRegistersGoThroughTheMaster) {
    auto controller = Make<SpeedConfigControllerMacomLowSpeed>(kChipBase);
    controller->SetValue(2, 16, 0xAB);
    // Placed directly in the model, which leaves no trace token. Reading 0x5C back therefore shows
    // that GetValue fetches from the chip and does not repeat an earlier write.
    chips->SetChipRegister(2, 99, 0x5C);
    unsigned int first = 0, second = 0;
    controller->GetValue(2, 16, &first);
    controller->GetValue(2, 99, &second);

    // No SETUP token appears: raw access works without Init and does not trigger the master's
    // setup.
    EXPECT_EQ("c2:W16=AB c2:R16 c2:R99", chips->Trace());
    EXPECT_EQ(0xABu, first);
    EXPECT_EQ(0x5Cu, second);
    EXPECT_EQ(0xAB, chips->ChipRegister(2, 16));
}

TEST_F(SpeedConfigTest, WaitsForABusyMaster) {
    // The controller has to poll until the transfer is finished; value starts at 0, so 0x77 can
    // only come from the completed read.
    chips->SetBusyReads(3);
    auto controller = Make<SpeedConfigControllerMacomLowSpeed>(kChipBase);
    unsigned int value = 0;
    chips->SetChipRegister(0, 5, 0x77);
    controller->GetValue(0, 5, &value);
    EXPECT_EQ(0x77u, value);
}

TEST_F(SpeedConfigTest, MasterThatNeverFinishesIsReportedAndLeavesTheValue) {
    // Two milliseconds keep the stuck transfers short. The setter's return value is kept as the
    // old timeout for TearDown to restore.
    savedTimeout = VNHW_SetBusPollTimeout(std::chrono::milliseconds(2));
    chips->SetStuck(true);
    auto controller = Make<SpeedConfigControllerMacomLowSpeed>(kChipBase);
    LogRecords log("SpeedConfigControllerMacom");

    // A marker value: a read that times out must leave the caller's variable alone, so 0xDEAD has
    // to survive.
    unsigned int value = 0xDEAD;
    controller->GetValue(0, 5, &value);
    controller->SetValue(0, 5, 1);
    EXPECT_EQ(0xDEADu, value);
    // Neither call returns an error to check, so the log is where the timeout shows. One record is
    // expected per call, naming register, channel and direction.
    EXPECT_EQ(1, log.Count("read of reg 5 on channel 0 timed out (HW_TIMEOUT)", Poco::Message::PRIO_ERROR));
    EXPECT_EQ(1, log.Count("write of reg 5 on channel 0 timed out (HW_TIMEOUT)", Poco::Message::PRIO_ERROR));
}

TEST_F(SpeedConfigTest, ClientOfSharedBoardLeavesTheChipsToTheService) {
    board.Record().InterruptSharing = 1;
    // Shared interrupts without being the service process make this process a client, whose Init
    // must not reach the chips.
    board.Record().ServiceProcess = 0;
    SetSetting(VNSettings::FT_CONF, "Serialize.SpeedConfigControllerMacom.ReadWriteMutexShared", 1);
    auto controller = Make<SpeedConfigControllerMacomHighSpeed>(kChipBase);
    controller->Init(0);
    EXPECT_EQ("", chips->Trace());

    // The same controller object is used again, so the setting has to take effect at Init and not
    // just at construction. SETUP in the following trace also shows that the skipped first Init
    // did not count as the master's setup.
    VNSettings::Set<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG,
                          "VNHWLib.ForcePerProcessSpeedConfigControllerMacomInit", true, "");
    controller->Init(0);
    EXPECT_EQ("SETUP c0:W17=03 c0:W6=01 " + OnChip(0, kFirstGroup), chips->Trace());
}

TEST_F(SpeedConfigTest, SharedBoardLockIsNamedAfterTheBoardAndRemovedOnReset) {
    board.Record().InterruptSharing = 1;
    // This time the process is the service of the shared board, so the chip write below is
    // expected to go through.
    board.Record().ServiceProcess = 1;
    auto controller = Make<SpeedConfigControllerMacomLowSpeed>(kChipBase);
    controller->SetValue(1, 2, 3);
    EXPECT_EQ("c1:W2=03", chips->Trace());

    // Listening starts before Reset, since the removal is reported during that call.
    LogRecords log("SpeedConfigControllerMacom");
    controller->Reset();
    EXPECT_EQ(1, log.Count("_Shared_MacomControllerMutex cleaned: yes", Poco::Message::PRIO_INFORMATION));
}

// A process that died holding the board's named lock left it taken; a
// process that runs without the service removes it before it builds its own,
// so its first chip transfer does not wait for ever.
TEST_F(SpeedConfigTest, ServiceLessProcessRemovesALeftoverNamedLock) {
    // The lock's name and the controller are both built from this record, so the slot and the
    // sharing fields have to be set before either. The unique bus keeps the name apart from locks
    // of other runs.
    board.Record().boardEntry->cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
    board.Record().InterruptSharing = 0;
    board.Record().ServiceLessRun = 1;
    SetSetting(VNSettings::FT_CONF, "Serialize.SpeedConfigControllerMacom.ReadWriteMutex", VN_FlexMutex::BoostNamed);
    const std::string name = ConstructSharedObjectName(board.Record()) + "_MacomControllerMutex";
    // A named lock outlives the objects that open it. This guard removes it even when a failed
    // ASSERT leaves the test early, and being declared before the mutexes it runs after they are
    // gone.
    struct Unlink {
        std::string name;
        ~Unlink() { VN_BoostNamedMutex::remove(name.c_str()); }
    } unlink{name};
    {
        VN_BoostNamedMutex leftover(name.c_str());
        // The block ends without an unlock on purpose, which leaves the name taken as a dead
        // holder would.
        ASSERT_EQ(VN_BoostNamedMutex::TryLockTaken, leftover.try_lock());
    }

    // Has to exist before the controller, because the leftover lock is removed while the
    // controller is being built.
    LogRecords log("SpeedConfigControllerMacom");
    auto controller = Make<SpeedConfigControllerMacomLowSpeed>(kChipBase);
    EXPECT_EQ(1, log.Count(name + " cleaned: yes", Poco::Message::PRIO_INFORMATION));
    {
        VN_BoostNamedMutex probe(name.c_str());
        // try_lock makes a lock that is still taken a test failure instead of a hang. The probe
        // must unlock again, or the SetValue below would wait for it.
        ASSERT_EQ(VN_BoostNamedMutex::TryLockTaken, probe.try_lock()) << "the leftover lock is still taken";
        probe.unlock();
    }
    controller->SetValue(1, 2, 3);
    EXPECT_EQ("c1:W2=03", chips->Trace());
}

TEST_F(SpeedConfigTest, ChannelsForwardWithTheirNumber) {
    auto controller = Make<SpeedConfigControllerMacomHighSpeed>(kChipBase);
    SpeedConfigChannel channel(3, controller);
    channel.Init();
    // 0x58 differs from the 0x28 that Init leaves, so the checks cannot pass on the starting
    // speed.
    channel.SetSpeed(0x58);
    unsigned int code = 0;
    // Asking the controller for channel 3 first shows that the channel passed its own number on;
    // the read through the channel then checks the way back.
    controller->GetSpeed(3, &code);
    EXPECT_EQ(0x58u, code);
    channel.GetSpeed(&code);
    EXPECT_EQ(0x58u, code);
    chips->ClearTrace();
    channel.SetValue(9, 0x10);
    EXPECT_EQ("c3:W9=10", chips->Trace());
}

TEST_F(SpeedConfigTest, BaseControllerDoesNothing) {
    SpeedConfigController controller(kChipBase, kBar, kSpiSpeed, board.Record(), Json::Value());
    controller.Init(0);
    controller.SetSpeed(0, 0x40);
    controller.SetValue(0, 1, 2);
    // Both start at 99 to tell the two getters apart: GetSpeed writes 0, while GetValue leaves its
    // output as it was.
    unsigned int code = 99, value = 99;
    controller.GetSpeed(0, &code);
    controller.GetValue(0, 1, &value);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(99u, value);
    EXPECT_EQ("", chips->Trace());
    unsigned int base = 0, bar = 0;
    controller.GetControllerAddress(base, bar);
    EXPECT_EQ(kChipBase, base);
    EXPECT_EQ(kBar, bar);
}

// ---- transceivers --------------------------------------------------------------

using Access = SimRegisterTrace::Access;

// Adds access to single channel registers. Each channel has a window of 0x1000 bytes, so register
// 0xB88 of channel 3 is at offset 0x3B88 of the model.
class TransceiverTest : public SpeedConfigTest {
protected:
    // Goes through the board like a controller's write and is recorded too, so a test that
    // compares the whole write list has to clear the model afterwards. Clearing keeps the register
    // values.
    void Preset(unsigned int channel, uint32_t reg, uint32_t value) {
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), kBar, kPhyBase + channel * 0x1000 + reg, &value, 4));
    }

    // The value written last to `reg` of `channel`, or -1.
    int64_t LastWrite(unsigned int channel, uint32_t reg) const {
        // The scan runs to the end, so a later write replaces an earlier one. The 64-bit type
        // keeps -1 distinct from any 32-bit register value, 0xFFFFFFFF included.
        int64_t value = -1;
        for (const Access& access : phy->Writes())
            if (access.offset == channel * 0x1000u + reg) value = access.value;
        return value;
    }
};

TEST_F(TransceiverTest, ReconfigurationRunsTheWholeSequence) {
    // The presets make kept and changed bits visible: registers in which bits are to be cleared
    // start full, and 0xA04, in which bits are to be set, starts at 0.
    Preset(1, 0xD00, 0x3F);
    Preset(1, 0x460, 0x5A);
    Preset(1, 0x400, 0xFF);
    Preset(1, 0x598, 0xFF);
    Preset(1, 0xA04, 0x00);
    phy->Clear();
    auto controller = Make<SpeedConfigControllerFPGATransceiverPhyII>(kPhyBase);

    controller->SetSpeed(1, 14);

    const uint64_t c = 0x1000;
    // 0xB88 and register 0 frame the sequence: 0xFF and 2 come first, 1 and 0 last. Between them
    // 0x3F becomes 0xBA (bits 3 to 5 kept, low three bits now 2, bit 7 set), the 0x5A from 0x460
    // is copied to 0x444, 0x400 loses bit 6, 0x598 loses bit 7, and 0xA04 gains bits 4 and 5.
    const std::vector<Access> expected = {
        {true, c + 0xB88, 0xFF}, {true, c + 0x000, 2},    {true, c + 0xD00, 0xBA},
        {true, c + 0x444, 0x5A}, {true, c + 0x400, 0xBF}, {true, c + 0x598, 0x7F},
        {true, c + 0xA04, 0x30}, {true, c + 0x000, 1},    {true, c + 0xB88, 0},
    };
    // The complete list is compared, so an extra, missing or reordered write fails the test.
    EXPECT_EQ(expected, phy->Writes());
    unsigned int code = 0;
    controller->GetSpeed(1, &code);
    EXPECT_EQ(14u, code);
}

struct ProfileCase {
    unsigned int code;
    uint32_t profileControl;  // written to 0xD00
    uint32_t tapSetting;      // written to 0x444
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << "code " << c.code; }

class TransceiverProfileTest : public TransceiverTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(TransceiverProfileTest, SpeedChoosesProfileAndTaps) {
    const ProfileCase& c = GetParam();
    // Sources for the tap values: code 14 expects the 0x5A from 0x460 unchanged, code 16 expects
    // its hex digits swapped (0xA5), and code 12 expects the 0x93 from 0x45C swapped (0x39).
    Preset(0, 0x45C, 0x93);
    Preset(0, 0x460, 0x5A);
    auto controller = Make<SpeedConfigControllerFPGATransceiverPhyII>(kPhyBase);
    controller->SetSpeed(0, c.code);
    EXPECT_EQ(c.profileControl, LastWrite(0, 0xD00));
    EXPECT_EQ(c.tapSetting, LastWrite(0, 0x444));
}

// 0xD00 holds 0x80 plus the profile number, so code 16 with profile 3 gives 0x83. Codes 10, 13 and
// 15 share profile 0 and one tap value.
INSTANTIATE_TEST_SUITE_P(Codes, TransceiverProfileTest,
                         ::testing::Values(ProfileCase{12, 0x81, 0x39}, ProfileCase{13, 0x80, 0xE3},
                                           ProfileCase{14, 0x82, 0x5A}, ProfileCase{15, 0x80, 0xE3},
                                           ProfileCase{16, 0x83, 0xA5}, ProfileCase{10, 0x80, 0xE3}));

TEST_F(TransceiverTest, ForcedProfileServesEverySpeed) {
    SetSetting(VNSettings::FT_CONF, "VNHWLib.SpeedConfig.reconfigProfileSelect", 2);
    auto controller = Make<SpeedConfigControllerFPGATransceiverPhyII>(kPhyBase);
    // By the speed alone these codes would take profiles 0, 1 and 3, so 0x82 for each proves that
    // the setting wins.
    for (unsigned int code : {10u, 12u, 16u}) {
        controller->SetSpeed(2, code);
        EXPECT_EQ(0x82, LastWrite(2, 0xD00)) << "code " << code;
    }
    // Ends the forcing, since the setting would otherwise give later tests profile 2 as well.
    SetSetting(VNSettings::FT_CONF, "VNHWLib.SpeedConfig.reconfigProfileSelect", 0xFFFFFFFF);
}

TEST_F(TransceiverTest, InitSetsAllFourChannelsTo10) {
    auto controller = Make<SpeedConfigControllerFPGATransceiverPhyII>(kPhyBase);
    unsigned int code = 0;
    // Read before Init: the stored speed is 10 from construction, so the loop below needs the
    // register writes to prove that Init did its work.
    controller->GetSpeed(2, &code);
    EXPECT_EQ(10u, code);

    // 7 is not one of the four channels, yet all four are reconfigured: the argument does not
    // choose the channel.
    controller->Init(7);
    for (unsigned int channel = 0; channel < 4; ++channel) {
        // 0 is the last step of a reconfiguration; -1 would mean that the channel was never
        // touched.
        EXPECT_EQ(0, LastWrite(channel, 0xB88)) << "channel " << channel;
        controller->GetSpeed(channel, &code);
        EXPECT_EQ(10u, code);
    }
}

TEST_F(TransceiverTest, ReconfigurationThatNeverEndsIsLoggedAndCompleted) {
    // Without a pause between polls the full number of attempts passes quickly. The last line sets
    // 1 again for later tests.
    SetSetting(VNSettings::FT_CONF, "VNHWLib.SpeedConfig.ReconfigPollTimeMs", 0);
    phy->SetStuck(true);
    auto controller = Make<SpeedConfigControllerFPGATransceiverPhyII>(kPhyBase);
    LogRecords log("SpeedConfigControllerFPGATransceiverPhy");

    controller->SetSpeed(3, 16);

    EXPECT_EQ(1, log.Count("Reconfig to speed 16 with profile 3 has failed", Poco::Message::PRIO_ERROR));
    // Counts the reads of channel 3's register 0xD04, which fixes the limit at 2000 polls before
    // the controller gives up.
    size_t polls = 0;
    for (const Access& access : phy->Accesses())
        if (!access.write && access.offset == 0x3000u + 0xD04) ++polls;
    EXPECT_EQ(2000u, polls);
    // Giving up does not cut the sequence short: the closing 0 is still written and the new speed
    // is stored, with the log record as the sign of failure.
    EXPECT_EQ(0, LastWrite(3, 0xB88));
    unsigned int code = 0;
    controller->GetSpeed(3, &code);
    EXPECT_EQ(16u, code);
    SetSetting(VNSettings::FT_CONF, "VNHWLib.SpeedConfig.ReconfigPollTimeMs", 1);
}

TEST_F(TransceiverTest, RawRegistersOfAChannel) {
    auto controller = Make<SpeedConfigControllerFPGATransceiverPhyII>(kPhyBase);
    // The register is a byte offset within the channel's window: 0x123 * 4 is 0x48C, which for
    // channel 2 lies at 0x248C.
    controller->SetValue(2, 0x123 * 4, 0xCAFE);
    unsigned int value = 0;
    controller->GetValue(2, 0x123 * 4, &value);
    EXPECT_EQ(0xCAFEu, value);
    EXPECT_EQ(0xCAFE, LastWrite(2, 0x123 * 4));
}

}  // namespace
}  // namespace SpeedConfigController_test
