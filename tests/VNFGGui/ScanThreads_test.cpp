// The camera scan and open threads on the simulated demo grabber: a request
// runs one pass on the worker and signals it, the open pass opens every
// detected camera, and the destructor ends a thread that never started or
// that waits for work.
#include <gtest/gtest.h>

#include <QSignalSpy>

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
    CameraScanThread scan;
    QSignalSpy scanned(&scan, &CameraScanThread::completed);
    scan.RequestScan(m_model.get());
    ASSERT_TRUE(WaitFor([&] { return scanned.count() == 1; }));
    EXPECT_EQ(m_model->GetDetectedCameras(), 2);

    CamerasOpenThread open;
    QSignalSpy opened(&open, &CamerasOpenThread::completed);
    open.RequestOpen(m_model.get());
    ASSERT_TRUE(WaitFor([&] { return opened.count() == 1; }));
    EXPECT_EQ(m_model->OpenCamerasCount(), 2);

    // A second request wakes the waiting worker for one more pass, which
    // keeps the open cameras.
    scan.RequestScan(m_model.get());
    ASSERT_TRUE(WaitFor([&] { return scanned.count() == 2; }));
    EXPECT_EQ(m_model->OpenCamerasCount(), 2);
}

TEST_F(ScanThreads, ThreadsEndAtOnceWhetherNeverStartedOrWaiting) {
    { CameraScanThread idle; }
    { CamerasOpenThread idle; }
    auto open = std::make_unique<CamerasOpenThread>();
    QSignalSpy opened(open.get(), &CamerasOpenThread::completed);
    open->RequestOpen(m_model.get());  // no camera detected: an empty pass
    ASSERT_TRUE(WaitFor([&] { return opened.count() == 1; }));
    EXPECT_EQ(m_model->OpenCamerasCount(), 0);
    open.reset();  // wakes the waiting worker and waits for its end
}

}  // namespace
}  // namespace ScanThreads_test
