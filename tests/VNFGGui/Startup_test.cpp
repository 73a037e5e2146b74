// Start-up of the program: the command-line splitter of the hooks, the hook
// records, and the program itself run with its options.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>
#include <QApplication>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>

#include <string>
#include <vector>

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

#include "DebugDialogs.h"
#include "DebugFormConcurrentCalls.h"
#include "FirmwareUpdatePage3.h"
#include "GuiTestSupport.h"
#include "ProcessCommandLine.h"
#include "Startup.h"
#include "VNServiceClientMessenger.h"
#include "../VNLogger/SettingsTestSupport.h"

namespace Startup_test {
namespace {

using Arguments = std::vector<std::string>;

TEST(ProcessCommandLine, SplitsAtEveryZeroAndKeepsEmptyArguments) {
    struct Case {
        std::string content;
        Arguments expected;
    };
    const Case cases[] = {
        {std::string("Zandrel\0-d\0", 11), {"Zandrel", "-d"}},
        {std::string("Zandrel\0\0file\0", 14), {"Zandrel", "", "file"}},
        {std::string("\0", 1), {""}},
        {std::string(""), {}},
        {std::string("Zandrel\0cut", 11), {"Zandrel", "cut"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitProcessCommandLine(c.content), c.expected) << c.content.size();
}

TEST(ProcessCommandLine, ReadsThisProcessWithTheProgramFirst) {
    const Arguments& arguments = GetProcessCommandLine();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments[0].find("VNFGGui_tests"), std::string::npos);
}

// Qt refuses a whole style sheet that it cannot parse (with a warning) and
// keeps the default look, so the status bar's items would keep their frames.
TEST(ApplicationStyle, TheStyleSheetIsAcceptedByQt) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        warnings << m;
    });
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(ApplicationStyleSheet());
    QStatusBar bar;
    bar.ensurePolished();
    bar.show();
    QCoreApplication::processEvents();
    qApp->setStyleSheet(before);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.filter(QStringLiteral("stylesheet"), Qt::CaseInsensitive).isEmpty()) << warnings.join('\n').toStdString();
}

TEST(StartupHooks, OnlyAFirstArgumentOfDashDMakesTheServiceControllerRecords) {
    const VNMetaSettings service = BuildMetaSettings({"Zandrel", "-d"});
    ASSERT_NE(service.folderSuffix, nullptr);
    EXPECT_STREQ(service.folderSuffix, " (Service Controller)");
    EXPECT_EQ(service.kind, 1);
    EXPECT_EQ(service.rootKey, 0x80000001u);
    ASSERT_EQ(service.overrides.size(), 2u);
    for (const auto& entry : service.overrides) {
        const std::string name = entry.first.name.c_str();
        EXPECT_EQ(entry.first.valueType, VNSettings::VT_UINT32);
        if (name == "MonitorSystemState.CheckPoCXPAuto") {
            EXPECT_EQ(entry.first.type, VNSettings::FT_DEBUG);
            EXPECT_STREQ(entry.second.first.c_str(), "1");
        } else {
            EXPECT_EQ(name, "MonitorSystemState.LinkStateAndLedUpdate");
            EXPECT_EQ(entry.first.type, VNSettings::FT_CONF);
            EXPECT_STREQ(entry.second.first.c_str(), "0");
        }
    }
    EXPECT_STREQ(BuildLoggerMainModuleSettings({"Zandrel", "-d"}).shortName, "ServiceController");

    for (const Arguments& other : {Arguments{"Zandrel", "--daemon"}, Arguments{"Zandrel", "-f", "-d"},
                                   Arguments{"Zandrel"}, Arguments{}}) {
        const VNMetaSettings normal = BuildMetaSettings(other);
        EXPECT_EQ(normal.folderSuffix, nullptr);
        EXPECT_TRUE(normal.overrides.empty());
        const VNLoggerMainModuleSettings logging = BuildLoggerMainModuleSettings(other);
        EXPECT_EQ(logging.validFields, 3);
        EXPECT_EQ(logging.shortName, nullptr);
    }
}

