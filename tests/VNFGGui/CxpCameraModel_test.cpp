// The camera model on the simulated CoaXPress grabber (a simulated camera on
// link 0, no service): scan, open, start, frames at 25 per second through the
// frame path, stop and close, with each buffer strategy. Each test runs in a
// process of its own (the simulated board's product id is read once).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <limits>
#include <memory>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "CameraModelTestSupport.h"
#include "GuiTestSupport.h"
#include "cxp/SimCxpCamera.h"
#include "cxp/SimCxpLinks.h"
#include "dma/SimDispatcherFetch.h"
#include "VNFGLib.h"
#include "VNHWFrame.h"
#include "VNHWHandle.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNTestProcess.h"
#include "WD_Device_Software.h"
#include "WD_SofwareStreamChannel.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"

namespace CxpCameraModel_test {
namespace {

using GuiTest::FrameCounter;
using GuiTest::kDemoXml;
using GuiTest::WaitFor;

class CxpCameraModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings below are the test's own process's: a whole run's
        // process keeps its board for the tests after this one.
        VN_TEST_OWN_PROCESS_SETUP();
        GuiTest::SetConf("DemoDevicePID", 0x400);
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConf("MonitorSystemState.(Default)", 0);
        GuiTest::SetConf("Discovery.PostSpeedResyncTime", 0);
        GuiTest::SetConf("Discovery.SpeedSyncRetryTimeout", 1);
        GuiTest::SetConf("CAMERA_DISCOVERY_MAX_TIMEOUT", 0);
        GuiTest::SetConf("VNFGLib.PostCameraResetTimeout-Overwrite", 0);
        GuiTest::SetConf("VNHWMonitorThread.LoopPeriod", 1);
        GuiTest::SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 0);
        // The simulated cameras are up the moment their power is: no wait for them to boot.
        GuiTest::SetConf("VNFGLib.CXP.CameraDiscoveryTimeoutDefault", 0);
        GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", 0);
        GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20);
        GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkResynchronizeWait", 0);
        GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.MagicNumberReadRetryWait", 0);
    }
    void OpenGrabber() {
        unsigned count = 0;
        ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
        m_grabber = std::make_unique<GrabberModel>(0xFACE0400u, 0, false);
        ASSERT_TRUE(m_grabber->Open(QString()));
    }
    // The simulated board of the open grabber.
    static WD_Device_Software& Board() {
        FG_HANDLE_INFO& record = *FG_HANDLE_PTRS[0];
        return *static_cast<WD_Device_Software*>(
            VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(record.hwHandle)]->driverDevice);
    }
    // A second simulated camera behind link 1 of the open grabber's board.
    void PlugSecondCamera() { SimCxpLinksOf(Board())->Connect(1, std::make_shared<SimCxpCamera>(1), 0); }
    // Frames the board's DMA channels dropped so far for want of a queued buffer.
    static uint64_t BoardDroppedFrames() {
        uint64_t dropped = 0;
        for (size_t channel = 0; channel < Board().ChannelCount(); ++channel)
            dropped += Board().Channel(channel)->Fetch()->DroppedFrames();
        return dropped;
    }
    void OpenCamera0() {
        OpenGrabber();
        bool retain = false;
        ASSERT_GE(m_grabber->CamerasScan(retain, false), 1);
        ASSERT_TRUE(m_grabber->OpenCamera(0, kDemoXml, QString()));
        m_camera = m_grabber->GetCamera(0);
        ASSERT_NE(m_camera, nullptr);
    }
    // Starts camera 0, waits for five frames and stops: one state change to
    // 2 (receiving frames) while they arrive, one to 0 when the stream ends.
    void FiveFramesThenStop(const std::function<int()>& frames) {
        QSignalSpy states(m_grabber.get(), &GrabberModel::cameraStateChanged);
        ASSERT_TRUE(m_grabber->Start(0, m_camera));
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(WaitFor([&] { return frames() >= 5; }, 2000)) << frames();
        EXPECT_LE(timer.elapsed(), 2000);
        ASSERT_TRUE(WaitFor([&] { return states.count() >= 1; }));
        EXPECT_EQ(m_camera->GetState(), 2);
        EXPECT_EQ(states.count(), 1);
        EXPECT_GE(m_camera->GetFrameCounter(), 5u);
        EXPECT_TRUE(m_grabber->Stop(m_camera));
        EXPECT_TRUE(WaitFor([&] { return m_camera->GetState() == 0; }));
        EXPECT_TRUE(WaitFor([&] { return states.count() == 2; }));
    }
    void TearDown() override {
        if (m_grabber) {
            EXPECT_TRUE(m_grabber->Close());
        }
        m_grabber.reset();
    }

    std::unique_ptr<GrabberModel> m_grabber;
    CameraModel* m_camera = nullptr;
};

