// Edge cases of the main window on the simulated demo board, in process: a
// stored device index outside the selector, a start dialog closed without a
// choice, the grabber's start request after several projects, camera
// detection while connections are monitored and the entry that monitors
// them, and tiling the picture windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <memory>

#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"
#include "SystemMessagesWindow.h"

namespace MainWindowEdgeCases_test {

using GuiTest::WaitFor;

// Drives a real MainWindow through queued start-dialog answers and judges it by the text of its
// system messages and the state of its widgets. Answers are used in the order they were queued, so
// each has to be in the script before the step that opens the dialog. Open leads to a window with
// a project; tests that need none build the window themselves with an Exit answer. TearDown closes
// what is still open and restores the stored device index and system monitoring for the tests that
// follow.
class MainWindowEdgeCases : public ::testing::Test {
protected:
    // These values have to stand before a window is built, so they are set here and not in Open.
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        GuiTest::SetConf("MonitorSystemState.(Default)", 0);
    }
    void TearDown() override {
        // Tests that reset the window themselves skip this part. For the others the Exit answer is
        // queued first, because the start dialog comes back once a project is closed and would
        // find no answer.
        if (window) {
            script.answers.push_back({4, 0, QString()});
            window->pimpl()->CloseCurrentProject();
            window.reset();
        }
        // Written after the window is gone, so that nothing it stores while closing can replace
        // the restored value.
        SaveSetting<int>(SettingUser, QStringLiteral("DefaultDeviceIndex"), 0);
        GuiTest::SetConf("MonitorSystemState.(Default)", 1);
    }
    // The answer goes behind those a test has queued already, so a test can put other dialogs
    // first. A failed ASSERT leaves only this function, not the test that called it.
    void Open() {
        script.answers.push_back({2, 0, QString()});
        window = std::make_unique<MainWindow>(MainWindowModes{});
        ASSERT_TRUE(WaitFor([&] { return window->GetProjectWindow() != nullptr; }));
    }
    // Needs a window: valid only after Open or after the test has built one itself.
    Ui_MainWindow& ui() { return window->pimpl()->form; }

    GuiTest::StartDialogScript script;
    // Declared after the script, so it is destroyed first and the script is still there while the
    // window goes down.
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowEdgeCases, AStoredDeviceIndexOutsideTheSelectorFallsBackToTheFirstRow) {
    // With one row only index 0 is valid: 1 is the first value past the end, 7 is far outside, and
    // -1 is what a combo box uses for no selection.
    for (const int stored : {-1, 1, 7}) {  // the demo board is the only row
        SCOPED_TRACE(stored);
        SaveSetting<int>(SettingUser, QStringLiteral("DefaultDeviceIndex"), stored);
        script.answers.push_back({4, 0, QString()});
        window = std::make_unique<MainWindow>(MainWindowModes{});
        // The window's own system messages (its device replaced any other).
        const QString shown = window->findChild<SystemMessagesWindow*>()->contentWidget()->toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("Requested device index %1 is out of range, reseting it to 0").arg(stored)))
            << shown.toStdString();
        EXPECT_EQ(window->pimpl()->deviceCombo->currentIndex(), 0);
        EXPECT_EQ(window->GetCurrentGrabberModel(), window->grabberModels().front());
        EXPECT_TRUE(WaitFor([&] { return script.answers.empty(); }));
        EXPECT_EQ(script.lastIndex, 0) << "the start dialog shows the row the window took";
        // Without this, the next assignment would build the new window while the old one is still
        // alive.
        window.reset();
    }
}

TEST_F(MainWindowEdgeCases, AStartDialogClosedWithoutAChoiceComesBack) {
    // Queued before Open adds its own answer, so the first dialog closes with no choice and the
    // second creates the project, which gives the count of 2.
    script.answers.push_back({0, -1, QString()});
    Open();
    EXPECT_EQ(script.shown, 2);
}

// Open makes the first project and the loop's first round the second; the second round answers
// Exit and leaves none. The start request is then refused with a message, and the number of new
// messages shows how often the request was handled. A connection added with each project would
// give 2 instead of 1.
TEST_F(MainWindowEdgeCases, TheGrabbersStartRequestStartsOnceWhateverTheProjectsBefore) {
    Open();
    GrabberModel* grabber = window->GetCurrentGrabberModel();
    for (int project = 0; project < 2; ++project) {  // two projects on the same grabber
        script.answers.push_back({project == 0 ? 2 : 4, 0, QString()});
        ui().actionNew_Project->trigger();
    }
    ASSERT_TRUE(script.answers.empty());
    ASSERT_EQ(window->GetProjectWindow(), nullptr) << "the last start dialog was left with Exit";
    const QString text = window->findChild<SystemMessagesWindow*>()->contentWidget()->toPlainText();
    // Counted beforehand, because the pane keeps its earlier text and only the difference belongs
    // to this request.
    const int before = text.count(QStringLiteral("Cannot start acquisition without project"));
    emit grabber->startRequest();
    const QString after = window->findChild<SystemMessagesWindow*>()->contentWidget()->toPlainText();
    EXPECT_EQ(after.count(QStringLiteral("Cannot start acquisition without project")), before + 1);
}

