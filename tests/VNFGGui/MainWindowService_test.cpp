// The main window's service control and notices without the service: the
// service state shown when the service does not answer, the start switch that
// cannot start it, PoCXP switching refused while the service monitors it and
// the PoCXP actions following "PoCXPAutoActive", the PCI notice that the tray
// listener reads back, the firmware-update question, the help documents
// opened as local files, the diagnostic script started with its arguments,
// and the non-default settings reported once each.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSettings>
#include <QToolButton>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

#include <memory>
#include <vector>

#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "VNTestProcess.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"
#include "NodeDescriptor.h"
#include "SystemMessagesWindow.h"
#include "TrayIcon.h"
#include "TrayRequest.h"

namespace MainWindowService_test {

using GuiTest::WaitFor;

// Fixture that replaces the window's two ways out of the process, opening a URL and starting a
// program, with recorders. Tests then compare what was requested, and nothing is launched on the
// machine.
class MainWindowService : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        // The hook is static and the lambda holds this fixture's pointer, so it has to be replaced
        // again before the fixture is destroyed; TearDown() does that.
        MainWindow::openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return openResult;
        };
        MainWindow::startDetached = [this](const QString& program, const QStringList& arguments) {
            // The program goes in front of its arguments, so a test can compare a whole start as
            // one list.
            started.push_back(QStringList{program} + arguments);
            return true;
        };
    }
    void TearDown() override {
        MainWindow::openUrl = [](const QUrl&) { return false; };
        MainWindow::startDetached = [](const QString&, const QStringList&) { return false; };
        qunsetenv("VORN_ZANDREL_DOCS");
    }
    // Builds a window in one of two modes. Without service control the start dialog appears and is
    // answered with 4 (exit), which leaves a window with no project chosen; the wait makes sure
    // the answer was taken. With service control no answer is queued or awaited. The caller owns
    // the window, and messages points at the newest one, so it may be read only while that window
    // lives.
    std::unique_ptr<MainWindow> Make(bool service = false) {
        if (!service) script.answers.push_back({4, 0, QString()});
        MainWindowModes modes;
        modes.serviceControl = service;
        auto window = std::make_unique<MainWindow>(modes);
        messages.window = window.get();
        if (!service) {
            EXPECT_TRUE(WaitFor([&] { return script.answers.empty(); }));
        }
        return window;
    }
    // What the window's system-messages pane shows, as text.
    struct PaneMessages {
        MainWindow* window = nullptr;
        QTextEdit* pane() const { return window->findChild<SystemMessagesWindow*>()->contentWidget(); }
        QString text() const {
            // Messages may still be waiting in the event queue; without this they would be missing
            // from the pane's text.
            QCoreApplication::processEvents();
            return pane()->toPlainText();
        }
        // Counts occurrences of the part in the whole pane, not lines, so a test that expects one
        // should clear the pane first.
        int count(const QString& part) const { return text().count(part); }
        void clear() { pane()->clear(); }
    };
    GuiTest::StartDialogScript script;
    PaneMessages messages;
    std::vector<QUrl> opened;
    std::vector<QStringList> started;
    // What the replaced openUrl returns; a test sets it to false to reach the window's failure
    // message.
    bool openResult = true;
};