// The program run with a HOME of its own.
class ZandrelProgram : public ::testing::Test {
protected:
    int Run(const QStringList& arguments, const QString& suffix = QString()) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VORN_ZANDREL_LOGS"), m_home.path() + QStringLiteral("/"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        if (!suffix.isEmpty()) environment.insert(QStringLiteral("VORN_SETTINGS_PATH_SUFFIX"), suffix);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VNFGGUI_TEST_ZANDREL), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        m_out = QString::fromLocal8Bit(process.readAllStandardOutput());
        m_err = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    void Start(QProcess& process, const QStringList& arguments, const QString& suffix = QString()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VORN_ZANDREL_LOGS"), m_home.path() + QStringLiteral("/"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        if (!suffix.isEmpty()) environment.insert(QStringLiteral("VORN_SETTINGS_PATH_SUFFIX"), suffix);
        // The font library keeps its cache until the process ends.
        const QString suppressions = m_home.filePath(QStringLiteral("lsan.supp"));
        QFile file(suppressions);
        if (file.open(QIODevice::WriteOnly)) file.write("leak:libfontconfig.so\n");
        file.close();
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VNFGGUI_TEST_ZANDREL), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    bool ConfigExists(const QString& relative) const {
        return QFileInfo::exists(m_home.path() + QStringLiteral("/.config/") + relative);
    }
    // Library settings that reach the simulated board without the service.
    void RunWithoutService() const {
        const QString folder = m_home.path() + QStringLiteral("/.config/VORN Instruments/internal");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/VNFGLib.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("_debug.VNFGLib.ServiceLessRun=1\n");
    }
    // What the program's log files in the log folder hold so far.
    QString LogText() const {
        QString text;
        const QDir folder(m_home.path());
        for (const QString& name : folder.entryList({QStringLiteral("VORN_Zandrel*.log")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) text += QString::fromLocal8Bit(file.readAll());
        }
        return text;
    }
    QTemporaryDir m_home;
    QString m_out;
    QString m_err;
};

TEST_F(ZandrelProgram, VersionPrintsTheNameAndVersionAndEndsWithZero) {
    for (const QString& option : {QStringLiteral("--version"), QStringLiteral("-v")}) {
        EXPECT_EQ(Run({option}), 0);
        EXPECT_EQ(m_out, QStringLiteral("Zandrel 6.3.6 (Rev. 9400)\n"));
    }
}

TEST_F(ZandrelProgram, HelpAndUnknownOptionsAreRefusedWithTheOptionsListed) {
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--bogus"),
                                  QStringLiteral("--device")}) {
        EXPECT_EQ(Run({option}), 1) << option.toStdString();
        EXPECT_TRUE(m_err.contains(QStringLiteral("--daemon"))) << m_err.toStdString();
        EXPECT_TRUE(m_err.contains(QStringLiteral("--cameracontrol")));
        EXPECT_FALSE(ConfigExists(QStringLiteral("VORN Instruments/internal/Zandrel.conf")));
    }
}

TEST_F(ZandrelProgram, StartsUpWithItsStoresAndTakesPositionalArguments) {
    // "--device 0" starts a new project on the first board of the scan
    // instead of showing the start dialog.
    RunWithoutService();
    QProcess process;
    Start(process, {QStringLiteral("-f"), QStringLiteral("--device"), QStringLiteral("0"), QStringLiteral("file")});
    EXPECT_TRUE(GuiTest::WaitFor([&] { return ConfigExists(QStringLiteral("VORN Instruments/internal/Zandrel.conf")); },
                                 30000));
    EXPECT_TRUE(GuiTest::WaitFor([&] { return LogText().contains(QStringLiteral("New Project created")); }, 30000))
        << LogText().right(2000).toStdString();
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    process.kill();
    process.waitForFinished();
}

// A "--device" value that names no row of the selector, a whole number out of
// range or a text that is no number, is logged with the value and the start
// dialog follows: no project is opened on any board.
TEST_F(ZandrelProgram, ADeviceOptionThatNamesNoRowIsRefusedWithItsText) {
    RunWithoutService();
    for (const QString& value : {QStringLiteral("abc"), QStringLiteral("7")}) {
        SCOPED_TRACE(value.toStdString());
        QProcess process;
        Start(process, {QStringLiteral("--device"), value});
        const QString refused = QStringLiteral("Wrong device index %1 was passed as command-line option, ignoring it")
                                    .arg(value == QStringLiteral("abc") ? QStringLiteral("'abc'") : value);
        EXPECT_TRUE(GuiTest::WaitFor([&] { return LogText().contains(refused); }, 30000))
            << LogText().right(2000).toStdString();
        // The refusal comes before the start dialog, which waits for the user.
        EXPECT_FALSE(LogText().contains(QStringLiteral("New Project created")));
        EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
        process.kill();
        process.waitForFinished();
        for (const QString& name : QDir(m_home.path()).entryList({QStringLiteral("VORN_Zandrel*.log")}, QDir::Files))
            QFile::remove(m_home.filePath(name));
    }
}

