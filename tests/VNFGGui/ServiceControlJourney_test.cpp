// The service-control journey against the real hardware service: in this
// process a service-control window with one project pane per board, its
// service switches following the service's ping and suspension, and a
// temperature notice sent by the console client turning the board's tray
// state to "high"; then the program itself: a second `Zandrel -d` hands over
// to the first and ends with 0, and "T:Shutdown:" ends the first with 0.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QProcess>

#include <cstdlib>
#include <memory>
#include <string>

#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "MainWindow_Pimpl.h"
#include "QWidgetAction_Toggler.h"
#include "ServiceTestSupport.h"
#include "SwitchButton.h"
#include "TrayIcon.h"
#include "VNIPCEndpoint.h"
#include "VNTestProcess.h"

namespace ServiceControlJourney_test {

using GuiTest::WaitFor;

class RecordingTray : public TrayIcon {
public:
    void setIcon(const QIcon& value) override { m_icon = value; }
    QIcon icon() const override { return m_icon; }
    void setToolTip(const QString&) override {}
    void setContextMenu(QMenu* value) override { m_menu = value; }
    QMenu* contextMenu() const override { return m_menu; }
    void setVisible(bool) override {}
    void showMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon, int) override {
        messages << title + "|" + text;
    }
    QObject* signalSource() override { return nullptr; }
    QStringList messages;

private:
    QIcon m_icon;
    QMenu* m_menu = nullptr;
};

// One request to the tray endpoint through nanocat: the reply, empty when
// none came.
std::string TrayRequest(const std::string& request) {
    return ServiceTest::Run({"timeout", "10", "nanocat", "--req", "--connect", VNIPC::EndpointAddress("VNTray"),
                             "--data", request, "--ascii"})
        .output.substr(0, std::string::npos);
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

class ServiceControlJourney : public ::testing::Test {
protected:
    void SetUp() override {
        // The endpoints and the guard of this process and its children live
        // in the process's own folders (the test main sets them).
        ASSERT_TRUE(qEnvironmentVariableIsSet("VORN_ZANDREL_IPC"));
        ServiceTest::Configure();
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 0);
    }
};

TEST_F(ServiceControlJourney, TheWindowFollowsTheServiceAndShowsATemperatureNotice) {
    VN_TEST_OWN_PROCESS();
    ServiceTest::ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();

    RecordingTray* tray = nullptr;
    TrayIcon::create = [&tray](QObject*) {
        auto icon = std::make_unique<RecordingTray>();
        tray = icon.get();
        return std::unique_ptr<TrayIcon>(std::move(icon));
    };
    SaveSetting<int>(SettingConf, QStringLiteral("GUI.UpdateInterval.(Default)"), 50);
    MainWindowModes modes;
    modes.serviceControl = true;
    auto window = std::make_unique<MainWindow>(modes);
    Ui_MainWindow& ui = window->pimpl()->form;
    const std::vector<GrabberModel*>& grabbers = window->grabberModels();
    ASSERT_GE(grabbers.size(), 1u);
    EXPECT_EQ(window->pimpl()->projectWindows.size(), grabbers.size()) << "one project pane per board";
    EXPECT_EQ(static_cast<size_t>(ui.mdiArea->subWindowList().size()), grabbers.size());
    EXPECT_TRUE(grabbers.front()->IsOpen());

    // The window lives in the tray; shown, it follows the service.
    window->show();
    QAction* running = ui.actionStart_service;
    QAction* active = ui.actionActivate_service;
    EXPECT_TRUE(WaitFor([&] { return running->isChecked() && active->isChecked() && active->isEnabled(); }, 10000))
        << "the service answers its ping and is not suspended";
    // The user may not start or stop the service, yet its switch shows it running.
    auto* runningToggler = qobject_cast<QWidgetAction_Toggler*>(running);
    ASSERT_NE(runningToggler, nullptr);
    auto* runningSwitch = qobject_cast<SwitchButton*>(runningToggler->shownWidget());
    ASSERT_NE(runningSwitch, nullptr);
    EXPECT_FALSE(running->isEnabled());
    EXPECT_TRUE(runningSwitch->value()) << "the switch shows Running";
    EXPECT_EQ(ServiceTest::Nanocat("T:Suspend:"), "T:ACK:");
    EXPECT_TRUE(WaitFor([&] { return !active->isChecked() && active->isEnabled(); }, 10000)) << "suspended outside";
    active->setChecked(true);  // the switch resumes it
    EXPECT_TRUE(WaitFor([&] { return active->isChecked(); }, 10000));
    EXPECT_EQ(ServiceTest::Nanocat("T:IsSuspended:"), "T:NACK:");

    // A temperature notice from the console client, on the board's address.
    const VN_DEVICE_INFO& info = grabbers.front()->GetDeviceInfo();
    const std::string notice = "J:DeviceTemperature:{\"S\":\"W\",\"T\":81,\"PCI\":{\"nBus\":" + std::to_string(info.bus) +
                               ",\"nSlot\":" + std::to_string(info.slot) +
                               ",\"nFunction\":" + std::to_string(info.function) + "}}";
    QProcess console;
    console.start(QStringLiteral(VNFGGUI_TEST_CONSOLE_CLIENT),
                  {"-a", "VNTray", "-r", QString::fromStdString(notice), "-d", "0"});
    ASSERT_TRUE(console.waitForStarted());
    EXPECT_TRUE(WaitFor([&] { return grabbers.front()->trayTemperatureState == 2; }, 20000)) << "tray state 2";
    EXPECT_TRUE(WaitFor([&] { return console.state() == QProcess::NotRunning; }, 20000));
    EXPECT_TRUE(console.readAllStandardOutput().contains("T:NACK:"));
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->messages.filter(QStringLiteral("Reached high temperature (81")).isEmpty());

    // The service stops: its switches follow.
    EXPECT_EQ(ServiceTest::Nanocat("T:Shutdown:"), "T:ACK:");
    EXPECT_EQ(service.Wait(), 0) << service.Output();
    EXPECT_TRUE(WaitFor([&] { return !running->isChecked() && !active->isEnabled(); }, 20000));
    EXPECT_FALSE(runningSwitch->value()) << "the switch shows Stopped";
    SaveSetting<int>(SettingConf, QStringLiteral("GUI.UpdateInterval.(Default)"), 1000);
}

