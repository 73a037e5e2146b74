// The first journey on the simulated CoaXPress grabber, in process and with
// the program's own code: start, create a new project from the start dialog,
// detect the camera, start it until frames arrive (state 2, a rising frame
// counter), take a screenshot, stop, save the project as schema 2, close and
// exit from the start dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"
#include "PictureWindow.h"
#include "ProjectWindow.h"

namespace MainWindowCxpJourney_test {

using GuiTest::WaitFor;

TEST(MainWindowCxpJourney, NewProjectDetectStreamStopSaveCloseExit) {
    GuiTest::SetConf("DemoDevicePID", 0x400);
    GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
    GuiTest::SetConfText("CameraXMLPath", VNFGGUI_TEST_BIN_DIR "/GrabberDemoCxpCamera.xml");
    GuiTest::SetConf("MonitorSystemState.(Default)", 0);
    GuiTest::SetConf("Discovery.PostSpeedResyncTime", 0);
    GuiTest::SetConf("Discovery.SpeedSyncRetryTimeout", 1);
    GuiTest::SetConf("CAMERA_DISCOVERY_MAX_TIMEOUT", 0);
    GuiTest::SetConf("VNFGLib.PostCameraResetTimeout-Overwrite", 0);
    GuiTest::SetConf("VNHWMonitorThread.LoopPeriod", 1);
    GuiTest::SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 0);
    GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", 0);
    GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20);
    GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkResynchronizeWait", 0);
    GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.MagicNumberReadRetryWait", 0);
    QTemporaryDir dir;
    GuiTest::StartDialogScript script;
    script.answers.push_back({2, 0, QString()});
    auto window = std::make_unique<MainWindow>(MainWindowModes{});
    Ui_MainWindow& ui = window->pimpl()->form;
    ASSERT_TRUE(WaitFor([&] { return window->GetProjectWindow() != nullptr; }));
    EXPECT_EQ(window->GetProjectWindow()->tabText(0).toStdString(), "Description");

    ui.actionDetect_cameras->trigger();
    GrabberModel* grabber = window->GetCurrentGrabberModel();
    ASSERT_GE(grabber->GetDetectedCameras(), 1);
    ASSERT_TRUE(WaitFor([&] { return grabber->OpenCamerasCount() >= 1; }));
    CameraModel* camera = grabber->GetCamera(0);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(ui.actionStart->isEnabled());

    ui.actionStart->trigger();
    ASSERT_TRUE(WaitFor([&] { return camera->state == 2; })) << "the camera transmits";
    PictureWindow* picture = window->pictureWindowOf(camera);
    ASSERT_NE(picture, nullptr) << "a live picture window";
    EXPECT_EQ(ui.mdiArea->subWindowList().size(), 1);
    ASSERT_TRUE(WaitFor([&] { return picture->acceptedFrameCount() > 0; }));
    const quint64 first = picture->acceptedFrameCount();
    ASSERT_TRUE(WaitFor([&] { return picture->acceptedFrameCount() > first + 2; })) << "a rising counter";
    ASSERT_TRUE(WaitFor([&] { return !picture->shownImage().isNull(); }));
    EXPECT_TRUE(WaitFor([&] { return ui.actionStop->isEnabled(); }));
    window->show();
    EXPECT_TRUE(window->grab().save(QDir::current().absoluteFilePath("MainWindowCxpJourney.png")));

    ui.actionStop->trigger();
    ASSERT_TRUE(WaitFor([&] { return camera->state == 0; }));

    const QString saved = dir.filePath("journey");
    ProjectWindow::saveFileDialog = [&](QWidget*, bool) { return saved; };
    ui.actionSave_as->trigger();
    ProjectWindow::saveFileDialog = [](QWidget*, bool) { return QString(); };
    QFile file(saved + ".fgprj");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("Schema version").toInt(), 2);

    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    script.answers.push_back({4, 0, QString()});
    ui.actionClose->trigger();
    EXPECT_EQ(window->GetProjectWindow(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return script.answers.empty(); })) << "the start dialog again, answered Exit";
}

}  // namespace MainWindowCxpJourney_test
