// A process that exits without undoing what it opened: a stream not deleted,
// a camera open on a grabber not closed, an acquisition still running, also
// with frames arriving through the stream callback while the grabber's
// monitor steps. Each state runs in a child process, which must end cleanly
// with status 0 (under AddressSanitizer, a fault in the exit's teardown ends
// it otherwise).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "AcquisitionSupport.h"
#include "ChildTest.h"

namespace ProcessExit_test {
namespace {

using namespace AcquisitionTest;

// The children: the demo grabber's camera 0 open (DemoCamera), delivering
// from DMA channel 0, left as each test says when the process exits.
class ProcessExit : public DemoCamera {
protected:
    // An acquisition of the camera into a new stream of four buffers.
    static void StartAcquisition(STREAM_HANDLE* stream) {
        DeliverFrames();
        ASSERT_EQ(VNFG_StreamCreate(kCamera, stream, 0), FGSTATUS_OK);
        Allocate(*stream, 4);
        ASSERT_EQ(VNFG_BufferQueueAll(*stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
        ASSERT_EQ(VNFG_CameraStart(kCamera, *stream, 0), FGSTATUS_OK);
    }
};

TEST_F(ProcessExit, DISABLED_WithACameraOpen) {
    DeliverFrames();
    std::exit(0);
}

TEST_F(ProcessExit, DISABLED_WithAStreamNotDeleted) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 2);
    std::exit(0);
}

TEST_F(ProcessExit, DISABLED_DuringAnAcquisition) {
    STREAM_HANDLE stream = 0;
    ASSERT_NO_FATAL_FAILURE(StartAcquisition(&stream));
    std::exit(0);
}

// The simulated CoaXPress grabber opened as the grabber library's own
// acquisition program opens it, its camera on link 0 streaming into the
// stream callback, and its monitor stepping without a pause, invalidating the
// polled parameters at each step (their refresh logs a failed read once,
// through records made after the open); the process exits meanwhile.
TEST(ProcessExitCoaXPress, DISABLED_WhileTheMonitorStepsAndFramesArrive) {
    const auto setConf = [](const char* key, uint32_t value) {
        SetSetting<uint32_t>(VNSettings::FT_CONF, key, value);
    };
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    setConf("DemoDevicePID", 0x400);
    setConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 2000);
    setConf("MonitorSystemState.(Default)", 1);
    setConf("MonitorSystemState.InvalidateParameters", 1);
    setConf("Discovery.PostSpeedResyncTime", 0);
    setConf("Discovery.SpeedSyncRetryTimeout", 1);
    setConf("CAMERA_DISCOVERY_MAX_TIMEOUT", 0);
    setConf("VNFGLib.PostCameraResetTimeout-Overwrite", 0);
    setConf("VNHWMonitorThread.LoopPeriod", 1);
    setConf("VNFGLib.CXP.CameraDiscoveryTimeoutDefault", 0);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 0);
    for (const char* wait : {"PostResetWait", "LinkResynchronizeWait", "MagicNumberReadRetryWait"})
        SetSetting<uint32_t>(VNSettings::FT_ALPHA, (std::string("VNHWLib.CXPLinks.ConnectionsMonitor.") + wait).c_str(), 0);
    SetSetting<uint32_t>(VNSettings::FT_ALPHA, "VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20);
    CAMHANDLE cameras[16] = {};
    int count = 16;
    ASSERT_NO_FATAL_FAILURE(OpenGrabberAndScan(cameras, &count));
    ASSERT_GE(count, 1);
    ASSERT_EQ(VNFG_CameraOpen2(cameras[0], kDemoXml.c_str()), FGSTATUS_OK);
    // The monitor sets its period when it starts; then it runs without one.
    constexpr int64_t kStartPeriodMs = 500;
    ASSERT_TRUE(VNTest::WaitUntil(
        [] { return VNFG_GetGrabberValueInt(kGrabber, "MonitorSystemStatePeriod") == kStartPeriodMs; }));
    ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, "MonitorSystemStatePeriod", 0), FGSTATUS_OK);
    STREAM_HANDLE stream = 0;
    size_t payload = 0;
    ASSERT_EQ(VNFG_StreamCreate(cameras[0], &stream, 0), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
    for (int i = 0; i < 4; ++i) {
        STREAM_BUFFER_HANDLE buffer = 0;
        ASSERT_EQ(VNFG_BufferAllocAndAnnounce(stream, payload, nullptr, &buffer), FGSTATUS_OK);
    }
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    static Recorder& recorder = *new Recorder;  // used by the stream's thread until the process ends
    ASSERT_EQ(VNFG_StreamBufferCallbackRegister(stream, &Recorder::Stream, &recorder), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(cameras[0], stream, 0), FGSTATUS_OK);
    ASSERT_TRUE(recorder.Wait([](const Recorder& r) { return r.calls.size() >= 5; }));
    std::exit(0);
}

