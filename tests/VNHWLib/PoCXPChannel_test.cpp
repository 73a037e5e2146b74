// The power-over-CoaXPress channel handling, stepped by hand on the demo
// board: the board's power block answers the enable and status registers,
// and its ADCs the readings a test sets.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ControllerTestSupport.h"
#include "DemoBoardTestSupport.h"
#include "blocks/SimPoCXPBlock.h"
#include "VNHWMonitorStateMachine_PoCXP.h"
#include "pocxp.h"

namespace PoCXPChannel_test {
namespace {

constexpr uint32_t kChannels = 8;
constexpr uint16_t kCameraVoltage = 1000;  // inside the detection thresholds
constexpr uint16_t kCameraCurrent = 500;   // between under- and overcurrent

class PoCXPChannelTest : public DemoBoardTest {
protected:
    // The board has to be open before its power block is fetched, and pocxp_init runs on the
    // settings just read into the record. A test that needs other parameters changes them after
    // this, since reading the settings again would overwrite them.
    void SetUp() override {
        DemoBoardTest::SetUp();
        ASSERT_EQ(HW_OK, Open());
        block = SimPoCXPBlockOf(Sim());
        ASSERT_TRUE(block);
        ASSERT_EQ(kChannels, Record().pocxpChannelCount);
        ReadPoCXPMonitorSettings(Record());
        pocxp_init(handle);
    }

    // One monitor cycle: the ADC read steps, then the channel handlers.
    void Cycle() {
        // With eight channels this makes seventeen calls: sixteen take one ADC reading each, and
        // the last runs the channel handlers and sets the ADC index back to 0. The count fits only
        // when the index starts at 0.
        for (uint32_t step = 0; step <= 2 * kChannels; ++step) pocxp_handler(handle, 0);
    }

    // Cycles until the channel is in `state`; false after `limit` cycles.
    bool CycleUntil(uint32_t channel, uint32_t state, int limit = 50) {
        // The state is looked at before each cycle, so a channel already in the wanted state uses
        // up no cycle, and a state that lasts a single cycle is not stepped over.
        for (int i = 0; i < limit && Channel(channel).state != state; ++i) Cycle();
        return Channel(channel).state == state;
    }

    void AttachCamera(uint32_t channel) {
        block->SetVoltage(channel, kCameraVoltage);
        block->SetCurrent(channel, kCameraCurrent);
    }

    POCXP_STRUCT& Channel(uint32_t channel) { return Record().pocxpChannels[channel]; }
    VNHW_POCXP_PARAMETERS& Parameters() { return Record().pocxpParameters; }
    // Readings are interleaved, two per channel: the voltage of a channel is at twice its number
    // and its current right after. Channel 2 therefore uses indices 4 and 5.
    uint16_t* Readouts() { return pocxp_readouts(handle); }

