// The power monitor calls and the monitor's own thread on the demo board.
// The thread runs with short periods and no waiting time-outs; a test waits
// for the board's power register to reach what it expects.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ControllerTestSupport.h"
#include "DemoBoardTestSupport.h"
#include "blocks/SimPoCXPBlock.h"
#include "VNHWBoardMonitorCalls.h"
#include "VNHWMonitorCalls_PoCXP.h"
#include "VNHWMonitorStateMachine_PoCXP.h"
#include "VNSettings.h"
#include "VNTestProcess.h"
#include "VNTestWait.h"

namespace PoCXPMonitor_test {
namespace {

constexpr uint32_t kAllChannels = 0xFF;

void SetI32(const char* name, int32_t value) {
    VNSettings::Set<int32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, nullptr);
}

class PoCXPMonitorTest : public DemoBoardTest {
protected:
    // The settings are global and are written before the board is opened, so a monitor started
    // later runs on them. The time-outs are 0, and a handler period of 20 lies just above the
    // sixteen ADC steps of a cycle, which keeps the waits short.
    void SetUp() override {
        DemoBoardTest::SetUp();
        SetI32("VNHWMonitorThread_PoCXP.LoopPeriod", 1);
        SetI32("VNHWMonitorThread_PoCXP.HandlerPeriod", 20);
        for (const char* name :
             {"VNHWMonitorThread_PoCXP.OffPowerTimeoutMs", "VNHWMonitorThread_PoCXP.WaitPowerTimeoutMs",
              "VNHWMonitorThread_PoCXP.WaitRcTimeoutMs"})
            SharedBoardTest::SetU32(name, 0);
    }

    // Callers wrap this in ASSERT_NO_FATAL_FAILURE because a failed ASSERT returns only from this
    // helper, and the test would go on without a block. The readings are the same on all eight
    // channels, so a monitor in automatic mode powers them all.
    void OpenWithCameras() {
        ASSERT_EQ(HW_OK, Open());
        block = SimPoCXPBlockOf(Sim());
        ASSERT_TRUE(block);
        for (uint32_t channel = 0; channel < SimPoCXPBlock::kChannels; ++channel) {
            block->SetVoltage(channel, 1000);
            block->SetCurrent(channel, 500);
        }
    }