TEST_F(MainWindowService, WithoutTheServiceItsControlsShowItStoppedAndStartingItFails) {
    // The service-control window initialises the library for this process
    // without video streams: the tests after it in the same process would
    // get no frames.
    VN_TEST_OWN_PROCESS();
    // Off only while the window is built and back on straight after, because the stored setting
    // outlives this window.
    SaveSetting<bool>(SettingDebug, QStringLiteral("DaemonTrayIcon"), false);
    auto window = Make(true);
    SaveSetting<bool>(SettingDebug, QStringLiteral("DaemonTrayIcon"), true);
    Ui_MainWindow& ui = window->pimpl()->form;
    EXPECT_TRUE(messages.text().contains(QStringLiteral("Service is not running, please start it")));
    // Called directly so that the checks below see a fresh state without waiting for the window to
    // refresh itself.
    window->UpdateGUI_ServiceState();
    EXPECT_FALSE(ui.actionStart_service->isChecked());
    EXPECT_FALSE(ui.actionStart_service->isEnabled());
    EXPECT_EQ(ui.actionStart_service->toolTip(), QStringLiteral("Can't start/stop services, restart as administartor"));
    EXPECT_FALSE(ui.actionActivate_service->isChecked()) << "not running counts as suspended";
    EXPECT_FALSE(ui.actionActivate_service->isEnabled());
    // An index of -1 is the combo box's "nothing selected": with no service to ask, no log channel
    // is shown as the current one.
    EXPECT_EQ(window->pimpl()->serviceLogChannelCombo->currentIndex(), -1);
    EXPECT_FALSE(window->pimpl()->serviceLogChannelCombo->isEnabled());

    messages.clear();
    // The controller leaves the service to the system's service manager and
    // says so through its own logger.
    GuiTest::LoggerTexts controller("VNServiceController");
    // The slots are called directly because the actions are disabled, and trigger() does nothing
    // on a disabled action.
    window->on_actionStart_service_toggled(true);
    EXPECT_TRUE(messages.text().contains(QStringLiteral("Could not start service")));
    EXPECT_FALSE(ui.actionStart_service->isChecked()) << "the switch follows the service";
    window->on_actionStart_service_toggled(false);
    EXPECT_TRUE(messages.text().contains(QStringLiteral("Could not stop service")));
    // One record for each direction: the start request and the stop request each reach the
    // controller once, and resetting the switch afterwards does not send another.
    EXPECT_EQ(controller.Count("started by the system's service manager"), 1);
    EXPECT_EQ(controller.Count("stopped by the system's service manager"), 1);
    window->on_actionActivate_service_toggled(true);
    EXPECT_TRUE(messages.text().contains(QStringLiteral("Could not activate service")));
    EXPECT_FALSE(ui.actionActivate_service->isChecked());
}

