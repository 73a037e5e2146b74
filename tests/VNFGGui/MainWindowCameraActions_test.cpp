// The main window's per-camera acquisition tool buttons on the simulated demo
// board (two cameras), in process: the entries each open camera gets, what a
// camera's state does to its entries and its picture window, Start on all
// cameras passing over the one that acquires, a start the board refuses told
// with the library's reason, and a camera's own entry acting once although
// its tool button reports it too; the picture windows of a small screen open
// inside the window area.
#include <gtest/gtest.h>

#include <QAction>
#include <QTextEdit>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"
#include "PictureWindow.h"
#include "PictureWindowAction.h"
#include "SystemController.h"
#include "SystemMessagesWindow.h"
#include "VNHWFrame.h"
#include "VNHWHandle.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"

namespace MainWindowCameraActions_test {

using GuiTest::WaitFor;

class MainWindowCameraActions : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        // No monitor thread: its parameter callbacks are not what this tests.
        GuiTest::SetConf("MonitorSystemState.(Default)", 0);
        script.answers.push_back({2, 0, QString()});
        window = std::make_unique<MainWindow>(MainWindowModes{});
        ASSERT_TRUE(WaitFor([&] { return window->GetProjectWindow() != nullptr; }));
        ui().actionDetect_cameras->trigger();
        grabber = window->GetCurrentGrabberModel();
        ASSERT_EQ(grabber->GetDetectedCameras(), 2);
        ASSERT_TRUE(WaitFor([&] { return grabber->OpenCamerasCount() == 2; }));
        cameras[0] = grabber->GetCamera(0);
        cameras[1] = grabber->GetCamera(1);
    }
    void TearDown() override {
        if (!window) {
            GuiTest::SetConf("MonitorSystemState.(Default)", 1);
            return;
        }
        grabber->Stop(nullptr);
        script.answers.push_back({4, 0, QString()});
        window->pimpl()->CloseCurrentProject();
        window.reset();
        GuiTest::SetConf("MonitorSystemState.(Default)", 1);
    }
    Ui_MainWindow& ui() { return window->pimpl()->form; }
    PictureWindowAction* Entry(QAction* source, int camera) { return window->GetCameraAction(source, cameras[camera]); }

    GuiTest::StartDialogScript script;
    std::unique_ptr<MainWindow> window;
    GrabberModel* grabber = nullptr;
    CameraModel* cameras[2] = {};
};

TEST_F(MainWindowCameraActions, EachSourceBecomesAToolButtonWithAnEntryPerOpenCamera) {
    struct Case {
        QAction* source;
        const char* text;
        bool entriesEnabled;
    };
    const Case cases[] = {{ui().actionStart, "Start transmission", true},
                          {ui().actionStop, "Stop transmission", false},
                          {ui().actionSingle_frame, "Transmit single frame", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QToolButton* button = window->ToolButtonOf(c.source);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(c.source->isVisible()) << "the button carries the action";
        const QList<QAction*> entries = button->menu()->actions();
        ASSERT_EQ(entries.size(), 3);
        EXPECT_EQ(entries[0]->text().toStdString(), std::string(c.text) + " on all cameras");
        EXPECT_EQ(entries[0]->property("CameraId").toInt(), -1);
        EXPECT_EQ(button->defaultAction(), entries[0]);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(entries[i + 1], Entry(c.source, i));
            EXPECT_EQ(entries[i + 1]->text(), QString::fromLatin1(c.text) + QStringLiteral(" on camera %1 (").arg(i) +
                                                  cameras[i]->GetDisplayName() + ")");
            EXPECT_EQ(entries[i + 1]->isEnabled(), c.entriesEnabled);
            EXPECT_TRUE(entries[i + 1]->property("IsAcquisitionAction").toBool());
        }
        // The button stands on the tool bar where the action stood.
        const QList<QAction*> bar = ui().defaultToolBar->actions();
        const int at = bar.indexOf(c.source);
        ASSERT_GT(at, 0);
        EXPECT_EQ(ui().defaultToolBar->widgetForAction(bar[at - 1]), button);
    }
    EXPECT_TRUE(window->ToolButtonOf(ui().actionStart)->isEnabled());
    EXPECT_FALSE(window->ToolButtonOf(ui().actionStop)->isEnabled()) << "nothing acquires yet";

    // A second scan relabels the entries and keeps them once each.
    ui().actionDetect_cameras->trigger();
    ASSERT_TRUE(WaitFor([&] { return window->pimpl()->detectCamerasButton->isEnabled(); }));
    EXPECT_EQ(window->ToolButtonOf(ui().actionStart)->menu()->actions().size(), 3);
}

