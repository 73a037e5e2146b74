// The main window on the simulated demo board, in process: the mode table
// (title suffixes, removed menus and tool bars), a project created from the
// start dialog with its description tab, camera detection and acquisition
// start and stop, Save as (schema 2) and close; the recent-projects list; the
// tray endpoint of service-control mode answering and shutting down; the
// layout saved and restored; hiding and restoring the window's panes.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <QTextEdit>
#include <QTimer>

#include <deque>
#include <memory>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "VNTestProcess.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"
#include "ProjectModel.h"
#include "ProjectWindow.h"
#include "SystemMessagesWindow.h"
#include "TrayIcon.h"
#include "VNServiceClientMessenger.h"

namespace MainWindow_test {

using GuiTest::WaitFor;

// Records what the window shows in its tray.
class RecordingTrayIcon : public TrayIcon {
public:
    void setIcon(const QIcon& value) override { m_icon = value; ++iconChanges; }
    QIcon icon() const override { return m_icon; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setContextMenu(QMenu* value) override { m_menu = value; }
    QMenu* contextMenu() const override { return m_menu; }
    void setVisible(bool value) override { visible = value; }
    void showMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon, int) override {
        messages << title + "|" + text;
    }
    QObject* signalSource() override { return nullptr; }
    QStringList messages;
    QString toolTip;
    bool visible = false;
    int iconChanges = 0;

private:
    QIcon m_icon;
    QMenu* m_menu = nullptr;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TrayIcon::create = [this](QObject*) {
            auto icon = std::make_unique<RecordingTrayIcon>();
            tray = icon.get();
            return std::unique_ptr<TrayIcon>(std::move(icon));
        };
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        SaveSetting<QStringList>(SettingUser, QStringLiteral("RecentProjects"), QStringList());
    }
    std::unique_ptr<MainWindow> Make(bool service, bool camera) {
        MainWindowModes modes;
        modes.serviceControl = service;
        modes.cameraControl = camera;
        return std::make_unique<MainWindow>(modes);
    }
    static QStringList MenuTitles(MainWindow& window) {
        QStringList titles;
        for (QAction* action : window.pimpl()->form.menuBar->actions()) titles << action->menu()->objectName();
        return titles;
    }
    GuiTest::StartDialogScript script;
    QTemporaryDir dir;
    RecordingTrayIcon* tray = nullptr;
};

