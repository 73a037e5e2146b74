// The process's log channel: the log file, switching and the record hook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "SettingsTestSupport.h"
#include "VNLogCapture.h"
#include "VNLogger.h"
#include "VNLoggerChannel.h"

namespace VNLoggerChannel_test {

using Poco::Message;
using testing::HasSubstr;
using testing::Not;

// The test program names its log files through the program hook.
extern "C" VNLoggerMainModuleSettings* GetVNLoggerMainModuleSettings() {
    // The settings are one static object, so the returned pointer stays valid until the process
    // ends. The name in it reappears in the log file name checked below.
    static VNLoggerMainModuleSettings settings{3, -1, -1, "VNLoggerTest"};
    return &settings;
}

namespace {

// A path that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives the folder with symbolic links and relative parts resolved. An unset variable and a folder
// that realpath cannot resolve both give the empty string, which the fixture takes as a reason to
// skip.
std::string logFolder() {
    char resolved[PATH_MAX];
    const char* env = std::getenv("VORN_ZANDREL_LOGS");
    return env != nullptr && realpath(env, resolved) != nullptr ? resolved : "";
}

// The channel is shared by the whole process, so the fixture sets the file channel before and
// after each test. A test may then leave the null, buffer or console channel behind without
// changing what the next one sees.
class LogChannel : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, so it must
        // not rely on m_logger.
        if (logFolder().empty()) GTEST_SKIP() << "needs VORN_ZANDREL_LOGS (run through ctest)";
        VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_FILE, false);
        m_logger = InitLogger(nullptr, "src/channel_user.cpp", VNLOG_LEVEL_INHERIT);
        ASSERT_NE(m_logger, nullptr);
    }

    void TearDown() override { VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_FILE, false); }

    VNPocoLogger* m_logger = nullptr;
};

}  // namespace

TEST_F(LogChannel, TheFirstLoggerOpensTheProgramsLogFile) {
    EXPECT_EQ(VNCurrentLoggerChannel(), VN_LOGGER_CHANNEL_FILE);
    const std::string path = VNCurrentLoggerFilePath();
    // The folder goes into a pattern, so its special characters are escaped first: "$&" is the
    // matched character, and "/tmp/a.b" becomes "/tmp/a\.b". After it come the process id in
    // brackets, eight digits and six digits.
    const std::regex name(std::regex_replace(logFolder(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(/VORN_VNLoggerTest\[)" + std::to_string(getpid()) + R"(\]_\d{8}_\d{6}\.log)");
    EXPECT_TRUE(std::regex_match(path, name)) << path;

    VNLOG_TO_PTR<Message::PRIO_INFORMATION>(m_logger, "Run", "[7]: into the file");
    // A matching line looks like "2024-01-02 03:04:05.678
    // [I]:thr0000004321:channel_user::{Run}[7]: into the file". The "[7]:" is part of the message
    // passed in, not something the channel adds.
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[I\]:thr\d{10}:channel_user::\{Run\}\[7\]: into the file)");
    // Other tests of the process may have written to the same file, so each line is tried instead
    // of expecting a fixed position.
    std::istringstream lines(readFile(path));
    std::string text;
    bool found = false;
    while (std::getline(lines, text)) found = found || std::regex_match(text, line);
    EXPECT_TRUE(found) << readFile(path);
}

TEST_F(LogChannel, WritesItsSettingsWithTheirDefaults) {
    // SetUp has already chosen the file channel and made a logger, so the keys must be on disk
    // before the test logs anything.
    const auto pub = VNTest::readSettingsFile("public");
    const auto internal = VNTest::readSettingsFile("internal");
    const std::pair<const char*, const char*> publicKeys[] = {
        {"_conf.LogChannel.(Default)", "1"}, {"_conf.LogChannel.folder", ""},    {"_conf.LogFilesKeep.(Default)", "2"},
        {"_conf.LogFilesKeep.Number", "1"},  {"_conf.LogFilesKeep.MaxAge", "1"},
    };
    for (const auto& [key, value] : publicKeys) {
        // Stops here if the key is missing, because at() on the next line would throw.
        ASSERT_EQ(pub.count(key), 1u) << key;
        EXPECT_EQ(pub.at(key), value) << key;
    }
    EXPECT_EQ(internal.at("_conf.LogFileNamePatternID"), "1");
    EXPECT_EQ(internal.at("_conf.LogLevel.(Default)"), "6");
}

TEST_F(LogChannel, SwitchingAwayAndBackContinuesTheSameFile) {
    const std::string path = VNCurrentLoggerFilePath();
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "first record");
    VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_NULL, false);
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "discarded record");
    VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_FILE, false);
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "second record");

    EXPECT_EQ(VNCurrentLoggerFilePath(), path);
    // The file is read while its channel is still in use, so a record must have reached it by the
    // time the logging call returns.
    const std::string text = readFile(path);
    EXPECT_THAT(text, HasSubstr("first record"));
    EXPECT_THAT(text, HasSubstr("second record"));
    EXPECT_THAT(text, Not(HasSubstr("discarded record")));
}