// The simulated camera carries no GenICam description of its own: opened
// with none given and none named in the settings, it is refused, and the
// message says so and where to name one.
TEST_F(CxpCameraModel, ACameraWithoutADescriptionIsRefusedWithTheLibrarysReason) {
    VN_TEST_OWN_PROCESS();
    GuiTest::SetConfText("CameraXMLPath", "");
    OpenGrabber();
    bool retain = false;
    ASSERT_GE(m_grabber->CamerasScan(retain, false), 1);
    GuiTest::SystemMessages messages;
    EXPECT_FALSE(m_grabber->OpenCamera(0, QString(), QString()));
    const QString text = messages.text();
    EXPECT_EQ(text.count(QStringLiteral("Cannot open camera with handle: ")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("offers no GenICam description of its own")) &&
                text.contains(QStringLiteral("CameraXMLPath")))
        << text.toStdString();
}

TEST_F(CxpCameraModel, ApplicationManagedBuffersDeliverFiveFramesToListenersWithinTwoSeconds) {
    VN_TEST_OWN_PROCESS();
    OpenCamera0();
    ASSERT_EQ(m_camera->GetStrategy(), CameraModel::ApplicationManagedQueue);
    EXPECT_EQ(m_camera->directListeners, 1);
    FrameCounter counter;
    m_camera->RegisterListenner(&counter);
    FiveFramesThenStop([&] { return counter.frames.load(); });
    m_camera->UnregisterListenner(&counter);
    // Every buffer went back to the input queue: a second start runs on.
    const int before = counter.frames.load();
    m_camera->RegisterListenner(&counter);
    ASSERT_TRUE(m_grabber->Start(0, m_camera));
    EXPECT_TRUE(WaitFor([&] { return counter.frames.load() >= before + 5; }, 2000));
    EXPECT_TRUE(m_grabber->Stop(m_camera));
    m_camera->UnregisterListenner(&counter);
}

TEST_F(CxpCameraModel, CyclicBuffersCopyEveryFrameForTheGuiThread) {
    VN_TEST_OWN_PROCESS();
    SaveSetting<int>(SettingConf, QStringLiteral("CameraModel.FrameBufferManagementStrategy"), 0);
    OpenCamera0();
    SaveSetting<int>(SettingConf, QStringLiteral("CameraModel.FrameBufferManagementStrategy"), 1);
    ASSERT_EQ(m_camera->GetStrategy(), CameraModel::CyclicContinious);
    int copies = 0;
    QObject::connect(m_camera, &CameraModel::newPictureFrame, m_camera, [&] {
        QMutexLocker lock(&m_camera->frameMutex);
        if (m_camera->frameCopy != nullptr) ++copies;
    });
    FiveFramesThenStop([&] { return copies; });
}

TEST_F(CxpCameraModel, TheFramePathThrottlesAndRequeuesEveryBuffer) {
    VN_TEST_OWN_PROCESS();
    // Frames every 40 ms, at most one delivered per 100 ms; eight buffers.
    SaveSetting<long long>(SettingDebug, QStringLiteral("CameraModel.MinimumCallbackPeriod"), 100);
    SaveSetting<int>(SettingDebug, QStringLiteral("CameraModel.BufferAllocFrames"), 8);
    OpenCamera0();
    SaveSetting<long long>(SettingDebug, QStringLiteral("CameraModel.MinimumCallbackPeriod"), 0);
    SaveSetting<int>(SettingDebug, QStringLiteral("CameraModel.BufferAllocFrames"), 0);
    ASSERT_EQ(m_camera->GetStrategy(), CameraModel::ApplicationManagedQueue);
    FrameCounter counter;
    m_camera->RegisterListenner(&counter);
    ASSERT_TRUE(m_grabber->Start(0, m_camera));
    QElapsedTimer timer;
    timer.start();
    // Far more frames than buffers pass only when every buffer comes back.
    ASSERT_TRUE(WaitFor([&] { return counter.frames.load() >= 12; }, 10000)) << counter.frames.load();
    const qint64 elapsed = timer.elapsed();
    EXPECT_LE(counter.frames.load(), elapsed / 100 + 2) << elapsed;
    EXPECT_TRUE(m_grabber->Stop(m_camera));
    m_camera->UnregisterListenner(&counter);
}