    // Waits for the power register to read `expected`; the generous limit
    // only keeps a broken monitor from hanging the test.
    ::testing::AssertionResult PowerBecomes(uint32_t expected) {
        // The monitor switches the power from its own thread, so the register is polled. The
        // failure text reads it anew and may show a later value than the last poll did.
        if (VNTest::WaitUntil([&] { return block->EnableRegister() == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "power register " << block->EnableRegister();
    }

    // The text holds one character per channel, channel 0 first: A for automatic and 0 for off.
    std::string Configuration() {
        std::string text;
        EXPECT_EQ(HW_OK, VNHW_PoCXPGetConfiguration(handle, text));
        return text;
    }

    // Shared ownership keeps the block readable after the board is closed, which the last test
    // relies on.
    std::shared_ptr<SimPoCXPBlock> block;
};

// Every call with a handle it cannot use.
TEST_F(PoCXPMonitorTest, CallsRefuseHandlesWithoutAnOpenBoard) {
    struct HandleCase {
        VNHWHANDLE handle;
        VNHWSTATUS status;
    };
    const HandleCase handles[] = {{VNHWHANDLE(0x108), HW_NOT_FOUND},
                                  {VNHWHANDLE(0xFFFFFFFF), HW_NOT_FOUND},
                                  {VNHW_HandleOfSlot(6), HW_DEVICE_NOT_OPEN}};
    for (const HandleCase& c : handles) {
        SCOPED_TRACE(c.handle.value());
        double factor = 1.0;
        bool answer = true;
        std::string text = "kept";
        // The two factor calls differ from the others here: on failure they set their output to 0.
        // The factor is put back to 1 between them, so the second call has to clear it by itself.
        EXPECT_EQ(c.status, VNHW_GetPoCXPMonitorAdcVoltageFormulaFrom(c.handle, &factor));
        EXPECT_EQ(0.0, factor);
        factor = 1.0;
        EXPECT_EQ(c.status, VNHW_GetPoCXPMonitorAdcCurrentFormulaFrom(c.handle, &factor));
        EXPECT_EQ(0.0, factor);
        EXPECT_EQ(c.status, VNHW_CanPoCXPMonitor(c.handle, &answer));
        EXPECT_EQ(c.status, VNHW_IsPoCXPMonitored(c.handle, &answer));
        EXPECT_TRUE(answer) << "outputs are written only on success";
        EXPECT_EQ(c.status, VNHW_StartPoCXPMonitor(c.handle));
        EXPECT_EQ(c.status, VNHW_StopPoCXPMonitor(c.handle));
        EXPECT_EQ(c.status, VNHW_PoCXPGetConfiguration(c.handle, text));
        EXPECT_EQ("kept", text);
        EXPECT_EQ(c.status, VNHW_PoCXPSetConfiguration(c.handle, "0"));
        EXPECT_EQ(c.status, StartMonitor(c.handle));
        EXPECT_EQ(c.status, StopMonitor(c.handle));
    }
}

TEST_F(PoCXPMonitorTest, HandleZeroMeansEveryOpenBoardWhereTheCallAllowsIt) {
    const VNHWHANDLE all(0);
    bool answer = true;
    EXPECT_EQ(HW_OK, VNHW_CanPoCXPMonitor(all, &answer));
    EXPECT_FALSE(answer) << "no board is open";
    answer = true;
    EXPECT_EQ(HW_OK, VNHW_IsPoCXPMonitored(all, &answer));
    EXPECT_FALSE(answer);
    EXPECT_EQ(HW_OK, VNHW_StartPoCXPMonitor(all));
    EXPECT_EQ(HW_OK, VNHW_StopPoCXPMonitor(all));
    double factor = 1.0;
    // A factor or a configuration belongs to a single board, so these calls do not accept 0 as
    // meaning all boards, and neither does StopMonitor.
    EXPECT_EQ(HW_NOT_FOUND, VNHW_GetPoCXPMonitorAdcVoltageFormulaFrom(all, &factor));
    std::string text;
    EXPECT_EQ(HW_NOT_FOUND, VNHW_PoCXPGetConfiguration(all, text));
    EXPECT_EQ(HW_NOT_FOUND, StopMonitor(all));

    ASSERT_NO_FATAL_FAILURE(OpenWithCameras());
    EXPECT_EQ(HW_OK, VNHW_CanPoCXPMonitor(all, &answer));
    EXPECT_TRUE(answer);
    EXPECT_EQ(HW_OK, VNHW_StartPoCXPMonitor(all));
    EXPECT_EQ(HW_OK, VNHW_IsPoCXPMonitored(all, &answer));
    EXPECT_TRUE(answer);
    EXPECT_EQ(HW_OK, VNHW_StartPoCXPMonitor(all)) << "the second start's refusal is not passed on";
    EXPECT_EQ(HW_OK, VNHW_StopPoCXPMonitor(all));
    // The question goes to the board's own handle, which shows that the stop with handle 0 reached
    // this board.
    EXPECT_EQ(HW_OK, VNHW_IsPoCXPMonitored(handle, &answer));
    EXPECT_FALSE(answer);
}

TEST_F(PoCXPMonitorTest, NullOutputsAndTextAreRefused) {
    ASSERT_NO_FATAL_FAILURE(OpenWithCameras());
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_GetPoCXPMonitorAdcVoltageFormulaFrom(handle, nullptr));
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_GetPoCXPMonitorAdcCurrentFormulaFrom(handle, nullptr));
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_CanPoCXPMonitor(handle, nullptr));
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_IsPoCXPMonitored(VNHWHANDLE(0), nullptr));
    // The monitor has to run first. Without one the configuration call answers
    // HW_POCXP_MONITOR_CANNOT_STOP, and the null text would go untested.
    ASSERT_EQ(HW_OK, VNHW_StartPoCXPMonitor(handle));
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_PoCXPSetConfiguration(handle, nullptr));
    EXPECT_EQ("AAAAAAAA", Configuration());
}

TEST_F(PoCXPMonitorTest, OpenBoardWithoutMonitorGivesFactorsAndRefusesStopAndConfiguration) {
    ASSERT_NO_FATAL_FAILURE(OpenWithCameras());
    double factor = 0.0;
    EXPECT_EQ(HW_OK, VNHW_GetPoCXPMonitorAdcVoltageFormulaFrom(handle, &factor));
    EXPECT_DOUBLE_EQ(0.0006103515, factor);
    EXPECT_EQ(HW_OK, VNHW_GetPoCXPMonitorAdcCurrentFormulaFrom(handle, &factor));
    EXPECT_DOUBLE_EQ(0.152, factor);
    bool answer = false;
    EXPECT_EQ(HW_OK, VNHW_CanPoCXPMonitor(handle, &answer));
    EXPECT_TRUE(answer);
    EXPECT_EQ(HW_OK, VNHW_IsPoCXPMonitored(handle, &answer));
    EXPECT_FALSE(answer);
    std::string text;
    // For a single named board a monitor that is not running is an error, whereas the same stop
    // with handle 0 and no board open returns HW_OK.
    EXPECT_EQ(HW_POCXP_MONITOR_CANNOT_STOP, VNHW_StopPoCXPMonitor(handle));
    EXPECT_EQ(HW_POCXP_MONITOR_CANNOT_STOP, VNHW_PoCXPGetConfiguration(handle, text));
    EXPECT_EQ(HW_POCXP_MONITOR_CANNOT_STOP, VNHW_PoCXPSetConfiguration(handle, "0"));
}