TEST_F(MainWindowCameraActions, CameraStateDecidesItsEntriesAndItsPictureWindow) {
    struct Case {
        int state;
        const char* message;
        bool start, stop, single;  // entries enabled (when they exist)
        bool entries;              // the camera still has entries
        bool window;               // a picture window is mapped
        bool disconnected;
    };
    const Case cases[] = {
        {2, "Transmitting data", false, true, false, true, true, false},
        {0, "Stopped", true, false, true, true, true, false},
        {7, "7", true, false, true, true, true, false},
        {2, "Transmitting data", false, true, false, true, true, false},
        {5, "Closed", false, false, false, false, true, true},
    };
    CameraModel* camera = cameras[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        GuiTest::SystemMessages messages;
        camera->SetState(c.state);
        const QString expected = "State of camera '" + camera->GetDisplayName() + "': " + c.message;
        ASSERT_TRUE(WaitFor([&] { return messages.text().contains(expected); })) << messages.text().toStdString();
        PictureWindowAction* start = Entry(ui().actionStart, 1);
        PictureWindowAction* stop = Entry(ui().actionStop, 1);
        PictureWindowAction* single = Entry(ui().actionSingle_frame, 1);
        EXPECT_EQ(start != nullptr, c.entries);
        EXPECT_EQ(stop != nullptr, c.entries);
        EXPECT_EQ(single != nullptr, c.entries);
        if (c.entries) {
            EXPECT_EQ(start->isEnabled(), c.start);
            EXPECT_EQ(stop->isEnabled(), c.stop);
            EXPECT_EQ(single->isEnabled(), c.single);
        }
        PictureWindow* picture = window->pictureWindowOf(camera);
        EXPECT_EQ(picture != nullptr, c.window);
        if (picture) {
            EXPECT_EQ(picture->IsDisconnected(), c.disconnected);
        }
        // Camera 0 is left alone.
        EXPECT_TRUE(Entry(ui().actionStart, 0)->isEnabled());
        EXPECT_EQ(window->pictureWindowOf(cameras[0]), nullptr);
    }
    // The closed camera's entries left the tool buttons' menus.
    EXPECT_EQ(window->ToolButtonOf(ui().actionStart)->menu()->actions().size(), 2);
    EXPECT_EQ(window->ToolButtonOf(ui().actionStop)->menu()->actions().size(), 2);
    EXPECT_EQ(ui().mdiArea->subWindowList().size(), 1) << "the disconnected window stays on screen";
}

// A camera closed while its picture window replays its buffered frames: the
// window leaves replay mode and is disconnected before the camera's entries,
// which stand on its tool bar, are deleted.
TEST_F(MainWindowCameraActions, ACameraClosedWhileItsWindowReplaysLeavesTheWindowDisconnected) {
    CameraModel* camera = cameras[1];
    camera->SetState(2);
    ASSERT_TRUE(WaitFor([&] { return window->pictureWindowOf(camera) != nullptr; }));
    camera->SetState(0);
    PictureWindow* picture = window->pictureWindowOf(camera);
    auto* replay = picture->findChild<QAction*>(QStringLiteral("actionReplayMode"));
    ASSERT_NE(replay, nullptr);
    replay->trigger();
    ASSERT_TRUE(replay->isChecked());
    camera->SetState(5);
    EXPECT_TRUE(picture->IsDisconnected());
    EXPECT_EQ(Entry(ui().actionStart, 1), nullptr);
}