// The service-control window offers camera-connection monitoring in the
// detect-cameras menu unless "AdvancedGui.CXPConnectionMonitoring" is off; a
// missing setting is written with its default, on.
TEST_F(MainWindowService, ServiceControlOffersConnectionMonitoringUnlessItsSettingIsOff) {
    // This test builds service-control windows as well, so it needs its own process for the same
    // reason as the test before it.
    VN_TEST_OWN_PROCESS();
    // The settings object itself is used, because the test has to remove the key, and saving a
    // value cannot produce a missing one.
    auto* store = static_cast<QSettings*>(VORNGuiSettings::publishedPointer("pVORNSettings"));
    ASSERT_NE(store, nullptr);
    const QString key = VORNGuiSettings::fullKey(SettingConf, QStringLiteral("AdvancedGui.CXPConnectionMonitoring"));
    SaveSetting<bool>(SettingDebug, QStringLiteral("DaemonTrayIcon"), false);
    // A missing key must offer the action and leave true in the store; a stored "false" must hide
    // it and stay false.
    const struct {
        const char* stored;  // null: no such key
        bool offered;
    } cases[] = {{nullptr, true}, {"false", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        if (c.stored)
            store->setValue(key, QString::fromLatin1(c.stored));
        else
            store->remove(key);
        // A new window for each case, built after the store is prepared, since the menu is checked
        // as construction left it.
        auto window = Make(true);
        QAction* action = window->pimpl()->form.actionMonitorCameraConnection;
        QToolButton* button = window->pimpl()->detectCamerasButton;
        // A window without the button counts as not offering the action.
        EXPECT_EQ(button != nullptr && button->menu()->actions().contains(action), c.offered);
        // An absent key would read as false here, so true in the first case proves that the
        // default was written.
        EXPECT_EQ(store->value(key).toBool(), c.offered);
    }
    SaveSetting<bool>(SettingDebug, QStringLiteral("DaemonTrayIcon"), true);
    // Leaves the key missing rather than holding the last case's "false", which would hide the
    // action from later windows.
    store->remove(key);
}

TEST_F(MainWindowService, PoCXPSwitchingIsRefusedWhileTheServiceMonitorsIt) {
    auto window = Make();
    Ui_MainWindow& ui = window->pimpl()->form;
    ASSERT_NE(ui.actionPoCXP_Monitor, nullptr);
    {
        // Ticks the monitor action without emitting its signals, so the window sees the monitored
        // state but no handler tries to reach a service. The blocker ends with the block, before
        // the actions under test are triggered.
        const QSignalBlocker blocker(ui.actionPoCXP_Monitor);
        ui.actionPoCXP_Monitor->setChecked(true);
    }
    for (QAction* action : {ui.actionPoCXP_ON, ui.actionPoCXP_OFF}) {
        // Cleared for each action, so the count of one below belongs to that action alone.
        messages.clear();
        // trigger() is ignored on a disabled action, so the action is enabled first to make sure
        // the refusal comes from its handler.
        action->setEnabled(true);
        action->trigger();
        EXPECT_EQ(messages.count(QStringLiteral("PoCXP is currently being monitored in background.")), 1);
    }
}

TEST_F(MainWindowService, EveryPartOfTheWindowLogsThroughItsOneLogger) {
    // "LogLevel.MainWindow" governs the whole window: the service and PoCXP
    // controls, camera detection and the tray requests write through the
    // logger "MainWindow".
    auto window = Make();
    Ui_MainWindow& ui = window->pimpl()->form;
    GuiTest::LoggerTexts records("MainWindow");
    {
        // Both monitor actions are ticked with their signals blocked, so only their state changes;
        // the PoCXP switch and the camera detection below each find their own monitor on and
        // refuse.
        const QSignalBlocker pocxp(ui.actionPoCXP_Monitor);
        ui.actionPoCXP_Monitor->setChecked(true);
        const QSignalBlocker cameras(ui.actionMonitorCameraConnection);
        ui.actionMonitorCameraConnection->setChecked(true);
    }
    ui.actionPoCXP_ON->setEnabled(true);
    ui.actionPoCXP_ON->trigger();
    window->on_actionDetect_cameras_triggered();
    // The text has the "T:" start of a tray request but a kind the decoder does not know, which
    // makes it log the third record checked below.
    EXPECT_EQ(DecodeTrayRequest("T:Nonsense:").kind, TrayRequest::Unrecognized);
    EXPECT_TRUE(records.contains("PoCXP is currently being monitored in background."));
    EXPECT_TRUE(records.contains("Connection is currently being monitored in background."));
    EXPECT_TRUE(records.contains("Got unrecognized request"));
}

TEST_F(MainWindowService, PoCXPActionsFollowTheAutomaticPoCXPState) {
    auto window = Make();
    Ui_MainWindow& ui = window->pimpl()->form;
    // Zero-initialised, with only the reason, the name and the value filled in, which is all this
    // test relies on.
    NodeDescriptor descriptor{};
    descriptor.reason = NewParameterValue;
    descriptor.name = "PoCXPAutoActive";
    // Going 0, 1, 0 covers both directions: the actions show at 0, hide at 1 and must come back at
    // 0, so a handler that could only hide them would fail in the last round.
    for (int64_t automatic : {0, 1, 0}) {
        SCOPED_TRACE(automatic);
        descriptor.intValue = automatic;
        window->ParameterCallback(&descriptor, 0);
        const bool visible = automatic == 0;
        // Waited for rather than checked at once, as the actions need not change within the
        // callback itself.
        EXPECT_TRUE(WaitFor([&] { return window->PoCXPActionsVisible() == visible; }));
        EXPECT_EQ(ui.actionPoCXP_ON->isVisible(), visible);
        EXPECT_EQ(ui.actionPoCXP_OFF->isVisible(), visible);
    }
}

TEST_F(MainWindowService, ThePciNoticeIsTheOneTheTrayListenerReads) {
    auto window = Make();
    GrabberModel* grabber = window->GetCurrentGrabberModel();
    ASSERT_NE(grabber, nullptr);
    // The numbers are the slot's generation and lanes, then the required ones: 3, 4, 3, 8 gives
    // "PCI Gen 3 x4" against a requirement of "PCI Gen 3 x8". The notice is text with colons after
    // "T" and the kind, and semicolons between the parts of its message.
    const QString notice = MainWindow::IncompatiblePciNotice(grabber, 3, 4, 3, 8);
    EXPECT_EQ(notice, QStringLiteral("T:DeviceIncompatiblePCI:Device ") + grabber->GetPciAddressString() +
                          QStringLiteral(" PCI Gen 3 x4;Requirement: PCI Gen 3 x8;Will operate at reduced bandwidth"));
    // Decoding the very text the window builds ties the two sides together: a change of format on
    // one side only fails here. The address comes out as bus, slot and function, and is no longer
    // in the message, whose semicolons have become commas.
    const TrayRequest decoded = DecodeTrayRequest(notice.toStdString());
    ASSERT_TRUE(decoded.hasNotice);
    EXPECT_EQ(decoded.kind, TrayRequest::IncompatiblePci);
    const VN_DEVICE_INFO& info = grabber->GetDeviceInfo();
    EXPECT_EQ(decoded.address.bus, static_cast<int>(info.bus));
    EXPECT_EQ(decoded.address.slot, static_cast<int>(info.slot));
    EXPECT_EQ(decoded.address.function, static_cast<int>(info.function));
    EXPECT_EQ(decoded.message.toStdString(), "PCI Gen 3 x4, Requirement: Gen 3 x8, Will operate at reduced bandwidth");

    // The handler's own message is checked only around its numbers, because those depend on the
    // device.
    window->onDeviceIncompatiblePCI(grabber);
    EXPECT_TRUE(messages.text().contains(grabber->GetDescriptionString() +
                                         QStringLiteral(" is installed into PCI slot of Gen ")));
    EXPECT_TRUE(messages.text().contains(QStringLiteral(". Will operate at reduced bandwidth")));
}

TEST_F(MainWindowService, AnOutdatedFirmwareAsksAndNoLeavesItSo) {
    auto window = Make();
    QStringList asked;
    // The replacement answers No and keeps title and text joined by "|", so one string shows both.
    // It refers to a local list, so it is replaced again as soon as the call is over.
    MainWindow::firmwareUpdateQuestion = [&](QWidget*, const QString& title, const QString& text) {
        asked << title + "|" + text;
        return false;
    };
    window->onFirmwareUpdateRequired();
    MainWindow::firmwareUpdateQuestion = [](QWidget*, const QString&, const QString&) { return false; };
    const QString description = window->GetCurrentGrabberModel()->GetDescriptionString();
    EXPECT_TRUE(messages.text().contains(description + QStringLiteral(" firmware update is required.")));
    ASSERT_EQ(asked.size(), 1);
    // Only the beginning and the end of the question are compared; the text between them may
    // change without failing the test.
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Firmware Update Is Required|Device ") + description +
                                    QStringLiteral("\nmajor firmware version is outdated.")));
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("Would you like to proceed to firmware update?")));
}