// A listener that holds the first frame it is given until the library's stop
// of the camera is under way: that frame's buffer comes back while the camera
// stops.
struct FrameHeldIntoTheStop final : CameraModel::Listenner {
    void newPictureFrame(const void*) override {}
    void acceptNewFrame(const void* frame) override {
        if (frame == nullptr) return;
        if (held.exchange(true)) {
            ++frames;
            return;
        }
        const FG_CAMERA_INTERNAL_INFO& camera = FG_HANDLE_PTRS[0]->cameras[0];
        sawTheStop = WaitFor([&] { return camera.stopInProgress.load(); }, 10000);
        ++frames;
    }
    std::atomic<bool> held{false};
    std::atomic<bool> sawTheStop{false};
    std::atomic<int> frames{0};
};

// After a stop that met the held frame: the frame was delivered, the next
// start streams again, and nothing logged an error.
void ExpectTheHeldFrameAndANewStart(GrabberModel& grabber, CameraModel* camera, FrameHeldIntoTheStop& listener,
                                    GuiTest::ErrorRecords& errors) {
    ASSERT_TRUE(WaitFor([&] { return listener.frames.load() >= 1; }, 10000));
    EXPECT_TRUE(listener.sawTheStop.load()) << "the frame was not held into the stop";
    const int before = listener.frames.load();
    ASSERT_TRUE(grabber.Start(0, camera));
    EXPECT_TRUE(WaitFor([&] { return listener.frames.load() >= before + 5; }, 5000)) << listener.frames.load();
    EXPECT_TRUE(grabber.Stop(camera));
    camera->UnregisterListenner(&listener);
    EXPECT_TRUE(errors.records().empty()) << errors.records().front();
}

// A buffer whose frame is still being handled when the camera stops is not
// queued into the stop (which the library refuses, with an error record): it
// is queued once the stop has ended, and the next start streams again.
TEST_F(CxpCameraModel, ABufferHandedBackDuringAStopIsQueuedAfterItWithoutAnError) {
    VN_TEST_OWN_PROCESS();
    OpenCamera0();
    ASSERT_EQ(m_camera->GetStrategy(), CameraModel::ApplicationManagedQueue);
    GuiTest::ErrorRecords errors;
    FrameHeldIntoTheStop listener;
    m_camera->RegisterListenner(&listener);
    ASSERT_TRUE(m_grabber->Start(0, m_camera));
    ASSERT_TRUE(WaitFor([&] { return listener.held.load(); }, 5000));
    EXPECT_TRUE(m_grabber->Stop(m_camera));
    ExpectTheHeldFrameAndANewStart(*m_grabber, m_camera, listener, errors);
}

// The same for the stop that the library makes of a streaming camera whose
// Width the user changes on its page: the edit ends in a stopped camera and
// the buffer is queued after the stop, without an error.
TEST_F(CxpCameraModel, ABufferHandedBackDuringTheStopOfAWidthEditIsQueuedAfterItWithoutAnError) {
    VN_TEST_OWN_PROCESS();
    OpenCamera0();
    ASSERT_EQ(m_camera->GetStrategy(), CameraModel::ApplicationManagedQueue);
    GuiTest::ErrorRecords errors;
    FrameHeldIntoTheStop listener;
    m_camera->RegisterListenner(&listener);
    ASSERT_TRUE(m_grabber->Start(0, m_camera));
    ASSERT_TRUE(WaitFor([&] { return listener.held.load(); }, 5000));
    const int width = m_camera->GetCameraParameter(QStringLiteral("Width")).toInt();
    EXPECT_TRUE(m_camera->SetParameter(QStringLiteral("Width"), QVariant(width / 2)));
    EXPECT_EQ(m_camera->GetState(), 0) << "the camera stopped";
    ExpectTheHeldFrameAndANewStart(*m_grabber, m_camera, listener, errors);
}

TEST_F(CxpCameraModel, ACopyThatFindsTheFrameBusyIsSkippedWhileTheFramesAreStillCounted) {
    VN_TEST_OWN_PROCESS();
    SaveSetting<int>(SettingConf, QStringLiteral("CameraModel.FrameBufferManagementStrategy"), 0);
    OpenCamera0();
    SaveSetting<int>(SettingConf, QStringLiteral("CameraModel.FrameBufferManagementStrategy"), 1);
    std::atomic<int> signalled{0};
    QObject::connect(m_camera, &PictureWindowModel::newPictureFrame, m_camera, [&] { ++signalled; },
                     Qt::DirectConnection);
    m_camera->frameMutex.lock();  // a window reading the copy
    ASSERT_TRUE(m_grabber->Start(0, m_camera));
    EXPECT_TRUE(WaitFor([&] { return m_camera->GetFrameCounter() >= 5; }, 3000));
    EXPECT_EQ(signalled.load(), 0);
    EXPECT_EQ(m_camera->GetState(), 2);
    m_camera->frameMutex.unlock();
    EXPECT_TRUE(WaitFor([&] { return signalled.load() >= 1; }, 3000));
    EXPECT_TRUE(m_grabber->Stop(m_camera));
}