// On a 1280x800 screen the picture windows of two cameras, each picture
// taller than the window area, open inside that area: their status bars in
// sight.
TEST_F(MainWindowCameraActions, PictureWindowsOpenInsideTheWindowArea) {
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QMdiArea* area = ui().mdiArea;
    // Start on all cameras: both windows open before either has taken its
    // picture's size.
    window->ToolButtonOf(ui().actionStart)->click();
    std::vector<std::pair<QWidget*, QSize>> opened;
    for (CameraModel* camera : cameras) {
        PictureWindow* picture = window->pictureWindowOf(camera);
        ASSERT_NE(picture, nullptr);
        opened.emplace_back(picture->parentWidget(), picture->parentWidget()->size());
    }
    // Each window takes its picture's size once it is laid out.
    for (const auto& sub : opened) ASSERT_TRUE(WaitFor([&] { return sub.first->size() != sub.second; }));
    const QRect room = area->viewport()->rect();
    ASSERT_LT(room.height(), 720) << "the pictures are taller than the area";
    for (QMdiSubWindow* sub : area->subWindowList()) {
        SCOPED_TRACE(sub->windowTitle().toStdString());
        const QRect placed = sub->geometry();
        EXPECT_TRUE(room.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                           << placed.height() << " in " << room.width() << "x" << room.height();
        QStatusBar* status = sub->findChild<QStatusBar*>();
        ASSERT_NE(status, nullptr);
        const QRect bar(status->mapTo(area->viewport(), QPoint(0, 0)), status->size());
        EXPECT_TRUE(status->isVisible() && room.contains(bar));
    }
    const QString shots = QStringLiteral(VNFGGUI_TEST_BIN_DIR "/../screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/picture-windows-1280x800.png")));
}

// Start and Stop on all cameras, with a live picture window each, ask the
// grabber for no feature that its description lacks (the library logs each
// such request as an error, in the log a user reads).
TEST_F(MainWindowCameraActions, StartAndStopAskTheGrabberForNoFeatureItLacks) {
    GuiTest::ErrorRecords errors;
    window->ToolButtonOf(ui().actionStart)->click();
    for (CameraModel* camera : cameras) {
        ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 2; }));
        PictureWindow* picture = window->pictureWindowOf(camera);
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(WaitFor([&] { return picture->acceptedFrameCount() > 0; }));
    }
    // As a user, Stop is clicked once the window offers it for every camera:
    // the window learns of each start through a queued hand-over, after the
    // camera's own state has changed.
    for (int i = 0; i < static_cast<int>(std::size(cameras)); ++i)
        ASSERT_TRUE(WaitFor([&] { return Entry(ui().actionStop, i) && Entry(ui().actionStop, i)->isEnabled(); }));
    ASSERT_TRUE(WaitFor([&] { return window->ToolButtonOf(ui().actionStop)->isEnabled(); }));
    window->ToolButtonOf(ui().actionStop)->click();
    for (CameraModel* camera : cameras) ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 0; }));
    for (const std::string& record : errors.containing("of 'grabber'")) ADD_FAILURE() << record;
}

TEST_F(MainWindowCameraActions, StartOnAllCamerasPassesOverTheCameraThatAcquires) {
    cameras[0]->SetState(2);
    ASSERT_TRUE(WaitFor([&] { return !Entry(ui().actionStart, 0)->isEnabled(); }));
    QToolButton* button = window->ToolButtonOf(ui().actionStart);
    ASSERT_TRUE(button->isEnabled());
    button->click();  // the default entry: on all cameras
    EXPECT_NE(cameras[1]->GetStreamHandle(), 0xFFFFFFFFu) << "camera 1 started";
    EXPECT_EQ(cameras[0]->GetStreamHandle(), 0xFFFFFFFFu) << "camera 0 acquires already";
    EXPECT_NE(window->pictureWindowOf(cameras[1]), nullptr);
}