TEST_F(MainWindowTest, ModeTable) {
    // The service-control window initialises the library for this process
    // without video streams: the tests after it in the same process would
    // get no frames.
    VN_TEST_OWN_PROCESS();
    struct Case {
        bool service, camera;
        const char* suffix;
        bool fileMenu, serviceMenu, defaultToolBar, startVisible;
    };
    const Case cases[] = {
        {false, false, "", true, false, true, true},
        {false, true, " (Camera control only)", true, false, true, false},  // one "File" menu
        {true, false, " (Service Control)", false, true, false, true},
        {true, true, " (Service Control) (Camera control only)", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        if (!c.service) script.answers.push_back({4, 0, QString()});
        auto window = Make(c.service, c.camera);
        EXPECT_EQ(window->baseTitle().toStdString(), std::string("Zandrel 2023.1 SP 6") + c.suffix);
        const QStringList menus = MenuTitles(*window);
        EXPECT_EQ(menus.contains("menuFile"), c.fileMenu) << menus.join(',').toStdString();
        EXPECT_EQ(menus.contains("menuDeviceControl"), c.fileMenu);
        EXPECT_EQ(menus.contains("menuStream"), c.fileMenu);
        EXPECT_EQ(menus.contains("menuService"), c.serviceMenu);
        EXPECT_EQ(!window->pimpl()->form.defaultToolBar->isHidden(), c.defaultToolBar);
        if (!c.service) {
            EXPECT_EQ(window->pimpl()->form.actionStart->isVisible(), c.startVisible);
        }
        ASSERT_GE(window->grabberModels().size(), 1u);
        EXPECT_EQ(window->pimpl()->deviceCombo->currentIndex(), 0);
        if (!c.service) {
            EXPECT_TRUE(WaitFor([&] { return script.shown > 0; })) << "the start dialog at start";
        } else {
            EXPECT_EQ(window->pimpl()->projectWindows.size(), window->grabberModels().size());
        }
        script.shown = 0;
    }
}

// A first start with no service running and running without one not asked
// for: the messages say why the boards cannot be reached and what to do.
TEST_F(MainWindowTest, AStartWithoutTheServiceSaysHowToReachTheBoards) {
    // The library's first start-up, in a process where nothing started it.
    VN_TEST_OWN_PROCESS();
    GuiTest::SetDebug("VNFGLib.ServiceLessRun", 0);
    script.answers.push_back({4, 0, QString()});
    auto window = Make(false, false);
    EXPECT_TRUE(WaitFor([&] { return script.shown == 1; }));
    EXPECT_TRUE(script.lastDevices.isEmpty()) << script.lastDevices.join(',').toStdString();
    const QString shown = window->findChild<SystemMessagesWindow*>()->contentWidget()->toPlainText();
    EXPECT_EQ(shown.count(QStringLiteral("Failed to initialize VNFGLib: VNService is not running; start it, or set "
                                         "the debug setting VNFGLib.ServiceLessRun to 1")),
              1)
        << shown.toStdString();
}

TEST_F(MainWindowTest, NewProjectDetectSaveAndClose) {
    script.answers.push_back({2, 0, QString()});  // Create new project on device 0
    auto window = Make(false, false);
    ASSERT_TRUE(WaitFor([&] { return window->GetProjectWindow() != nullptr; }));
    EXPECT_TRUE(script.lastDevices.value(0).contains("VORN"));
    ProjectWindow* project = window->GetProjectWindow();
    EXPECT_EQ(project->tabText(0).toStdString(), "Description");
    EXPECT_EQ(window->pimpl()->form.dockWidgetProject->widget(), project);
    EXPECT_TRUE(window->windowTitle().endsWith("Project: <New unnamed>"));
    EXPECT_TRUE(window->pimpl()->form.actionSave_as->isEnabled());

    window->pimpl()->form.actionDetect_cameras->trigger();
    GrabberModel* grabber = window->GetCurrentGrabberModel();
    ASSERT_EQ(grabber->GetDetectedCameras(), 2);
    ASSERT_TRUE(WaitFor([&] { return grabber->OpenCamerasCount() == 2; }));
    // Start stands on the tool bar as a tool button with an entry per camera.
    ASSERT_TRUE(window->ToolButtonOf(window->pimpl()->form.actionStart)->isEnabled());

    const QString saved = dir.filePath("journey");
    ProjectWindow::saveFileDialog = [&](QWidget*, bool) { return saved; };
    window->pimpl()->form.actionSave_as->trigger();
    ProjectWindow::saveFileDialog = [](QWidget*, bool) { return QString(); };
    QFile file(saved + ".fgprj");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("Schema version").toInt(), 2);
    EXPECT_EQ(window->currentProjectPath().toStdString(), (saved + ".fgprj").toStdString());

    script.answers.push_back({4, 0, QString()});  // after Close the start dialog comes back: Exit
    const int before = script.shown;
    window->pimpl()->form.actionClose->trigger();
    EXPECT_EQ(window->GetProjectWindow(), nullptr);
    EXPECT_EQ(window->windowTitle(), window->baseTitle());
    EXPECT_FALSE(window->pimpl()->form.actionSave->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return script.shown == before + 1; }));
}

TEST_F(MainWindowTest, RecentProjectsKeepTheLastFiveMostRecentFirst) {
    script.answers.push_back({4, 0, QString()});
    auto window = Make(false, false);
    EXPECT_TRUE(WaitFor([&] { return script.shown == 1; }));
    for (QAction* action : window->recentProjectActions()) EXPECT_FALSE(action->isVisible());
    QStringList paths;
    for (int i = 0; i < 6; ++i) {
        paths << dir.filePath(QStringLiteral("p%1.fgprj").arg(i));
        window->AddRecentProject(paths.last());
    }
    QStringList stored = InitSetting<QStringList>(SettingUser, QStringLiteral("RecentProjects"), QStringList());
    EXPECT_EQ(stored.join(',').toStdString(),
              QStringList({paths[5], paths[4], paths[3], paths[2], paths[1]}).join(',').toStdString());
    window->AddRecentProject(paths[3]);
    stored = InitSetting<QStringList>(SettingUser, QStringLiteral("RecentProjects"), QStringList());
    EXPECT_EQ(stored.join(',').toStdString(),
              QStringList({paths[3], paths[5], paths[4], paths[2], paths[1]}).join(',').toStdString());
    const QList<QAction*> actions = window->recentProjectActions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text().toStdString(), "&1 p3.fgprj");
    EXPECT_EQ(actions[0]->data().toString(), paths[3]);
    EXPECT_TRUE(actions[4]->isVisible());
}