// A board that cannot monitor is reported once per process and handle.
TEST_F(PoCXPMonitorTest, BoardThatCannotMonitorRefusesStartReportedOnceAndStops) {
    // A test that ran earlier in the same process with the same handle could already have used up
    // the single report.
    VN_TEST_OWN_PROCESS();
    ASSERT_NO_FATAL_FAILURE(OpenWithCameras());
    // This has to follow the open, after which the record holds the board's real channel count.
    Record().pocxpChannelCount = 0;  // no power-monitoring channels
    ControllerTest::LogRecords log("VNHWMonitorCalls_PoCXP");
    bool answer = true;
    EXPECT_EQ(HW_OK, VNHW_CanPoCXPMonitor(handle, &answer));
    EXPECT_FALSE(answer);
    EXPECT_EQ(HW_POCXP_MONITOR_CANNOT_START, VNHW_StartPoCXPMonitor(handle));
    EXPECT_EQ(HW_POCXP_MONITOR_CANNOT_START, VNHW_StartPoCXPMonitor(handle));
    EXPECT_EQ(1, log.Count("doesn't implement PoCXP monitoring capability", Poco::Message::PRIO_ERROR));
    // Stopping a board that cannot monitor succeeds, while a capable board with no monitor running
    // refuses the stop.
    EXPECT_EQ(HW_OK, VNHW_StopPoCXPMonitor(handle));
}

TEST_F(PoCXPMonitorTest, MonitorPowersCamerasFollowsItsConfigurationAndPowersOffWhenStopped) {
    ASSERT_NO_FATAL_FAILURE(OpenWithCameras());
    ASSERT_EQ(HW_OK, VNHW_StartPoCXPMonitor(handle));
    EXPECT_EQ(HW_POCXP_MONITOR_CANNOT_START, VNHW_StartPoCXPMonitor(handle));
    ASSERT_TRUE(PowerBecomes(kAllChannels));
    EXPECT_EQ("AAAAAAAA", Configuration());

    // A dash leaves its channel alone, and channels beyond the end of the text keep their setting,
    // so "-0" changes channel 1 only. The expected power is 0xFF without bit 1, which is 0xFD.
    ASSERT_EQ(HW_OK, VNHW_PoCXPSetConfiguration(handle, "-0"));
    EXPECT_EQ("A0AAAAAA", Configuration());
    ASSERT_TRUE(PowerBecomes(kAllChannels & ~(1u << 1))) << "only channel 1 goes off";

    // These are eleven characters for eight channels: the last three, with the 0 among them, are
    // dropped without an error.
    ASSERT_EQ(HW_OK, VNHW_PoCXPSetConfiguration(handle, "AAAAAAAAAA0"));
    EXPECT_EQ("AAAAAAAA", Configuration()) << "one character per channel record";
    ASSERT_TRUE(PowerBecomes(kAllChannels)) << "channel 1 detects its camera again";

    EXPECT_EQ(HW_OK, VNHW_StopPoCXPMonitor(handle));
    // The register is read once and not polled: the power has to be off by the time the stop
    // returns.
    EXPECT_EQ(0u, block->EnableRegister()) << "every channel off once stopped";
    bool monitored = true;
    EXPECT_EQ(HW_OK, VNHW_IsPoCXPMonitored(handle, &monitored));
    EXPECT_FALSE(monitored);
}

// Two changes posted before the thread takes either: both are applied.
TEST_F(PoCXPMonitorTest, ChangesPostedBeforeTheThreadTakesThemAreAllApplied) {
    ASSERT_NO_FATAL_FAILURE(OpenWithCameras());
    // The state machine is built by hand, so its thread is not running yet. ReadInput starts it,
    // and until then both changes are still waiting.
    VNHWMonitorStateMachine_PoCXP monitor(Record());
    // The two texts merge channel by channel: "0-" turns channel 0 off, then "-0" turns channel 1
    // off and leaves channel 0 as posted. Keeping only the newer text would give "A0AAAAAA".
    monitor.SetConfiguration("0-");
    monitor.SetConfiguration("-0");
    EXPECT_EQ("00AAAAAA", monitor.GetConfiguration());
    monitor.ReadInput(VNHWMonitorClock::now());
    EXPECT_TRUE(monitor.HasFinished()) << "the machine's only state starts the thread";
    EXPECT_TRUE(PowerBecomes(kAllChannels & ~0x3u)) << "channels 0 and 1 stay off";
}

TEST_F(PoCXPMonitorTest, BoardMonitorStopLeavesThePowerMonitorAndCloseEndsIt) {
    ASSERT_NO_FATAL_FAILURE(OpenWithCameras());
    ASSERT_EQ(HW_OK, VNHW_StartPoCXPMonitor(handle));
    ASSERT_TRUE(PowerBecomes(kAllChannels));
    // The board monitor is started and stopped separately from the power monitor, so this pair
    // must leave the latter running.
    EXPECT_EQ(HW_OK, StartMonitor(handle));
    EXPECT_EQ(HW_OK, StopMonitor(handle));
    bool monitored = false;
    EXPECT_EQ(HW_OK, VNHW_IsPoCXPMonitored(handle, &monitored));
    EXPECT_TRUE(monitored);

    // The power monitor is still running at this point, so the close itself has to stop it and
    // return only after the channels are off.
    EXPECT_EQ(HW_OK, VNHW_Close(handle));
    EXPECT_EQ(0u, block->EnableRegister()) << "the close stopped the monitor, which powered every channel off";
}

}  // namespace
}  // namespace PoCXPMonitor_test