// A camera whose start the library refuses, while the program prepares the
// camera's buffers or when the board starts the stream: the message names the
// library's status for that camera, also when another camera was opened last.
TEST_F(MainWindowCameraActions, AStartTheLibraryRefusesSaysTheLibrarysReason) {
    ASSERT_EQ(cameras[0]->GetStrategy(), CameraModel::ApplicationManagedQueue) << "the program's own buffers";
    FG_HANDLE_INFO& record = *FG_HANDLE_PTRS[0];
    VNHW_HANDLE_STRUCT& board = *VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(record.hwHandle)];
    const struct {
        const char* what;
        FGSTATUS status;
        std::function<void(const std::function<void()>&)> refusing;  // runs the start while the library refuses
    } cases[] = {
        {"the library makes no stream for the program's buffers", FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED,
         [&](const std::function<void()>& start) {
             const uint8_t queued = record.queuedBuffersSupported;
             record.queuedBuffersSupported = 0;
             start();
             record.queuedBuffersSupported = queued;
         }},
        {"the board starts no DMA stream", FGSTATUS_CANNOT_START_HW_STREAM,
         [&](const std::function<void()>& start) {
             std::shared_ptr<SystemController> system = std::move(board.systemController);
             start();
             board.systemController = std::move(system);
         }},
    };
    const QString prefix = QStringLiteral("Could not start acquisition, reason: ");
    QTextEdit* pane = window->findChild<SystemMessagesWindow*>()->contentWidget();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = pane->toPlainText().count(prefix);
        c.refusing([&] { Entry(ui().actionStart, 0)->trigger(); });
        const QString messages = pane->toPlainText();
        ASSERT_EQ(messages.count(prefix), before + 1) << messages.toStdString();
        const QString reason =
            messages.mid(messages.lastIndexOf(prefix) + prefix.size()).section(QLatin1Char('\n'), 0, 0);
        const QString status =
            QStringLiteral("status 0x") + QString::number(static_cast<uint32_t>(c.status), 16).toUpper();
        EXPECT_TRUE(reason.contains(status)) << reason.toStdString();
        EXPECT_NE(cameras[0]->GetState(), 2);
    }
}

TEST_F(MainWindowCameraActions, PictureCommandsWithoutAPictureWindowSaySoAndDoNothingElse) {
    using Command = void (MainWindow::*)();
    const Command commands[] = {&MainWindow::on_actionSave_picture_triggered,
                                &MainWindow::on_actionSave_raw_file_triggered,
                                &MainWindow::on_actionSave_video_buffer_triggered,
                                &MainWindow::on_actionZoomIn_triggered,
                                &MainWindow::on_actionZoomOut_triggered,
                                &MainWindow::on_actionZoomReset_triggered,
                                &MainWindow::on_actionZoomFit_triggered};
    ASSERT_EQ(window->ActivePictureWindow(), nullptr);
    int expected = 0;
    GuiTest::SystemMessages messages;
    for (Command command : commands) {
        (window.get()->*command)();
        EXPECT_EQ(messages.count("No active Picture Window to perform this command"), ++expected);
    }
    EXPECT_EQ(ui().mdiArea->subWindowList().size(), 0);
}

// With the advanced GUI, Pause has its tool button too; a camera that never
// started cannot be resumed, so every resume it gets fails with a message.
class MainWindowCameraActionsAdvanced : public MainWindowCameraActions {
protected:
    void SetUp() override {
        SaveSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.MainWindow.(Default)"), true);
        MainWindowCameraActions::SetUp();
    }
    void TearDown() override {
        MainWindowCameraActions::TearDown();
        SaveSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.MainWindow.(Default)"), false);
    }
};

TEST_F(MainWindowCameraActionsAdvanced, ACameraEntryActsOnceAlthoughItsToolButtonReportsItToo) {
    PictureWindowAction* pause = Entry(ui().actionPause, 1);
    ASSERT_NE(pause, nullptr);
    QToolButton* button = window->ToolButtonOf(ui().actionPause);
    ASSERT_TRUE(button->isEnabled());
    GuiTest::SystemMessages messages;
    // What a click in the button's menu does: the entry fires (unchecked:
    // resume), and the button reports the entry.
    pause->setChecked(true);
    pause->trigger();
    emit button->triggered(pause);
    EXPECT_EQ(messages.count("Could not pause camera 1"), 1) << messages.text().toStdString();
    EXPECT_EQ(messages.count("Could not pause camera 0"), 0);
    // The button's own entry resumes every camera.
    button->click();
    EXPECT_EQ(messages.count("Could not pause camera 0"), 1);
    EXPECT_EQ(messages.count("Could not pause camera 1"), 2);
}

}  // namespace MainWindowCameraActions_test
