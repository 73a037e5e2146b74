// The camera scan and open threads on the simulated demo grabber: a request
// runs one pass on the worker and signals it, the open pass opens every
// detected camera, and the destructor ends a thread that never started or
// that waits for work.
#include <gtest/gtest.h>


#include <memory>

#include "CameraModel.h"
#include "CameraScanThread.h"
#include "CamerasOpenThread.h"
#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "VNFGLib.h"

namespace ScanThreads_test {
namespace {

using GuiTest::WaitFor;

class ScanThreads : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", VNFGGUI_TEST_BIN_DIR "/GrabberDemoCxpCamera.xml");
        unsigned count = 0;
        ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
        m_model = std::make_unique<GrabberModel>(0xFACE0200u, 0, false);
        ASSERT_TRUE(m_model->Open(QString()));
    }
    void TearDown() override {
        m_model.reset();
        GuiTest::SetConfText("CameraXMLPath", "");
    }
    std::unique_ptr<GrabberModel> m_model;
};

TEST_F(ScanThreads, AScanPassThenAnOpenPassFillAndOpenTheSlots) {
    // completed() comes from the worker: it is counted on the GUI thread.
    QObject receiver;
    int scanned = 0;
    int opened = 0;
    CameraScanThread scan;
    QObject::connect(&scan, &CameraScanThread::completed, &receiver, [&] { ++scanned; });
    scan.RequestScan(m_model.get());
    ASSERT_TRUE(WaitFor([&] { return scanned == 1; }));
    EXPECT_EQ(m_model->GetDetectedCameras(), 2);

    CamerasOpenThread open;
    QObject::connect(&open, &CamerasOpenThread::completed, &receiver, [&] { ++opened; });
    open.RequestOpen(m_model.get());
    ASSERT_TRUE(WaitFor([&] { return opened == 1; }));
    EXPECT_EQ(m_model->OpenCamerasCount(), 2);

    // A second request wakes the waiting worker for one more pass, which
    // keeps the open cameras.
    scan.RequestScan(m_model.get());
    ASSERT_TRUE(WaitFor([&] { return scanned == 2; }));
    EXPECT_EQ(m_model->OpenCamerasCount(), 2);
}

TEST_F(ScanThreads, ThreadsEndAtOnceWhetherNeverStartedOrWaiting) {
    { CameraScanThread idle; }
    { CamerasOpenThread idle; }
    QObject receiver;
    int opened = 0;
    auto open = std::make_unique<CamerasOpenThread>();
    QObject::connect(open.get(), &CamerasOpenThread::completed, &receiver, [&] { ++opened; });
    open->RequestOpen(m_model.get());  // no camera detected: an empty pass
    ASSERT_TRUE(WaitFor([&] { return opened == 1; }));
    EXPECT_EQ(m_model->OpenCamerasCount(), 0);
    open.reset();  // wakes the waiting worker and waits for its end
}

}  // namespace
}  // namespace ScanThreads_test
