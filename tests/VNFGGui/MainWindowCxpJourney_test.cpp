// The first journey on the simulated CoaXPress grabber with a second camera
// plugged into link 1, in process and with the program's own code: start,
// create a new project from the start dialog, detect both cameras, start all
// from the Start tool button until frames arrive (state 2, a live picture
// window each with a rising frame counter), take a screenshot, stop all, save
// the active window's picture (PNG) and raw frame, both of the camera's size,
// save the project as schema 2, close and exit from the start dialog. And a
// Width edit on the camera page while the camera streams: the camera stops,
// the window shows it stopped, and the next start streams the new size.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiSubWindow>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

#include "CameraModel.h"
#include "CameraParametersForm.h"
#include "CamerasStack.h"
#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"
#include "PictureFileDialogs.h"
#include "PictureWindow.h"
#include "ProjectWindow.h"
#include "QtVariantPropertyManager.h"
#include "VORNParametersBaseForm.h"
#include "cxp/SimCxpCamera.h"
#include "cxp/SimCxpLinks.h"
#include "VNHWFrame.h"
#include "VNHWHandle.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "WD_Device_Software.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "VNTestProcess.h"

namespace MainWindowCxpJourney_test {

using GuiTest::WaitFor;

// A second simulated camera behind link 1 of the open grabber's board.
void PlugSecondCamera() {
    FG_HANDLE_INFO& record = *FG_HANDLE_PTRS[0];
    auto& board = *static_cast<WD_Device_Software*>(
        VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(record.hwHandle)]->driverDevice);
    SimCxpLinksOf(board)->Connect(1, std::make_shared<SimCxpCamera>(1), 0);
}

// The simulated CoaXPress grabber with its demo camera, discovered quickly.
// The board's product id is read once per process: each test runs in its own.
void UseTheCxpGrabber() {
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
    // The simulated cameras are up the moment their power is: no wait for them to boot.
    GuiTest::SetConf("VNFGLib.CXP.CameraDiscoveryTimeoutDefault", 0);
    GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", 0);
    GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20);
    GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkResynchronizeWait", 0);
    GuiTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.MagicNumberReadRetryWait", 0);
}

TEST(MainWindowCxpJourney, NewProjectDetectStreamStopSaveCloseExit) {
    VN_TEST_OWN_PROCESS();
    UseTheCxpGrabber();
    QTemporaryDir dir;
    GuiTest::StartDialogScript script;
    script.answers.push_back({2, 0, QString()});
    auto window = std::make_unique<MainWindow>(MainWindowModes{});
    Ui_MainWindow& ui = window->pimpl()->form;
    ASSERT_TRUE(WaitFor([&] { return window->GetProjectWindow() != nullptr; }));
    EXPECT_EQ(window->GetProjectWindow()->tabText(0).toStdString(), "Description");

    PlugSecondCamera();
    ui.actionDetect_cameras->trigger();
    GrabberModel* grabber = window->GetCurrentGrabberModel();
    ASSERT_EQ(grabber->GetDetectedCameras(), 2);
    ASSERT_TRUE(WaitFor([&] { return grabber->OpenCamerasCount() == 2; }));
    CameraModel* cameras[2] = {grabber->GetCamera(0), grabber->GetCamera(1)};
    ASSERT_NE(cameras[0], nullptr);
    ASSERT_NE(cameras[1], nullptr);
    QToolButton* start = window->ToolButtonOf(ui.actionStart);
    QToolButton* stop = window->ToolButtonOf(ui.actionStop);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    start->click();  // Start transmission on all cameras
    for (CameraModel* camera : cameras) {
        ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 2; })) << "the camera transmits";
        PictureWindow* picture = window->pictureWindowOf(camera);
        ASSERT_NE(picture, nullptr) << "a live picture window";
        ASSERT_TRUE(WaitFor([&] { return picture->acceptedFrameCount() > 0; }));
        const quint64 first = picture->acceptedFrameCount();
        ASSERT_TRUE(WaitFor([&] { return picture->acceptedFrameCount() > first + 2; })) << "a rising counter";
        ASSERT_TRUE(WaitFor([&] { return !picture->shownImage().isNull(); }));
    }
    EXPECT_EQ(ui.mdiArea->subWindowList().size(), 2);
    EXPECT_TRUE(WaitFor([&] { return stop->isEnabled(); }));
    EXPECT_FALSE(start->isEnabled()) << "every camera transmits";
    window->show();
    EXPECT_TRUE(window->grab().save(QDir::current().absoluteFilePath("MainWindowCxpJourney.png")));

    stop->click();  // Stop transmission on all cameras
    for (CameraModel* camera : cameras) ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 0; }));
    EXPECT_TRUE(WaitFor([&] { return start->isEnabled() && !stop->isEnabled(); }));

    // Stream, Save picture and Save raw file on camera 1's window.
    PictureWindow* picture = window->pictureWindowOf(cameras[1]);
    ui.mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(picture->parentWidget()));
    ASSERT_EQ(window->ActivePictureWindow(), picture);
    const int width = cameras[1]->GetParameter(0, "Width").toInt();
    const int height = cameras[1]->GetParameter(0, "Height").toInt();
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    PictureFileDialogs::FileName previous = PictureFileDialogs::saveFileName();
    QString asked;
    PictureFileDialogs::saveFileName() = [&](QWidget*, const QString& caption, const QString&, QString* filter,
                                             QFileDialog::Options) {
        asked = caption;
        if (filter) *filter = QStringLiteral("Portable Network Graphics (*.png)");
        return dir.filePath(caption == QLatin1String("Save Image") ? "frame" : "frame.raw");
    };
    ui.actionSave_picture->trigger();
    EXPECT_EQ(asked.toStdString(), "Save Image");
    // A picture the pixmap builder is busy with is saved once it is done.
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(dir.filePath("frame.png")); }));
    const QImage saved(dir.filePath("frame.png"));
    EXPECT_EQ(saved.size(), QSize(width, height)) << "a PNG of the camera's size";
    ui.actionSave_raw_file->trigger();
    EXPECT_EQ(asked.toStdString(), "Save Raw File");
    // Mono8: one byte a pixel.
    EXPECT_EQ(QFileInfo(dir.filePath("frame.raw")).size(), static_cast<qint64>(width) * height);
    PictureFileDialogs::saveFileName() = previous;

    const QString project = dir.filePath("journey");
    ProjectWindow::saveFileDialog = [&](QWidget*, bool) { return project; };
    ui.actionSave_as->trigger();
    ProjectWindow::saveFileDialog = [](QWidget*, bool) { return QString(); };
    QFile file(project + ".fgprj");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("Schema version").toInt(), 2);

    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    script.answers.push_back({4, 0, QString()});
    ui.actionClose->trigger();
    EXPECT_EQ(window->GetProjectWindow(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return script.answers.empty(); })) << "the start dialog again, answered Exit";
}

