// The main window's colour-correction dock and a camera opened on its own, on
// the simulated demo board (two cameras), in process: a new project gives the
// dock the grabber's mixer and shows it as the user left it; a camera opened
// outside a scan (as the cameras page does) gets its acquisition entries and
// its colour panels; the selected camera decides the dock's panel and title.
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

#include "CameraModel.h"
#include "ColorCorrectionTabWidget.h"
#include "ColorCorrectionsContainer.h"
#include "color_wheels_bars_widget.h"
#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"
#include "PictureWindowAction.h"
#include "ProjectModel.h"
#include "RGB_Mixer.h"

namespace MainWindowColourDock_test {

using GuiTest::WaitFor;

class MainWindowColourDock : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        GuiTest::SetConf("MonitorSystemState.(Default)", 0);
        // The dock exists only where colour correction is available; a
        // service-control window of an earlier test stores its own default
        // (off) for that.
        SaveSetting<int>(SettingConf, QStringLiteral("GUI.Colorcorrection.(Default)"), 1);
    }
    void Open(bool dockShown) {
        SaveSetting<int>(SettingConf, QStringLiteral("GUI.Colorcorrection.Show"), dockShown ? 1 : 0);
        // No dock layout of an earlier window: the dock shows as the setting says.
        SaveSetting<QByteArray>(SettingUser, QStringLiteral("DocksVisibilities.windowState"), QByteArray());
        script.answers.push_back({2, 0, QString()});
        window = std::make_unique<MainWindow>(MainWindowModes{});
        ASSERT_TRUE(WaitFor([&] { return window->GetProjectWindow() != nullptr; }));
        grabber = window->GetCurrentGrabberModel();
        ASSERT_NE(ui().dockColorCorrectionTabWidget, nullptr);
    }
    void TearDown() override {
        if (window) {
            script.answers.push_back({4, 0, QString()});
            window->pimpl()->CloseCurrentProject();
            window.reset();
        }
        SaveSetting<int>(SettingConf, QStringLiteral("GUI.Colorcorrection.Show"), 0);
        // The shown dock stays out of the layout later windows restore.
        SaveSetting<QByteArray>(SettingUser, QStringLiteral("DocksVisibilities.windowState"), QByteArray());
        GuiTest::SetConf("MonitorSystemState.(Default)", 1);
    }
    Ui_MainWindow& ui() { return window->pimpl()->form; }
    ColorCorrectionTabWidget* colour() { return ui().dockColorCorrectionTabWidget; }

    GuiTest::StartDialogScript script;
    std::unique_ptr<MainWindow> window;
    GrabberModel* grabber = nullptr;
};

TEST_F(MainWindowColourDock, ANewProjectGivesTheDockTheGrabbersMixerAndShowsItAsLeft) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        ASSERT_NO_FATAL_FAILURE(Open(shown));
        EXPECT_EQ(colour()->mixer()->model(), static_cast<VORN_ParameterModel*>(grabber));
        EXPECT_EQ(colour()->mixer()->isEnabled(), !grabber->IsGenerator() && !grabber->IsVirtualDevice());
        EXPECT_EQ(ui().dockWidgetColorCorrection->isVisible(), shown);
        // The dock's state outlives the window that showed it.
        window.reset();
        EXPECT_EQ(InitSetting<int>(SettingConf, QStringLiteral("GUI.Colorcorrection.Show"), 0), shown ? 1 : 0);
        TearDown();
        script.answers.clear();
    }
}

TEST_F(MainWindowColourDock, ACameraOpenedOutsideAScanGetsItsEntriesAndItsColourPanels) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    window->onActionScanWithoutOpenTriggered();
    ASSERT_EQ(grabber->GetDetectedCameras(), 2);
    ASSERT_EQ(grabber->OpenCamerasCount(), 0);
    EXPECT_FALSE(ui().actionStart->isEnabled()) << "nothing to start yet";

    // The cameras page opens the selected camera through the grabber model.
    ASSERT_TRUE(grabber->OpenCamera(1, QString(), QString()));
    CameraModel* camera = grabber->GetCamera(1);
    QToolButton* start = window->ToolButtonOf(ui().actionStart);
    ASSERT_NE(start, nullptr) << "the open camera's acquisition entries";
    EXPECT_TRUE(start->isEnabled());
    PictureWindowAction* entry = window->GetCameraAction(ui().actionStart, camera);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(start->menu()->actions().contains(entry));

    EXPECT_NE(colour()->barsContainer()->panel(camera), nullptr);
    EXPECT_EQ(colour()->tabWidget()->currentIndex(), 1) << "the camera's colour bars";
}

TEST_F(MainWindowColourDock, TheSelectedCameraDecidesTheDocksPanelAndTitle) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ui().actionDetect_cameras->trigger();
    ASSERT_TRUE(WaitFor([&] { return grabber->OpenCamerasCount() == 2; }));
    ProjectModel* project = window->GetProjectModel();
    for (const int index : {0, 1, 0}) {
        SCOPED_TRACE(index);
        project->SetSelectedCamera(index);
        CameraModel* camera = grabber->GetCamera(index);
        ASSERT_TRUE(WaitFor([&] {
            return colour()->barsContainer()->currentWidget() == colour()->barsContainer()->panel(camera) &&
                   colour()->barsContainer()->panel(camera) != nullptr;
        }));
        EXPECT_EQ(ui().dockWidgetColorCorrection->windowTitle(), QStringLiteral("Color Correction : Camera %1").arg(index));
        EXPECT_TRUE(ui().dockWidgetColorCorrection->isVisible());
    }
}

}  // namespace MainWindowColourDock_test
