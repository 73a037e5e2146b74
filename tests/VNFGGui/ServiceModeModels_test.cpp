// The models in service mode: the library runs against the hardware service
// (VNFGLib.ServiceLessRun 0), the real VNService started by the test on the
// simulated demo grabber. The grabber opens through GrabberModel, its two
// cameras are scanned, camera 0 is opened, streamed, stopped and the grabber
// closed, while the service goes on answering; without a service nothing
// opens. Each test runs in a process of its own (the library initialises
// once per process).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <atomic>
#include <memory>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "CameraModelTestSupport.h"
#include "GuiTestSupport.h"
#include "ServiceTestSupport.h"
#include "VNFGLib.h"
#include "VNTestProcess.h"

namespace ServiceModeModels_test {
namespace {

using GuiTest::SystemMessages;
using GuiTest::FrameCounter;
using GuiTest::kDemoXml;
using GuiTest::WaitFor;

// This process's service endpoint, the demo grabber, and the library in
// service mode.
void PrepareServiceMode() {
    ServiceTest::Configure(ServiceTest::kDemoBoard);
    GuiTest::SetDebug("VNFGLib.ServiceLessRun", 0);
    GuiTest::SetConf("MonitorSystemState.(Default)", 0);
    GuiTest::SetConfText("CameraXMLPath", "");
}

TEST(ServiceModeModels, TheDemoGrabbersCameraStreamsThroughTheModelsWhileTheServiceRuns) {
    VN_TEST_OWN_PROCESS();
    PrepareServiceMode();
    ServiceTest::ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();

    unsigned count = 0;
    ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
    ASSERT_GE(count, 1u);
    GrabberModel grabber(0xFACE0200u, 0, true);
    EXPECT_TRUE(grabber.IsServiceMode());
    ASSERT_TRUE(grabber.Open(QString()));
    bool retain = false;
    ASSERT_EQ(grabber.CamerasScan(retain, false), 2);
    ASSERT_TRUE(grabber.OpenCamera(0, kDemoXml, QString()));
    CameraModel* camera = grabber.GetCamera(0);
    ASSERT_NE(camera, nullptr);

    FrameCounter counter;
    camera->RegisterListenner(&counter);
    QSignalSpy states(&grabber, &GrabberModel::cameraStateChanged);
    ASSERT_TRUE(grabber.Start(0, camera));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(WaitFor([&] { return counter.frames.load() >= 5; }, 2000)) << counter.frames.load();
    EXPECT_LE(timer.elapsed(), 2000);
    ASSERT_TRUE(WaitFor([&] { return states.count() >= 1; }));
    EXPECT_EQ(camera->GetState(), 2);
    EXPECT_EQ(states.count(), 1);
    EXPECT_TRUE(grabber.Stop(camera));
    EXPECT_TRUE(WaitFor([&] { return camera->GetState() == 0; }));
    camera->UnregisterListenner(&counter);
    EXPECT_TRUE(grabber.Close());
    EXPECT_EQ(grabber.GetHandle(), INVALID_FGHANDLE);

    EXPECT_EQ(ServiceTest::Nanocat("T:Ping:"), "T:ACK:") << "the service went on serving";
    EXPECT_FALSE(service.HasEnded()) << service.Output();
}

TEST(ServiceModeModels, WithoutTheServiceTheGrabberDoesNotOpen) {
    VN_TEST_OWN_PROCESS();
    PrepareServiceMode();  // an endpoint nobody serves
    SystemMessages messages;
    unsigned count = 0;
    VN_DeviceScan(&count);
    GrabberModel grabber(0xFACE0200u, 0, true);
    EXPECT_FALSE(grabber.Open(QString()));
    EXPECT_EQ(grabber.GetHandle(), INVALID_FGHANDLE);
    bool retain = false;
    EXPECT_EQ(grabber.CamerasScan(retain, false), 0);
    EXPECT_EQ(messages.count(QStringLiteral("Cannot open device #0")), 1) << messages.text().toStdString();
}

}  // namespace
}  // namespace ServiceModeModels_test
