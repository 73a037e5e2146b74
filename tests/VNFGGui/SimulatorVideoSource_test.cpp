// The camera-simulator board's video source through the camera model: the
// source type (pattern, one file, a folder), its file type, paths, pattern and
// file count are set and read back, and a start without a file or folder is
// refused with its message. Each test runs in a process of its own (the
// simulated board's product id is read once).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "VNFGLib.h"
#include "VNTestProcess.h"

namespace SimulatorVideoSource_test {
namespace {

using GuiTest::SystemMessages;

class SimulatorVideoSource : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings below are the test's own process's: a whole run's
        // process keeps its board for the tests after this one.
        VN_TEST_OWN_PROCESS_SETUP();
        GuiTest::SetConf("DemoDevicePID", 0x100);
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConf("MonitorSystemState.(Default)", 0);
    }
    void OpenOutputCamera() {
        unsigned count = 0;
        ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
        m_grabber = std::make_unique<GrabberModel>(0xFACE0100u, 0, false);
        ASSERT_TRUE(m_grabber->IsGenerator());
        ASSERT_TRUE(m_grabber->Open(QString()));
        bool retain = false;
        ASSERT_EQ(m_grabber->CamerasScan(retain, false), 1);
        ASSERT_TRUE(m_grabber->OpenCamera(0, QString(), QString()));
        m_camera = m_grabber->GetCamera(0);
        ASSERT_TRUE(m_camera->IsVideoSource());
    }
    void TearDown() override { m_grabber.reset(); }

    std::unique_ptr<GrabberModel> m_grabber;
    CameraModel* m_camera = nullptr;
};

TEST_F(SimulatorVideoSource, EveryFeatureOfTheSourceIsSetAndReadBack) {
    VN_TEST_OWN_PROCESS();
    OpenOutputCamera();
    QTemporaryDir folder;
    for (const int type : {1, 2, 0}) {
        EXPECT_EQ(m_camera->SetVideoSourceType(type), FGSTATUS_OK);
        EXPECT_EQ(m_camera->GetVideoSourceType(), type);
    }
    EXPECT_EQ(m_camera->SetVideoSourceFileType(3), FGSTATUS_OK);
    EXPECT_EQ(m_camera->GetVideoSourceFileType(), 3);
    EXPECT_EQ(m_camera->SetVideoSourcePatternType(2), FGSTATUS_OK);
    EXPECT_EQ(m_camera->GetVideoSourcePatternType(), 2);
    EXPECT_EQ(m_camera->SetVideoSourcePatternValues(1, 0x7FFF, 3, 0xFFFF), FGSTATUS_OK);
    uint16_t values[4] = {};
    m_camera->GetVideoSourcePatternValues(values[0], values[1], values[2], values[3]);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 0x7FFF);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(values[3], 0xFFFF);
    m_camera->SetSourceFilePath(folder.filePath("frame.png"));
    EXPECT_EQ(m_camera->GetSourceFilePath(), folder.filePath("frame.png"));
    m_camera->SetSourceFolderPath(folder.path());
    EXPECT_EQ(m_camera->GetSourceFolderPath(), folder.path());
    EXPECT_GE(m_camera->GetVideoSourceFileCount(), 1);
    EXPECT_STREQ(CameraModel::VideoSourceFileExtension(3), "png");
    EXPECT_EQ(CameraModel::VideoSourceFileExtension(4), nullptr);
}

TEST_F(SimulatorVideoSource, AStartWithoutItsFileOrFolderIsRefusedWithItsMessage) {
    VN_TEST_OWN_PROCESS();
    OpenOutputCamera();
    SystemMessages messages;
    m_camera->SetSourceFilePath(QString());
    m_camera->SetSourceFolderPath(QString());
    ASSERT_EQ(m_camera->SetVideoSourceType(1), FGSTATUS_OK);
    EXPECT_FALSE(m_camera->Start(0));
    EXPECT_TRUE(messages.text().contains("Video source file is not specified"));
    ASSERT_EQ(m_camera->SetVideoSourceType(2), FGSTATUS_OK);
    EXPECT_FALSE(m_camera->Start(0));
    EXPECT_TRUE(messages.text().contains("Video source folder is not specified"));
    QTemporaryDir folder;
    m_camera->SetSourceFolderPath(folder.path());
    ASSERT_EQ(m_camera->SetVideoSourceFileType(4), FGSTATUS_OK);
    EXPECT_FALSE(m_camera->Start(0));
    EXPECT_TRUE(messages.text().contains("Video source type must be specified when 'Folder' is selected"));
    EXPECT_EQ(messages.count("Could not initialize buffer data for camera with handle"), 3);
}

}  // namespace
}  // namespace SimulatorVideoSource_test
