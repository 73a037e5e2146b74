// The loggers of the decoder controller and of the ADC readouts' shared
// memory: each writes its "LogLevel." key into the settings file when the
// library loads, and a level set there governs that unit's records. The
// second half runs this program again with its own HOME and a settings file
// that sets the levels before the library loads.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "ControllerTestSupport.h"
#include "DecoderController.h"
#include "Internal/VNPropertyFileConfiguration.h"
#include "Internal/VNSettingsStore.h"
#include "SharedBoardTestSupport.h"
#include "VNHWAdcReadoutMemory.h"
#include "VNTestFolder.h"

namespace ControllerLoggers_test {
namespace {

using SharedBoardTest::BoardRecord;
using SharedBoardTest::UniqueBus;

// Set in the started process: the test there checks the levels of the table.
constexpr const char* kCheckVariable = "VN_CONTROLLER_LOGGERS_CHECK";
// The level of every logger when neither its key nor "LogLevel.(Default)" is set.
constexpr int kDefaultLevel = Poco::Message::PRIO_INFORMATION;

struct LoggerRow {
    const char* name;
    // Makes the unit write one record containing `text` at `priority`.
    std::function<void()> act;
    const char* text;
    int priority;
    // Written into the started process's settings file: a level on the other
    // side of `priority` than the default level.
    int levelInFile;
};

const LoggerRow kRows[] = {
    {"VNHWSharedMemoryPimpl_Base",
     [] {
         BoardRecord service(UniqueBus(), true, false);
         VNHWAdcReadoutMemory readouts(*service);
     },
     "AdcReadoutMemory mapping result", Poco::Message::PRIO_INFORMATION, Poco::Message::PRIO_WARNING},
    {"DecoderController",
     [] {
         BoardRecord record(UniqueBus(), false, false);
         DecoderController decoder(*record, true, ControllerTest::Parse(R"({ "base": "0x123000" })"));
     },
     "Decoder block at 0x123000 (descriptor)", Poco::Message::PRIO_DEBUG, Poco::Message::PRIO_DEBUG},
};

// The records of logger `name` that contain `text` while `act` runs; the
// logger keeps its level.
int RecordsAtItsLevel(const char* name, const std::function<void()>& act, const std::string& text) {
    Poco::Logger& logger = Poco::Logger::get(name);
    const int level = logger.getLevel();
    ControllerTest::LogRecords records(name);
    logger.setLevel(level);
    act();
    return records.Count(text);
}

// key -> value of every "key=value" line of the file.
std::map<std::string, std::string> ReadPropertyFile(const std::string& path) {
    std::map<std::string, std::string> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::string::size_type equals = line.find('=');
        if (equals != std::string::npos) entries[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entries;
}

std::string InternalSettingsFile() {
    const auto* file =
        dynamic_cast<const VNPropertyFileConfiguration*>(GetPocoAbstractConfiguration(VNSettings::FT_CONF));
    return file != nullptr ? file->path() : std::string();
}

// Runs this program's check test with HOME `home`; its exit code, -1 when it
// did not exit.
int StartCheck(const std::string& home) {
    const char* unique = std::getenv("VN_TEST_UNIQUE");
    const std::string ownUnique = std::string(unique != nullptr ? unique : "local") + "_loggers";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_STATE_HOME");
        ::setenv("VORN_ZANDREL_LOGS", (home + "/logs/").c_str(), 1);
        ::setenv("VN_TEST_UNIQUE", ownUnique.c_str(), 1);
        ::setenv(kCheckVariable, "1", 1);
        ::execl("/proc/self/exe", "VNHWLib_tests", "--gtest_filter=ControllerLoggersCheck.DISABLED_InStartedProcess",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(ControllerLoggers, LevelKeyIsWrittenAtLoadAndALevelSetThereGovernsTheUnitsRecords) {
    const std::string settingsPath = InternalSettingsFile();
    ASSERT_FALSE(settingsPath.empty());
    const std::map<std::string, std::string> settings = ReadPropertyFile(settingsPath);
    for (const LoggerRow& row : kRows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.levelInFile >= row.priority, kDefaultLevel >= row.priority) << "the row proves nothing";
        EXPECT_EQ(settings.count(std::string("_conf.LogLevel.") + row.name), 1u) << "in " << settingsPath;
        const int level = Poco::Logger::get(row.name).getLevel();
        EXPECT_EQ(RecordsAtItsLevel(row.name, row.act, row.text), level >= row.priority ? 1 : 0);
    }

    // The same settings file under another HOME, with every row's level set.
    const std::string home = VNTest::FreshFolder();
    ASSERT_FALSE(home.empty());
    const char* ownHome = std::getenv("HOME");
    ASSERT_NE(ownHome, nullptr);
    ASSERT_EQ(settingsPath.compare(0, std::string(ownHome).size(), ownHome), 0) << settingsPath;
    const std::filesystem::path startedSettings = home + settingsPath.substr(std::string(ownHome).size());
    std::filesystem::create_directories(startedSettings.parent_path());
    {
        std::ofstream out(startedSettings);
        for (const LoggerRow& row : kRows) out << "_conf.LogLevel." << row.name << "=" << row.levelInFile << "\n";
    }
    EXPECT_EQ(StartCheck(home), 0) << "the started process's check failed (its output is above)";
    std::error_code error;
    std::filesystem::remove_all(home, error);
}

// Runs only in the process that the test above starts.
TEST(ControllerLoggersCheck, DISABLED_InStartedProcess) {
    ASSERT_NE(std::getenv(kCheckVariable), nullptr);
    for (const LoggerRow& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Poco::Logger::get(row.name).getLevel(), row.levelInFile);
        EXPECT_EQ(RecordsAtItsLevel(row.name, row.act, row.text), row.levelInFile >= row.priority ? 1 : 0);
    }
}

}  // namespace ControllerLoggers_test
