// The loggers of the decoder controller and of the ADC readouts' shared
// memory: each writes its "LogLevel." key into the settings file when the
// library loads, and a level set there governs that unit's records. The
// second half runs this program again with its own HOME and a settings file
// that sets the levels before the library loads.

#include <gtest/gtest.h>

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ControllerTestSupport.h"
#include "DecoderController.h"
#include "SharedBoardTestSupport.h"
#include "StartedProcessTestSupport.h"
#include "VNHWAdcReadoutMemory.h"

namespace ControllerLoggers_test {
namespace {

using SharedBoardTest::BoardRecord;
using SharedBoardTest::UniqueBus;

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

}  // namespace

TEST(ControllerLoggers, LevelKeyIsWrittenAtLoadAndALevelSetThereGovernsTheUnitsRecords) {
    const std::string settingsPath = StartedProcess::InternalSettingsFile();
    ASSERT_FALSE(settingsPath.empty());
    const std::map<std::string, std::string> settings = StartedProcess::ReadPropertyFile(settingsPath);
    std::vector<std::string> levelsInFile;
    for (const LoggerRow& row : kRows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.levelInFile >= row.priority, kDefaultLevel >= row.priority) << "the row proves nothing";
        EXPECT_EQ(settings.count(std::string("_conf.LogLevel.") + row.name), 1u) << "in " << settingsPath;
        const int level = Poco::Logger::get(row.name).getLevel();
        EXPECT_EQ(RecordsAtItsLevel(row.name, row.act, row.text), level >= row.priority ? 1 : 0);
        levelsInFile.push_back(std::string("_conf.LogLevel.") + row.name + "=" + std::to_string(row.levelInFile));
    }
    // A process whose settings file sets every row's level before it starts.
    StartedProcess::RunWithSettings("ControllerLoggersCheck.DISABLED_InStartedProcess", levelsInFile);
}

// Runs only in the process that the test above starts.
TEST(ControllerLoggersCheck, DISABLED_InStartedProcess) {
    for (const LoggerRow& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Poco::Logger::get(row.name).getLevel(), row.levelInFile);
        EXPECT_EQ(RecordsAtItsLevel(row.name, row.act, row.text), row.levelInFile >= row.priority ? 1 : 0);
    }
}

}  // namespace ControllerLoggers_test