TEST_F(LogChannel, EveryKnownNumberGivesAllLoggersItsChannel) {
    for (VN_LOGGER_CHANNEL number :
         {VN_LOGGER_CHANNEL_NULL, VN_LOGGER_CHANNEL_DBGVIEW, VN_LOGGER_CHANNEL_INTERNAL_BUFFER,
          VN_LOGGER_CHANNEL_CONSOLE, VN_LOGGER_CHANNEL_SYSLOG, VN_LOGGER_CHANNEL_FILE}) {
        SCOPED_TRACE(number);
        VNSwitchLoggerChannel(number, false);
        EXPECT_EQ(VNCurrentLoggerChannel(), number);
        ASSERT_FALSE(m_logger->getChannel().isNull());
        // m_logger was made before the switch, so this shows that a switch also reaches existing
        // loggers and leaves them on the root logger's channel.
        EXPECT_EQ(m_logger->getChannel(), Poco::Logger::root().getChannel());
        // DEBUG is 7 in Poco and the default level is 6, so this call ends at the level check and
        // sends nothing to the console or syslog.
        VNLOG_TO_PTR<Message::PRIO_DEBUG>(m_logger, "f", "below the level");
    }
}

TEST_F(LogChannel, AnUnknownNumberDropsRecordsUntilTheNextSwitch) {
    VNSwitchLoggerChannel(static_cast<VN_LOGGER_CHANNEL>(42), false);
    // The unknown number is still reported as the current one. Only the loggers' channel becomes
    // null, and logging through it must do no harm.
    EXPECT_EQ(VNCurrentLoggerChannel(), 42);
    EXPECT_TRUE(m_logger->getChannel().isNull());
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "nowhere to go");

    VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_FILE, false);
    EXPECT_THAT(readFile(VNCurrentLoggerFilePath()), Not(HasSubstr("nowhere to go")));
}

