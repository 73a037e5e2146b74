// The main window's camera detection moved off the GUI thread by the alpha
// settings "ScanCamerasThread" and "OpenCamerasThread", on the simulated demo
// board (two cameras), in process: the scan thread's pass keeps open cameras
// open even for a full rescan, and the open thread opens every detected
// camera even after "Scan without open"; both passes end in the window's own
// completion steps (messages, per-camera entries).
#include <gtest/gtest.h>

#include <QAction>
#include <QToolButton>

#include <memory>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"

namespace MainWindowScanThreads_test {

using GuiTest::WaitFor;

// Fixture that runs the real window in process: Open() stores the two thread settings, answers the
// start dialog and waits for a project, so a test body begins with a window whose grabber can be
// used.
class MainWindowScanThreads : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        GuiTest::SetConf("MonitorSystemState.(Default)", 0);
    }
    // The settings are stored before the window is built, so it finds them from its start. Answer
    // 2 picks a new project in the start dialog; it is queued first because the dialog takes its
    // answers from the script.
    void Open(bool scanThread, bool openThread) {
        SaveSetting<bool>(SettingAlpha, QStringLiteral("ScanCamerasThread"), scanThread);
        SaveSetting<bool>(SettingAlpha, QStringLiteral("OpenCamerasThread"), openThread);
        script.answers.push_back({2, 0, QString()});
        window = std::make_unique<MainWindow>(MainWindowModes{});
        ASSERT_TRUE(WaitFor([&] { return window->GetProjectWindow() != nullptr; }));
        grabber = window->GetCurrentGrabberModel();
    }
    // The order matters: the grabber is stopped while its project still exists, and answer 4
    // (exit) is queued before the project closes, because closing brings the start dialog back.
    // The settings are then reset, since stored values outlive the window and would reach later
    // tests.
    void TearDown() override {
        if (window) {
            grabber->Stop(nullptr);
            script.answers.push_back({4, 0, QString()});
            window->pimpl()->CloseCurrentProject();
            window.reset();
        }
        SaveSetting<bool>(SettingAlpha, QStringLiteral("ScanCamerasThread"), false);
        SaveSetting<bool>(SettingAlpha, QStringLiteral("OpenCamerasThread"), false);
        GuiTest::SetConf("MonitorSystemState.(Default)", 1);
    }
    Ui_MainWindow& ui() { return window->pimpl()->form; }

    GuiTest::StartDialogScript script;
    std::unique_ptr<MainWindow> window;
    // Borrowed from the window, which owns it; not to be used once the project is closed.
    GrabberModel* grabber = nullptr;
};

TEST_F(MainWindowScanThreads, TheScanThreadKeepsOpenCamerasOpenEvenForAFullRescan) {
    Open(false, false);
    ui().actionDetect_cameras->trigger();
    ASSERT_TRUE(WaitFor([&] { return grabber->OpenCamerasCount() == 2; }));
    // The model pointers are kept to show later that the rescan did not swap the cameras for new
    // objects.
    CameraModel* cameras[2] = {grabber->GetCamera(0), grabber->GetCamera(1)};

    // Switched on only now, so the first detection ran with the setting off and the rescan is the
    // pass that has to pick it up.
    SaveSetting<bool>(SettingAlpha, QStringLiteral("ScanCamerasThread"), true);
    GuiTest::SystemMessages messages;
    window->onActionFullCamerasRescanTriggered();
    ASSERT_TRUE(WaitFor([&] { return messages.text().contains("Camera detection completed. Found 2 camera(s)"); }))
        << messages.text().toStdString();
    ASSERT_TRUE(WaitFor([&] { return messages.text().contains("2 camera(s) opened"); })) << messages.text().toStdString();
    // The final IsOpen() check would also pass for a camera closed and opened again; only the lack
    // of a "Closed" message shows that it stayed open throughout.
    EXPECT_FALSE(messages.text().contains("': Closed")) << messages.text().toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(grabber->GetCamera(i), cameras[i]);
        EXPECT_TRUE(cameras[i]->IsOpen());
    }
    EXPECT_TRUE(window->pimpl()->detectCamerasButton->isEnabled());
}

TEST_F(MainWindowScanThreads, TheOpenThreadOpensEveryDetectedCameraEvenAfterAScanWithoutOpen) {
    Open(false, true);
    GuiTest::SystemMessages messages;
    window->onActionScanWithoutOpenTriggered();
    ASSERT_TRUE(WaitFor([&] { return grabber->OpenCamerasCount() == 2; })) << messages.text().toStdString();
    // Waited for separately: the open count can reach 2 before the window has added the cameras'
    // entries and enabled the Start button.
    ASSERT_TRUE(WaitFor([&] {
        QToolButton* start = window->ToolButtonOf(ui().actionStart);
        return start && start->isEnabled();
    })) << "the opened cameras' entries";
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(window->GetCameraAction(ui().actionStart, grabber->GetCamera(i)), nullptr);
    EXPECT_TRUE(WaitFor([&] { return messages.text().contains("2 camera(s) opened"); })) << messages.text().toStdString();
}

}  // namespace MainWindowScanThreads_test