TEST_F(MainWindowService, HelpDocumentsOpenAsLocalFiles) {
    auto window = Make();
    Ui_MainWindow& ui = window->pimpl()->form;
    struct Case {
        QAction* action;
        const char* variable;
        const char* suffix;
    };
    // An empty suffix stands for the folder that the variable names; the others are documents
    // below the documentation folder. For each entry the variable is first unset, then set.
    const Case cases[] = {
        {ui.actionOpen_sample_data_folder, "VORN_ZANDREL_SAMPLE_DATA", ""},
        {ui.actionOpen_API_sample_folder, "VORN_ZANDREL_SAMPLE_API", ""},
        {ui.actionOpen_Logs_folder, "VORN_ZANDREL_LOGS", ""},
        {ui.actionOpen_documentation_folder, "VORN_ZANDREL_DOCS", ""},
        {ui.actionZandrel_User_Guide_simulation_mode, "VORN_ZANDREL_DOCS", "/Zandrel_App_User_Guide_For_Simulation_Mode.pdf"},
        {ui.actionZandrel_User_Guide_acquisition_mode, "VORN_ZANDREL_DOCS",
         "/Zandrel_App_User_Guide_For_Acquisition_Mode.pdf"},
        {ui.actionZandrel_API_simulation_mode, "VORN_ZANDREL_DOCS", "/Zandrel_Simulator_API_Data_Book.pdf"},
        {ui.actionZandrel_API_acquisition_mode, "VORN_ZANDREL_DOCS", "/Zandrel_API_Data_Book.pdf"},
    };
    // A folder whose name would end or redirect a URL written as text.
    const QByteArray folder = "/opt/doc folder#1?x=%41";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable + std::string(c.suffix));
        // The value and whether the variable was set are kept apart, because qgetenv returns an
        // empty array for an unset variable too. The restore below can then unset what was not
        // there.
        const QByteArray saved = qgetenv(c.variable);
        const bool had = qEnvironmentVariableIsSet(c.variable);
        qunsetenv(c.variable);
        opened.clear();
        messages.clear();
        c.action->trigger();
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(messages.count(QStringLiteral("Environment variable '") + c.variable +
                                 QStringLiteral("' does not exist, cannot perform this operation")),
                  1);
        // Set while the same window lives on, so the action must read the environment when
        // triggered, not when the window was built.
        qputenv(c.variable, folder);
        c.action->trigger();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0].isLocalFile());
        // The path must come back character for character. Parsed as URL text, "#1" would begin a
        // fragment and cut the path there, and "%41" would turn into "A".
        EXPECT_EQ(opened[0].toLocalFile(), QString::fromLatin1(folder + c.suffix));
        if (had)
            qputenv(c.variable, saved);
        else
            qunsetenv(c.variable);
    }
    // Now the variable exists but opening fails, which must give the second kind of message, with
    // the address in its URL form. TearDown() unsets the variable left behind here.
    openResult = false;
    qputenv("VORN_ZANDREL_DOCS", "/nowhere");
    messages.clear();
    ui.actionOpen_documentation_folder->trigger();
    EXPECT_EQ(messages.count(QStringLiteral("Couldn't open 'file:///nowhere', please make sure it exists and accessible")),
              1);
}