TEST_F(LogChannel, TheHookReceivesTheBufferedRecordsFirstThenNewOnes) {
    VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_INTERNAL_BUFFER, false);
    EXPECT_EQ(VNCurrentLoggerChannel(), VN_LOGGER_CHANNEL_INTERNAL_BUFFER);
    VNLOG_TO_PTR<Message::PRIO_WARNING>(m_logger, "f", "kept in memory");

    VNTest::CaptureHook hook;
    // Installing the hook replays what the buffer holds at once, and the current channel number
    // stays that of the buffer.
    VNInstallLoggerHook(&hook);
    VNLOG_TO_PTR<Message::PRIO_WARNING>(m_logger, "f", "after the hook");
    EXPECT_EQ(VNCurrentLoggerChannel(), VN_LOGGER_CHANNEL_INTERNAL_BUFFER);

    const auto records = hook.records();
    // Four texts are expected: the opening banner, the one buffered record, the closing banner and
    // the record logged after the hook was installed.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_THAT(records[0], HasSubstr("==================================================  PREVIOUS RECORDS: "
                                      "=============================================="));
    // A replayed record has two headers. It was formatted with its own [W] when buffered, then
    // sent again as an information record, which puts [I] in front.
    EXPECT_TRUE(
        std::regex_search(records[1], std::regex(R"(\[I\]:.*\[W\]:thr\d{10}:channel_user::\{f\}kept in memory$)")))
        << records[1];
    EXPECT_THAT(records[2], HasSubstr("===============================================  END OF PREVIOUS RECORDS "
                                      "==========================================="));
    // The live record has one header: "[^\[]*" cannot pass a bracket, so [W] must be the first
    // mark after the date.
    EXPECT_TRUE(
        std::regex_match(records[3], std::regex(R"(\d{4}-[^\[]* \[W\]:thr\d{10}:channel_user::\{f\}after the hook)")))
        << records[3];
    // The hook is a local object whose address the logger holds, so it is taken out before it is
    // destroyed.
    VNInstallLoggerHook(nullptr);
}

TEST_F(LogChannel, SwitchingFromTheBufferToTheConsoleReplaysWithBanners) {
    VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_INTERNAL_BUFFER, false);
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "start-up record");
    // Capture starts before the switch because the replay is written during the switch itself.
    testing::internal::CaptureStdout();
    VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_CONSOLE, true);
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "console record");
    const std::string out = testing::internal::GetCapturedStdout();

    // The colon belongs to the opening banner only. Without it, the search text would also fit the
    // closing banner.
    const std::size_t begin = out.find("PREVIOUS RECORDS: ");
    const std::size_t record = out.find("start-up record");
    const std::size_t end = out.find("END OF PREVIOUS RECORDS");
    const std::size_t live = out.find("console record");
    ASSERT_NE(begin, std::string::npos) << out;
    EXPECT_LT(begin, record);
    EXPECT_LT(record, end);
    EXPECT_LT(end, live);
    EXPECT_TRUE(std::regex_search(
        out, std::regex(R"(\[I\]:\d{4}-\d\d-\d\d [0-9:.]+ \[E\]:thr\d{10}:channel_user::\{f\}start-up record)")))
        << out;
}

TEST_F(LogChannel, SwitchingWithoutReplayForgetsTheBuffer) {
    VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_INTERNAL_BUFFER, false);
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "forgotten record");
    // The second argument decides the fate of the buffer: false drops its records, while true, as
    // in the console test, replays them.
    VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_FILE, false);
    EXPECT_THAT(readFile(VNCurrentLoggerFilePath()), Not(HasSubstr("forgotten record")));
}

// A folder the environment names is the default even before it exists: the
// file channel creates it.
TEST(LogFolderPath, ComesFromTheEnvironmentWhenSet) {
    const char* saved = std::getenv("VORN_ZANDREL_LOGS");
    // The text is copied because setenv may invalidate the pointer from getenv. From here on,
    // saved only tells whether the variable was set.
    const std::string keep = saved != nullptr ? saved : "";
    setenv("VORN_ZANDREL_LOGS", "/", 1);
    EXPECT_EQ(ConstructLogFolderPath(), "/");
    setenv("VORN_ZANDREL_LOGS", "/no/such/folder/anywhere", 1);
    EXPECT_EQ(ConstructLogFolderPath(), "/no/such/folder/anywhere");
    unsetenv("VORN_ZANDREL_LOGS");
    EXPECT_EQ(ConstructLogFolderPath(), "/var/log/VORN_Instruments");
    // The variable is put back because the LogChannel tests read it through logFolder().
    if (saved != nullptr)
        setenv("VORN_ZANDREL_LOGS", keep.c_str(), 1);
    else
        unsetenv("VORN_ZANDREL_LOGS");
}

}  // namespace VNLoggerChannel_test