// Under umask 002 and without a runtime folder: every folder the program
// makes in its HOME (the stores' and the library's settings folders, the
// guard's in the cache folder) has its mode whatever the umask, none open to
// the group's writes, the guard's the user's alone.
TEST_F(ZandrelProgram, ServiceControlModeStoresCarryTheSuffixAndTheServiceControllerMarkAndShutDownOnRequest) {
    QProcess process;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const mode_t savedUmask = ::umask(002);
    Start(process, {QStringLiteral("--daemon")}, QStringLiteral("X"));
    ::umask(savedUmask);
    if (!runtime.isNull()) qputenv("XDG_RUNTIME_DIR", runtime);
    ASSERT_TRUE(GuiTest::WaitFor(
        [&] { return ConfigExists(QStringLiteral("VORN InstrumentsX (Service Controller)/internal/Zandrel.conf")); },
        30000))
        << process.readAllStandardError().toStdString();
    // The tray endpoint answers once the window stands; a request sent
    // before waits in the socket.
    VNServiceClientMessenger client("VNTray");
    ASSERT_GT(client.Send("T:Shutdown:", 0, 0), 0);
    std::string reply = client.Recv();
    for (int attempt = 0; reply.empty() && attempt < 10; ++attempt) {
        client.Send("T:Shutdown:", 0, 0);
        reply = client.Recv();
    }
    EXPECT_EQ(reply, "T:ACK:");
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const std::string home = QFile::encodeName(m_home.path()).toStdString();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (!entry.is_directory() || entry.is_symlink()) continue;
        const auto permissions = entry.status().permissions();
        EXPECT_EQ(permissions & (std::filesystem::perms::group_write | std::filesystem::perms::others_write),
                  std::filesystem::perms::none)
            << entry.path();
    }
    ASSERT_TRUE(ConfigExists(QStringLiteral("VORN InstrumentsX (Service Controller)/public")));
    for (const std::string& folder : {home + "/.cache", home + "/.cache/zandrel"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
}

// Units that log through a logger of their own name, bound when the program
// loads: each one's level key stands in the settings file of the program
// (after a run that only prints its version) and of this process, and the
// unit's records go through that logger, which the key's level governs.
TEST_F(ZandrelProgram, DialogAndWizardLoggersHaveTheirLevelKeysAndCarryTheirUnitsRecords) {
    const auto clickTreeItem = [](DebugDialogs& dialog, int index) {
        QTreeWidget* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(tree->topLevelItem(index)).center());
    };
    const struct {
        const char* logger;
        const char* record;
        std::function<void()> act;
    } units[] = {
        {"DebugDialogs", "Showing page 2 'Concurrent API Calls'",
         [&] {
             DebugDialogs dialog;
             dialog.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
             clickTreeItem(dialog, 1);
         }},
        // Its record follows the call, made on a thread of its own.
        {"DebugFormConcurrentCalls", "VNFG_GetGrabberValue(0x30000, 'CameraDiscoveryDelay'): 0x",
         [] {
             DebugFormConcurrentCalls form;
             form.findChild<QPushButton*>(QStringLiteral("pushButtonVNFG_GetGrabberValue"))->click();
         }},
        {"FirmwareUpdatePage3", "Power-down notice acknowledged",
         [] {
             FirmwareUpdatePage3 page;
             page.findChild<QCheckBox*>(QStringLiteral("checkBoxIhaveread"))->setChecked(true);
         }},
    };
    ASSERT_EQ(Run({QStringLiteral("--version")}), 0);
    const QString programSettings = m_home.path() + QStringLiteral("/.config/VORN Instruments/internal/VNFGLib.conf");
    QFile file(programSettings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << programSettings.toStdString();
    const QStringList program = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    const auto own = VNTest::readSettingsFile("internal");
    for (const auto& unit : units) {
        SCOPED_TRACE(unit.logger);
        const std::string key = std::string("_conf.LogLevel.") + unit.logger;
        EXPECT_TRUE(program.contains(QString::fromStdString(key + "=4294967295")));
        ASSERT_EQ(own.count(key), 1u);
        EXPECT_EQ(own.at(key), "4294967295") << "inherits the global level";

        // The unit's debug record is made at level 7 and not at 6.
        GuiTest::LoggerTexts records(unit.logger);
        Poco::Logger::get(unit.logger).setLevel(Poco::Message::PRIO_DEBUG);
        unit.act();
        EXPECT_TRUE(GuiTest::WaitFor([&] { return records.Count(unit.record, Poco::Message::PRIO_DEBUG) == 1; }));
        Poco::Logger::get(unit.logger).setLevel(Poco::Message::PRIO_INFORMATION);
        unit.act();
        EXPECT_EQ(records.Count(unit.record), 1);
    }
}

}  // namespace
}  // namespace Startup_test