TEST_F(MainWindowService, TheDiagnosticScriptStartsWithItsArgumentsAndNoShellLine) {
    auto window = Make();
    window->pimpl()->form.actionCollect_diagnostic_info->trigger();
    ASSERT_EQ(started.size(), 1u);
    // The program is bash and the script's path is the text after -c, which bash parses itself;
    // the single quotes keep "Debug tools" one word despite its space.
    EXPECT_EQ(started[0], (QStringList{"/bin/bash", "-c", "/opt/VORN_Instruments/Tools/'Debug tools'/VNInfo.sh"}));
}

TEST_F(MainWindowService, EachNonDefaultSettingIsReportedOnce) {
    SaveSetting<bool>(SettingDebug, QStringLiteral("ShowNonDefaultSettingsWarning"), true);
    // Registered before the window is built, so that it is there when the window looks for changed
    // settings. The value is 7 and the default 3, which the report shows as "3 => 7".
    VNSettings::RegisterNonDefaultSetting<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                                    "MainWindowService.Test.Changed", 7u, 3u, nullptr);
    auto window = Make();
    SaveSetting<bool>(SettingDebug, QStringLiteral("ShowNonDefaultSettingsWarning"), false);
    QPushButton* button = window->pimpl()->settingsWarningButton;
    ASSERT_TRUE(WaitFor([&] { return !button->isHidden(); }));
    // The number in the tool tip is left unchecked, since other settings of this process may
    // differ from their defaults too.
    EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Detected "))) << button->toolTip().toStdString();
    EXPECT_TRUE(button->toolTip().endsWith(QStringLiteral(" non default VNFGLib settings")));
    messages.clear();
    window->onSettingsWarningButtonClicked(false);
    EXPECT_TRUE(button->isHidden());
    // The second call finds the setting already reported, so after two calls the pane still holds
    // its line once.
    window->onSettingsWarningButtonClicked(false);
    EXPECT_EQ(messages.count(QStringLiteral("MainWindowService.Test.Changed': 3 => 7")), 1);
}

}  // namespace MainWindowService_test
