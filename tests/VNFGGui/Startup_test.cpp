// Start-up of the program: the command-line splitter of the hooks, the hook
// records, and the program itself run with its options.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "ProcessCommandLine.h"
#include "Startup.h"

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
    bool ConfigExists(const QString& relative) const {
        return QFileInfo::exists(m_home.path() + QStringLiteral("/.config/") + relative);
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
    EXPECT_EQ(Run({QStringLiteral("-f"), QStringLiteral("--device"), QStringLiteral("1"), QStringLiteral("file")}), 0)
        << m_err.toStdString();
    EXPECT_TRUE(ConfigExists(QStringLiteral("VORN Instruments/internal/Zandrel.conf")));
}

TEST_F(ZandrelProgram, ServiceControlModeStoresCarryTheSuffixAndTheServiceControllerMark) {
    EXPECT_EQ(Run({QStringLiteral("--daemon")}, QStringLiteral("X")), 0) << m_err.toStdString();
    EXPECT_TRUE(ConfigExists(QStringLiteral("VORN InstrumentsX (Service Controller)/internal/Zandrel.conf")));
}

}  // namespace
}  // namespace Startup_test