// The program, with the settings of this process: a service-control start
// reads its library settings from the service controller's folder.
class ZandrelDaemon {
public:
    explicit ZandrelDaemon(QProcess& process) {
        const QString temp = QDir::tempPath();
        const QString config = QDir::homePath() + QStringLiteral("/.config/");
        for (const char* store : {"internal", "public"}) {
            const QString folder = config + QStringLiteral("VORN Instruments (Service Controller)/") + store;
            QDir().mkpath(folder);
            QFile::remove(folder + QStringLiteral("/VNFGLib.conf"));
            QFile::copy(config + QStringLiteral("VORN Instruments/") + store + QStringLiteral("/VNFGLib.conf"),
                        folder + QStringLiteral("/VNFGLib.conf"));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString suppressions = temp + QStringLiteral("/lsan.supp");
        QFile file(suppressions);
        if (file.open(QIODevice::WriteOnly)) file.write("leak:libfontconfig.so\n");
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
};

TEST_F(ServiceControlJourney, ASecondDaemonHandsOverAndShutdownEndsTheFirst) {
    VN_TEST_OWN_PROCESS();
    ServiceTest::ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();

    QProcess first;
    ZandrelDaemon firstSetUp(first);
    // A failed step leaves no program behind.
    const std::unique_ptr<QProcess, void (*)(QProcess*)> ending(&first, [](QProcess* process) {
        if (process->state() == QProcess::NotRunning) return;
        process->kill();
        process->waitForFinished();
    });
    first.start(QStringLiteral(VNFGGUI_TEST_ZANDREL), {QStringLiteral("-d")});
    ASSERT_TRUE(first.waitForStarted());
    // The tray endpoint answers once the first instance stands.
    ASSERT_TRUE(WaitFor(
        [&] { return first.state() != QProcess::Running || Trimmed(TrayRequest("T:Hello:")).rfind("T:NACK:", 0) == 0; },
        60000));
    ASSERT_EQ(first.state(), QProcess::Running);

    QProcess second;
    ZandrelDaemon secondSetUp(second);
    second.start(QStringLiteral(VNFGGUI_TEST_ZANDREL), {QStringLiteral("-d")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first stays";

    // The first learnt of the second start.
    const QString logs = QString::fromLocal8Bit(qgetenv("VORN_ZANDREL_LOGS"));
    const QStringList files =
        QDir(logs).entryList({QStringLiteral("*ServiceController?%1?*").arg(first.processId())}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << logs.toStdString();
    EXPECT_TRUE(WaitFor([&] {
        QFile log(QDir(logs).filePath(files.front()));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("{instanceStarted}[3918]");
    }));

    EXPECT_EQ(Trimmed(TrayRequest("T:Shutdown:")), "T:ACK:");
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(ServiceTest::Nanocat("T:Shutdown:"), "T:ACK:");
    EXPECT_EQ(service.Wait(), 0) << service.Output();
}

}  // namespace ServiceControlJourney_test