// The user types a new Width into the camera page while the camera streams.
TEST(MainWindowCxpJourney, AWidthEditWhileStreamingStopsTheCameraAndTheNextStartStreamsTheNewSize) {
    VN_TEST_OWN_PROCESS();
    UseTheCxpGrabber();
    GuiTest::ErrorRecords errors;
    GuiTest::StartDialogScript script;
    script.answers.push_back({2, 0, QString()});
    auto window = std::make_unique<MainWindow>(MainWindowModes{});
    Ui_MainWindow& ui = window->pimpl()->form;
    ASSERT_TRUE(WaitFor([&] { return window->GetProjectWindow() != nullptr; }));
    ui.actionDetect_cameras->trigger();
    GrabberModel* grabber = window->GetCurrentGrabberModel();
    ASSERT_EQ(grabber->GetDetectedCameras(), 1);
    ASSERT_TRUE(WaitFor([&] { return grabber->OpenCamerasCount() == 1; }));
    CameraModel* camera = grabber->GetCamera(0);
    QToolButton* start = window->ToolButtonOf(ui.actionStart);
    QToolButton* stop = window->ToolButtonOf(ui.actionStop);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);

    start->click();
    ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 2; }));
    PictureWindow* picture = window->pictureWindowOf(camera);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !picture->shownImage().isNull(); }));
    const int width = camera->GetParameter(0, "Width").toInt();
    ASSERT_EQ(picture->shownImage().width(), width);
    ASSERT_TRUE(WaitFor([&] { return stop->isEnabled(); }));

    auto* stack = qobject_cast<CamerasStack*>(window->GetProjectWindow()->camerasPage);
    ASSERT_NE(stack, nullptr);
    auto* page = qobject_cast<CameraParametersForm*>(stack->stackedWidget()->widget(0));
    ASSERT_NE(page, nullptr);
    QtVariantPropertyManager* manager = page->parameterForm()->propertyManager();
    QtProperty* row = manager->getProperty(QStringLiteral("Width"));
    ASSERT_NE(row, nullptr);
    const int newWidth = width / 2;
    manager->variantProperty(row)->setValue(newWidth);
    EXPECT_EQ(camera->GetParameter(0, "Width").toInt(), newWidth);
    ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 0; })) << "the camera stopped";
    EXPECT_TRUE(WaitFor([&] { return start->isEnabled() && !stop->isEnabled(); })) << "the window shows it stopped";

    start->click();
    ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 2; })) << "the camera streams again";
    picture = window->pictureWindowOf(camera);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(WaitFor([&] { return picture->shownImage().width() == newWidth; }))
        << "frames of the new width, not " << picture->shownImage().width();
    window->show();
    EXPECT_TRUE(window->grab().save(QDir::current().absoluteFilePath("MainWindowCxpWidthEdit.png")));
    stop->click();
    ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 0; }));

    // The written Width is kept by the project: its question is answered Discard.
    const auto question = ProjectWindow::saveQuestion;
    ProjectWindow::saveQuestion = [](QWidget*) { return int(QMessageBox::Discard); };
    script.answers.push_back({4, 0, QString()});
    ui.actionClose->trigger();
    ProjectWindow::saveQuestion = question;
    EXPECT_TRUE(WaitFor([&] { return script.answers.empty(); })) << "the start dialog again, answered Exit";
    EXPECT_TRUE(errors.records().empty()) << errors.records().front();
}

}  // namespace MainWindowCxpJourney_test