TEST_F(MainWindowEdgeCases, DetectionWhileConnectionsAreMonitoredIsRefused) {
    Open();
    GrabberModel* grabber = window->GetCurrentGrabberModel();
    {
        // The blocker holds back the toggled signal, so the action is checked but nothing starts
        // monitoring. The refusal therefore has to come from the check state alone.
        const QSignalBlocker blocker(ui().actionMonitorCameraConnection);  // no monitor of the model's
        ui().actionMonitorCameraConnection->setChecked(true);
    }
    GuiTest::SystemMessages messages;
    window->DetectCameras(true);
    EXPECT_TRUE(messages.text().contains("Connection is currently being monitored in background. Stop monitoring (in "
                                         "submenu) to perform detection explicitly."))
        << messages.text().toStdString();
    EXPECT_FALSE(messages.text().contains("Scanning connected cameras"));
    EXPECT_EQ(grabber->OpenCamerasCount(), 0);
    {
        // Unchecked under a blocker again, so that closing the window in TearDown meets no
        // half-set monitoring state.
        const QSignalBlocker blocker(ui().actionMonitorCameraConnection);
        ui().actionMonitorCameraConnection->setChecked(false);
    }
}

TEST_F(MainWindowEdgeCases, ConnectionMonitoringStandsInTheDetectMenuWithoutItsIcon) {
    for (const bool monitoring : {false, true}) {
        SCOPED_TRACE(monitoring);
        // Saved before the window is built, because the detect menu is examined just as the
        // constructor leaves it.
        SaveSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.CXPConnectionMonitoring"), monitoring);
        script.answers.push_back({4, 0, QString()});
        window = std::make_unique<MainWindow>(MainWindowModes{});
        QAction* action = ui().actionMonitorCameraConnection;
        const QList<QAction*> entries = window->pimpl()->detectCamerasButton->menu()->actions();
        EXPECT_EQ(entries.contains(action), monitoring);
        if (monitoring) {
            EXPECT_FALSE(action->isIconVisibleInMenu());
            EXPECT_FALSE(action->icon().isNull()) << "the action keeps its icon for the tool bars";
        }
        EXPECT_FALSE(ui().defaultToolBar->actions().contains(action));
        EXPECT_TRUE(WaitFor([&] { return script.answers.empty(); }));
        window.reset();
    }
    // TearDown does not know this setting, so the test puts it back itself.
    SaveSetting<bool>(SettingConf, QStringLiteral("AdvancedGui.CXPConnectionMonitoring"), false);
}

TEST_F(MainWindowEdgeCases, TilingSharesTheAreaAmongThePictureWindows) {
    Open();
    QMdiArea* area = ui().mdiArea;
    // With no picture windows there is no count to divide the area by, so both calls have to leave
    // it untouched.
    window->on_actionTile_Vertically_triggered();  // nothing to tile
    window->on_actionTile_Horizontally_triggered();
    EXPECT_TRUE(area->subWindowList().isEmpty());
    for (int i = 0; i < 3; ++i) area->addSubWindow(new QWidget)->show();
    // Fixes the numbers below. Three rows share a height of 100 as 100 / 3 = 33 in whole pixels,
    // so they start at 0, 33 and 66; three columns share a width of 300 as 100 each and start at
    // 0, 100 and 200.
    area->setFixedSize(300, 100);
    struct Case {
        void (MainWindow::*tile)();
        QRect second, third;
    };
    const Case cases[] = {
        {&MainWindow::on_actionTile_Vertically_triggered, QRect(0, 33, 300, 33), QRect(0, 66, 300, 33)},
        {&MainWindow::on_actionTile_Horizontally_triggered, QRect(100, 0, 100, 100), QRect(200, 0, 100, 100)},
    };
    for (const Case& c : cases) {
        (window.get()->*c.tile)();
        // The list comes in creation order by default, not in stacking order, so the indexes match
        // the order in which the windows were added.
        const QList<QMdiSubWindow*> windows = area->subWindowList();
        ASSERT_EQ(windows.size(), 3);
        EXPECT_EQ(windows[0]->pos(), QPoint(0, 0));
        EXPECT_EQ(windows[1]->geometry(), c.second);
        EXPECT_EQ(windows[2]->geometry(), c.third);
    }
}

}  // namespace MainWindowEdgeCases_test