TEST_F(CxpCameraModel, TwoCamerasStreamAtOnceAtTwentyFiveFramesEachWithoutADrop) {
    VN_TEST_OWN_PROCESS();
    OpenGrabber();
    PlugSecondCamera();
    bool retain = false;
    ASSERT_EQ(m_grabber->CamerasScan(retain, false), 2);
    FrameCounter counters[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(m_grabber->OpenCamera(i, kDemoXml, QString()));
        m_grabber->GetCamera(i)->RegisterListenner(&counters[i]);
    }
    const uint64_t droppedBefore = BoardDroppedFrames();
    ASSERT_TRUE(m_grabber->Start(0, nullptr));
    ASSERT_TRUE(WaitFor([&] { return counters[0].frames.load() >= 50 && counters[1].frames.load() >= 50; }, 10000))
        << counters[0].frames.load() << " " << counters[1].frames.load();
    // Every frame of both cameras found a queued buffer, whatever the other did.
    EXPECT_EQ(BoardDroppedFrames(), droppedBefore);
    EXPECT_TRUE(m_grabber->Stop(nullptr));
    for (int i = 0; i < 2; ++i) {
        CameraModel* camera = m_grabber->GetCamera(i);
        ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 0; }));
        camera->UnregisterListenner(&counters[i]);
        // Every frame the camera received reached the listener; the board's
        // count may hold one more, received while the stop ran.
        const uint64_t received = camera->GetFrameCounter();
        const auto delivered = static_cast<uint64_t>(counters[i].frames.load());
        EXPECT_GE(received, delivered);
        EXPECT_LE(received, delivered + 1);
    }
}

uint64_t testAvailableMemory = 0;
uint64_t TestAvailableMemory() { return testAvailableMemory; }

TEST_F(CxpCameraModel, AStartMayTakeExactlyItsShareOfFreeMemoryAndNotOneByteMore) {
    VN_TEST_OWN_PROCESS();
    OpenCamera0();
    CameraModel* camera = m_camera;
    ASSERT_EQ(camera->GetStrategy(), CameraModel::ApplicationManagedQueue);
    SaveSetting<int>(SettingDebug, QStringLiteral("CameraModel.BufferAllocFrames"), 3);
    SaveSetting<int>(SettingConf, QStringLiteral("CameraModel.MaxPhysicalMemoryUsage"), 1);
    uint64_t (*previous)() = CameraModel::availablePhysicalMemory;
    CameraModel::availablePhysicalMemory = &TestAvailableMemory;

    // The total of the three buffers, as the first start lays them out.
    testAvailableMemory = std::numeric_limits<uint64_t>::max() / 2;
    GuiTest::SystemMessages startMessages;
    ASSERT_TRUE(camera->Start(0)) << startMessages.text().toStdString();
    uint64_t payload = 0, increment = 0;
    ASSERT_EQ(VNFG_StreamGetInfo(camera->GetStreamHandle(), VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr),
              FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamGetInfo(camera->GetStreamHandle(), VN_STREAM_INFO_PAYLOAD_SIZE_INCREMENT_FACTOR, &increment,
                                 nullptr, nullptr),
              FGSTATUS_OK);
    ASSERT_TRUE(camera->Stop());
    CameraModel::BufferLayout layout;
    ASSERT_TRUE(CameraModel::ComputeBufferLayout(payload, increment, 0, 3, layout));

    GuiTest::SystemMessages messages;
    testAvailableMemory = layout.total * 100;  // 1 % of it: the total
    EXPECT_TRUE(camera->Start(0));
    EXPECT_TRUE(camera->Stop());
    EXPECT_EQ(messages.count("Required memory allocation"), 0);
    testAvailableMemory = layout.total * 100 - 1;  // 1 %: one byte less
    EXPECT_FALSE(camera->Start(0));
    EXPECT_EQ(messages.count("Required memory allocation"), 1);

    CameraModel::availablePhysicalMemory = previous;
    SaveSetting<int>(SettingDebug, QStringLiteral("CameraModel.BufferAllocFrames"), 0);
    SaveSetting<int>(SettingConf, QStringLiteral("CameraModel.MaxPhysicalMemoryUsage"), 95);
}

}  // namespace
}  // namespace CxpCameraModel_test