// A thread of the program inside grabber-library calls when the main thread
// exits: feature reads and writes of the camera and the grabber, stream
// information and buffers handed back, as a program's own acquisition thread
// calls them, with frames arriving. The exit comes `VN_EXIT_AFTER_CALLS`
// rounds of calls after the thread starts.
TEST_F(ProcessExit, DISABLED_WhileAThreadCallsTheLibrary) {
    STREAM_HANDLE stream = 0;
    ASSERT_NO_FATAL_FAILURE(StartAcquisition(&stream));
    static std::atomic<int> rounds{0};
    std::thread([stream] {
        for (;;) {
            VNFG_GetCameraValueInt(kCamera, "Width");
            VNFG_SetCameraValueString(kCamera, "DeviceUserID", "exit");
            VNFG_GetGrabberValueInt(kGrabber, "MonitorSystemStatePeriod");
            size_t payload = 0;
            VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr);
            VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_OUTPUT, VN_ACQ_QUEUE_INPUT);
            uint32_t link = 0;
            VNFG_GetPortStatus(kGrabber, 0, &link);
            rounds.fetch_add(1);
        }
    }).detach();
    const char* after = std::getenv("VN_EXIT_AFTER_CALLS");
    const int wanted = after ? std::atoi(after) : 1;
    while (rounds.load() < wanted) std::this_thread::yield();
    std::exit(0);
}

TEST(ProcessExitStates, EachEndsTheProcessCleanly) {
    for (const char* state : {"WithACameraOpen", "WithAStreamNotDeleted", "DuringAnAcquisition"}) {
        EXPECT_EQ(FGLibTest::RunDisabledTestInChild(std::string("ProcessExit.DISABLED_") + state), 0)
            << state << ": the child's output is above";
    }
}

// The exit meets the monitor at a moment of its step that differs from run to
// run (a step in the few milliseconds in which the exit has destroyed what
// the step uses and not yet ended the monitor): several runs.
TEST(ProcessExitStates, AnExitWhileTheMonitorStepsAndFramesArriveEndsTheProcessCleanly) {
    constexpr int kRuns = 6;
    constexpr std::chrono::seconds kChildLimit{60};
    // The children save the CoaXPress grabber's settings: they do so in a
    // home of their own, which the tests after this one never read.
    const std::string home = std::string(std::getenv("HOME")) + "/exit-children";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    for (int run = 0; run < kRuns; ++run) {
        EXPECT_EQ(FGLibTest::RunDisabledTestInChild("ProcessExitCoaXPress.DISABLED_WhileTheMonitorStepsAndFramesArrive",
                                                    {"HOME=" + home}, kChildLimit),
                  0)
            << "run " << run << ": the child's output is above (" << FGLibTest::kChildHung << " when it hung)";
    }
}

// The exit meets the thread inside a call at a moment that differs from run
// to run: several runs, the exit after a few rounds of calls or many.
TEST(ProcessExitStates, AnExitWhileAnotherThreadIsInsideLibraryCallsEndsTheProcessCleanly) {
    constexpr std::chrono::seconds kChildLimit{60};
    for (const char* rounds : {"1", "3", "10", "30", "1", "100"}) {
        EXPECT_EQ(FGLibTest::RunDisabledTestInChild("ProcessExit.DISABLED_WhileAThreadCallsTheLibrary",
                                                    {std::string("VN_EXIT_AFTER_CALLS=") + rounds}, kChildLimit),
                  0)
            << "exit after " << rounds << " rounds: the child's output is above (" << FGLibTest::kChildHung
            << " when it hung)";
    }
}

}  // namespace
}  // namespace ProcessExit_test