TEST_F(MainWindowTest, ServiceControlTrayAnswersAndShutsDown) {
    // The service-control window initialises the library for this process
    // without video streams: the tests after it in the same process would
    // get no frames.
    VN_TEST_OWN_PROCESS();
    auto window = Make(true, false);
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    VNServiceClientMessenger client("VNTray");
    const std::string unknown = "T:Hello:";
    ASSERT_GT(client.Send(unknown.data(), unknown.size(), 0), 0);
    EXPECT_EQ(client.Recv(), "T:NACK:Unrecognized request 'T:Hello:'");
    GrabberModel* grabber = window->grabberModels().front();
    const VN_DEVICE_INFO& info = grabber->GetDeviceInfo();
    const std::string warm = "J:DeviceTemperature:{\"S\":\"W\",\"T\":70,\"PCI\":{\"nBus\":" + std::to_string(info.bus) +
                             ",\"nSlot\":" + std::to_string(info.slot) +
                             ",\"nFunction\":" + std::to_string(info.function) + "}}";
    ASSERT_GT(client.Send(warm.data(), warm.size(), 0), 0);
    EXPECT_EQ(client.Recv(), "T:NACK:");
    ASSERT_EQ(window->trayIcon(), tray);
    EXPECT_TRUE(WaitFor([&] { return grabber->trayTemperatureState == 2; })) << "tray state 2";
    // The board's own notices (its firmware limitation) may come first.
    const QStringList temperature = tray->messages.filter(QStringLiteral("VORN Temperature control|"));
    ASSERT_EQ(temperature.size(), 1) << tray->messages.join('\n').toStdString();
    EXPECT_TRUE(temperature[0].startsWith("VORN Temperature control|" + grabber->GetDescriptionString()));
    EXPECT_TRUE(temperature[0].endsWith(QStringLiteral("Reached high temperature (70\u00B0C)")))
        << temperature[0].toStdString();
    ASSERT_GT(client.Send("T:Shutdown:", 0, 0), 0);
    EXPECT_EQ(client.Recv(), "T:ACK:");
}

TEST_F(MainWindowTest, LayoutIsSavedAndRestored) {
    script.answers.push_back({4, 0, QString()});
    {
        auto window = Make(false, false);
        EXPECT_TRUE(WaitFor([&] { return script.shown == 1; }));
        window->pimpl()->form.dockWidgetProject->hide();
        window->resize(900, 500);
        EXPECT_TRUE(window->close()) << "closing saves the layout";
    }
    script.answers.push_back({4, 0, QString()});
    auto window = Make(false, false);
    EXPECT_TRUE(WaitFor([&] { return script.shown == 2; }));
    EXPECT_FALSE(window->pimpl()->form.dockWidgetProject->toggleViewAction()->isChecked());
    EXPECT_EQ(window->size(), QSize(900, 500));
    EXPECT_TRUE(window->pimpl()->form.dockWidgetSystemMessages->toggleViewAction()->isChecked());
}

TEST_F(MainWindowTest, ChildrenHiddenAndRestored) {
    script.answers.push_back({4, 0, QString()});
    auto window = Make(false, false);
    EXPECT_TRUE(WaitFor([&] { return script.shown == 1; }));
    QDockWidget* project = window->pimpl()->form.dockWidgetProject;
    QDockWidget* messages = window->pimpl()->form.dockWidgetSystemMessages;
    project->hide();
    ASSERT_TRUE(messages->isVisible());
    window->pimpl()->setChildrenVisible(false);
    EXPECT_FALSE(messages->isVisible());
    EXPECT_FALSE(messages->toggleViewAction()->isChecked());
    window->pimpl()->setChildrenVisible(true);
    EXPECT_TRUE(messages->isVisible());
    EXPECT_TRUE(messages->toggleViewAction()->isChecked());
    EXPECT_FALSE(project->isVisible());
    EXPECT_TRUE(window->pimpl()->form.centralWidget->isVisible());
}

// The program's Exit and the tray's shutdown ask the application to quit;
// with no application loop running, that request stayed and made every
// later dialog of the same process close before it was seen. The tests'
// main takes it back before each test.
TEST(PendingQuit, IsTakenBackSoThatTheNextLoopWaitsAgain) {
    QCoreApplication::quit();
    GuiTest::ClearPendingQuit();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 7) << "an event loop ended by the earlier quit returns -1";
}

}  // namespace MainWindow_test