    std::shared_ptr<SimPoCXPBlock> block;
};

TEST_F(PoCXPChannelTest, DetectedCameraIsPoweredAtTheThirdRunAndOnAtTheNinthAfterThat) {
    Parameters().offPowerTimeoutMs = 0;  // no rest after the start
    AttachCamera(2);

    Cycle();
    ASSERT_EQ(VN_POCXP_STATE_IDLE, Channel(2).state);
    Cycle();
    ASSERT_EQ(VN_POCXP_STATE_WAIT_RC, Channel(2).state) << "detected on the idle line";
    EXPECT_EQ(kCameraVoltage, Readouts()[4]);

    for (uint32_t run = 1; run <= 2; ++run) {
        Cycle();
        EXPECT_EQ(VN_POCXP_STATE_WAIT_RC, Channel(2).state) << run;
        // The timer gains 100 a run, so it reads 100 and 200 while the line settles. The third run
        // takes it past the limit; the rows of ThresholdEdges show that 200 still waits and 300
        // does not.
        EXPECT_EQ(100 * run, Channel(2).timer);
    }
    EXPECT_EQ(0u, block->EnableRegister());
    Cycle();
    EXPECT_EQ(VN_POCXP_STATE_WAIT_POWER, Channel(2).state);
    EXPECT_EQ(1u << 2, block->EnableRegister()) << "powered at the third run";

    for (uint32_t run = 1; run <= 8; ++run) {
        Cycle();
        EXPECT_EQ(VN_POCXP_STATE_WAIT_POWER, Channel(2).state) << run;
    }
    Cycle();
    EXPECT_EQ(VN_POCXP_STATE_ON, Channel(2).state) << "on at the ninth run";

    // Ten runs are more than the four low readings in a row that turn a channel off, so a missing
    // current would show up here.
    for (int run = 0; run < 10; ++run) Cycle();
    EXPECT_EQ(VN_POCXP_STATE_ON, Channel(2).state) << "the camera draws its current";
    EXPECT_EQ(kCameraCurrent, Readouts()[5]);
    EXPECT_EQ(1u << 2, block->EnableRegister());
    for (uint32_t other : {0u, 1u, 3u, 7u}) EXPECT_EQ(VN_POCXP_STATE_IDLE, Channel(other).state) << other;
}

TEST_F(PoCXPChannelTest, FaultLineCutsThePowerAtOnce) {
    Parameters().offPowerTimeoutMs = 0;
    for (uint32_t state : {VN_POCXP_STATE_WAIT_POWER, VN_POCXP_STATE_ON}) {
        SCOPED_TRACE(state);
        // The first round leaves the fault line set. It has to be cleared before the channels
        // start afresh, or the second round could not reach its state.
        block->SetFault(5, false);
        pocxp_init(handle);
        AttachCamera(5);
        ASSERT_TRUE(CycleUntil(5, state));
        ASSERT_EQ(1u << 5, block->EnableRegister());

        block->SetFault(5, true);
        // One cycle is enough, because a fault is not counted over several runs as a missing
        // current is.
        Cycle();
        EXPECT_EQ(VN_POCXP_STATE_OFF, Channel(5).state);
        EXPECT_EQ(0u, block->EnableRegister());
    }
}

// One step of channel 0 from a given state with given readings; the
// counts confirm at once.
struct ThresholdCase {
    const char* name;
    uint32_t state;
    uint32_t mode;
    uint32_t timer;
    uint16_t voltage;
    uint16_t current;
    int32_t overcurrentThreshold;
    uint32_t expectedState;
    // The count outlives the switch to OFF: the row with a current of 7964 ends in OFF with a
    // count of 1.
    uint16_t expectedOvercurrentCount;
    bool poweredAfter;
};

constexpr uint32_t kAuto = VN_POCXP_MODE_AUTOMATIC;
// The detection limits 50 and 3360 are exclusive for an idle channel but inclusive once the line
// has settled: a voltage of 50 leaves an idle channel idle, yet powers up one in WAIT_RC whose
// timer is at 300. For the current, 99 is enough and 98 is not, while 7964 against a threshold of
// 7964 is already too much.
const ThresholdCase kThresholdCases[] = {
    {"current at UndercurrentThreshold is no undercurrent", VN_POCXP_STATE_ON, kAuto, 0, 0, 99, 7964, VN_POCXP_STATE_ON,
     0, true},
    {"current below UndercurrentThreshold", VN_POCXP_STATE_ON, kAuto, 0, 0, 98, 7964, VN_POCXP_STATE_OFF, 0, false},
    {"current at OvercurrentThreshold is overcurrent", VN_POCXP_STATE_ON, kAuto, 0, 0, 7964, 7964, VN_POCXP_STATE_OFF,
     1, false},
    {"current below OvercurrentThreshold", VN_POCXP_STATE_ON, kAuto, 0, 0, 7963, 7964, VN_POCXP_STATE_ON, 0, true},
    {"OvercurrentThreshold 0 disables the check", VN_POCXP_STATE_ON, kAuto, 0, 0, 0xFFFF, 0, VN_POCXP_STATE_ON, 0,
     true},
    {"voltage at DetectThresholdLow is not detected", VN_POCXP_STATE_IDLE, kAuto, 0, 50, 0, 7964, VN_POCXP_STATE_IDLE,
     0, false},
    {"voltage above DetectThresholdLow is detected", VN_POCXP_STATE_IDLE, kAuto, 0, 51, 0, 7964, VN_POCXP_STATE_WAIT_RC,
     0, false},
    {"voltage at DetectThresholdHigh is not detected", VN_POCXP_STATE_IDLE, kAuto, 0, 3360, 0, 7964,
     VN_POCXP_STATE_IDLE, 0, false},
    {"mode off detects nothing", VN_POCXP_STATE_IDLE, VN_POCXP_MODE_OFF, 0, 1000, 0, 7964, VN_POCXP_STATE_IDLE, 0,
     false},
    {"settled voltage at DetectThresholdLow powers up", VN_POCXP_STATE_WAIT_RC, kAuto, 300, 50, 0, 7964,
     VN_POCXP_STATE_WAIT_POWER, 0, true},
    {"settled voltage at DetectThresholdHigh powers up", VN_POCXP_STATE_WAIT_RC, kAuto, 300, 3360, 0, 7964,
     VN_POCXP_STATE_WAIT_POWER, 0, true},
    {"settled voltage below DetectThresholdLow", VN_POCXP_STATE_WAIT_RC, kAuto, 300, 49, 0, 7964, VN_POCXP_STATE_IDLE,
     0, false},
    {"settling until the timer exceeds WaitRcTimeoutMs", VN_POCXP_STATE_WAIT_RC, kAuto, 200, 1000, 0, 7964,
     VN_POCXP_STATE_WAIT_RC, 0, false},
};

TEST_F(PoCXPChannelTest, ThresholdEdges) {
    // With both limits at 1 a single reading confirms the condition, so one handler call per row
    // shows the result.
    Parameters().maxUndercurrentCount = 1;
    Parameters().maxOvercurrentCount = 1;
    for (const ThresholdCase& c : kThresholdCases) {
        SCOPED_TRACE(c.name);
        Parameters().overcurrentThreshold = c.overcurrentThreshold;
        const bool powered = c.state == VN_POCXP_STATE_ON;
        // The enable register keeps its value from the row before, so the real power is first
        // brought in line with the starting state.
        vn_pocxp_platform_set_power(handle, 0, powered);
        POCXP_STRUCT& channel = Channel(0);
        // A fresh record drops counters left by the row before, such as an overcurrent count of 1,
        // which would spoil the exact comparison below.
        channel = POCXP_STRUCT();
        channel.state = c.state;
        channel.mode = c.mode;
        channel.timer = c.timer;
        channel.powerGood = powered ? 1 : 0;
        // The handler is called directly, without the ADC steps that would replace these values
        // with the board's own readings.
        Readouts()[0] = c.voltage;
        Readouts()[1] = c.current;

        pocxp_handle_channel(handle, 0);

        EXPECT_EQ(c.expectedState, channel.state);
        EXPECT_EQ(c.expectedOvercurrentCount, channel.overcurrentCount);
        EXPECT_EQ(c.poweredAfter, (block->EnableRegister() & 1u) != 0);
    }
}

TEST_F(PoCXPChannelTest, MissingCurrentIsConfirmedByConsecutiveRuns) {
    POCXP_STRUCT& channel = Channel(0);
    channel.state = VN_POCXP_STATE_ON;
    vn_pocxp_platform_set_power(handle, 0, true);
    // A good reading between low ones starts the count again.
    const std::vector<uint16_t> currents = {0, 0, 0, 500, 0, 0, 0};
    // The count goes 1, 2, 3, back to 0 at the reading of 500, then 1, 2, 3 again. A count that
    // simply went on would reach four at the fifth reading and turn the channel off inside the
    // loop.
    for (uint16_t current : currents) {
        Readouts()[1] = current;
        pocxp_handle_channel(handle, 0);
        ASSERT_EQ(VN_POCXP_STATE_ON, channel.state);
    }
    EXPECT_EQ(3u, channel.undercurrentCount);
    Readouts()[1] = 0;
    pocxp_handle_channel(handle, 0);
    EXPECT_EQ(VN_POCXP_STATE_OFF, channel.state) << "the fourth run in a row";
    EXPECT_EQ(0u, block->EnableRegister());
}

TEST_F(PoCXPChannelTest, SuppressedPowerSwitchingAdvancesStatesWithoutRegisterWrites) {
    Record().autoPoCXPSuppressed = true;
    Parameters().offPowerTimeoutMs = 0;
    // SetUp has already run pocxp_init without suppression, so the writes are compared with this
    // starting value and not with 0. Taking it before the next pocxp_init puts that call, and the
    // cleanup at the end, under the check too.
    const uint64_t writes = block->EnableWrites();
    pocxp_init(handle);
    AttachCamera(3);

    {
        // Channel handling and the board access below it log through their
        // own loggers, so "LogLevel.vn_pocxp" and "LogLevel.vn_pocxp_platform"
        // govern them apart.
        ControllerTest::LogRecords channels("vn_pocxp");
        ControllerTest::LogRecords platform("vn_pocxp_platform");
        ASSERT_TRUE(CycleUntil(3, VN_POCXP_STATE_WAIT_POWER));
        EXPECT_EQ(1, channels.Count("Powering up CH 3", Poco::Message::PRIO_INFORMATION));
        EXPECT_EQ(1, platform.Count("NOT going to fire", Poco::Message::PRIO_WARNING));
        EXPECT_EQ(0, channels.Count("NOT going to fire", Poco::Message::PRIO_WARNING));
    }
    // The channel reaches ON although no power was switched, so a missing current does not hold up
    // WAIT_POWER. In ON the current still reads 0, and the repeated low readings take it to OFF.
    ASSERT_TRUE(CycleUntil(3, VN_POCXP_STATE_ON));
    ASSERT_TRUE(CycleUntil(3, VN_POCXP_STATE_OFF)) << "an unpowered camera draws no current";
    pocxp_cleanup(handle);
    EXPECT_EQ(writes, block->EnableWrites());
    EXPECT_EQ(0u, block->EnableRegister());
}

TEST_F(PoCXPChannelTest, EnableSwitchesByModeAndLeavesTheState) {
    const uint32_t before = Channel(1).state;
    // The call acts on the power at once, without a handler run: forcing on sets bit 1, and going
    // back to automatic clears it again.
    pocxp_enable(handle, 1, VN_POCXP_MODE_FORCED_ON);
    EXPECT_EQ(1u << 1, block->EnableRegister());
    EXPECT_EQ(before, Channel(1).state);
    pocxp_enable(handle, 1, VN_POCXP_MODE_AUTOMATIC);
    EXPECT_EQ(0u, block->EnableRegister());
    EXPECT_EQ(uint32_t{VN_POCXP_MODE_AUTOMATIC}, Channel(1).mode);

    // Channels beyond the eight records change nothing.
    pocxp_enable(handle, kChannels, VN_POCXP_MODE_FORCED_ON);
    // Index 8 is the first one past the records. With two ADC inputs per channel the first ADC
    // index out of range is 16, which reads 0xFFFF just as a chip that does not answer.
    pocxp_handle_channel(handle, kChannels);
    EXPECT_EQ(0u, block->EnableRegister());
    EXPECT_EQ(0xFFFF, vn_pocxp_platform_get_adc_channel(handle, 2 * kChannels));
}

TEST_F(PoCXPChannelTest, ForcedModeKeepsAnIdleChannelPowered) {
    POCXP_STRUCT& channel = Channel(6);
    channel.state = VN_POCXP_STATE_IDLE;
    channel.mode = VN_POCXP_MODE_FORCED_ON;
    // The power is switched off by hand first, so the bit seen afterwards can only come from the
    // handler acting on the forced mode.
    vn_pocxp_platform_set_power(handle, 6, false);
    pocxp_handle_channel(handle, 6);
    EXPECT_EQ(1u << 6, block->EnableRegister());
    EXPECT_EQ(VN_POCXP_STATE_IDLE, channel.state);
}

TEST_F(PoCXPChannelTest, AdcReadsAreBigEndianAndAMissingChipReadsAllOnes) {
    block->SetVoltage(5, 0x1234);
    block->SetCurrent(5, 0x0456);
    // Index 10 is the voltage input of channel 5 and 11 its current. A swapped byte order would
    // give 0x3412 here.
    EXPECT_EQ(0x1234, vn_pocxp_platform_get_adc_channel(handle, 10));
    EXPECT_EQ(0, vn_pocxp_platform_get_adc_channel(handle, 11)) << "unpowered";
    vn_pocxp_platform_set_power(handle, 5, true);
    EXPECT_EQ(0x0456, vn_pocxp_platform_get_adc_channel(handle, 11));

    Record().pocxpChannelSlaves[5] = 0x20;  // no chip there
    EXPECT_EQ(0xFFFF, vn_pocxp_platform_get_adc_channel(handle, 10));
}

TEST_F(PoCXPChannelTest, LoopSleepsTheRestOfTheHandlerPeriodAfterTheReads) {
    struct Case {
        int32_t handlerPeriod;
        int32_t afterReads;
    };
    for (const Case& c : {Case{100, 84}, Case{16, 0}, Case{10, -6}}) {
        SCOPED_TRACE(c.handlerPeriod);
        Parameters().handlerPeriodMs = c.handlerPeriod;
        // Sixteen calls finish the reads without reaching the handlers. What is left is the
        // handler period less 16: 100 gives 84, 16 gives 0, and 10 gives -6, which the record
        // keeps as a negative number.
        for (uint32_t step = 0; step < 2 * kChannels; ++step) pocxp_handler(handle, 0);
        EXPECT_EQ(c.afterReads, Parameters().loopPeriodMs);
        // The seventeenth call restores the read period and index 0, so the next case starts on a
        // whole cycle.
        pocxp_handler(handle, 0);
        EXPECT_EQ(Parameters().initialPeriodMs, Parameters().loopPeriodMs);
        EXPECT_EQ(0u, Record().pocxpAdcIndex);
    }
}

TEST(PoCXPFilter, SmoothsWithTheWeightInUnitsOf1024) {
    uint32_t state = 0;
    EXPECT_EQ(700u, pocxp_filter(700, &state, 0)) << "weight 0 takes the sample";
    // This depends on the call before it: the state still holds 700, and a weight of 1024 leaves
    // the new sample no share.
    EXPECT_EQ(700u, pocxp_filter(100, &state, 1024)) << "weight 1024 keeps the state";
    state = 0;
    // Sample and state share the weight equally: (100 * 512 + 0 * 512) / 1024 = 50.
    EXPECT_EQ(50u, pocxp_filter(100, &state, 512)) << "half way from 0 towards 100";
}

}  // namespace
}  // namespace PoCXPChannel_test
