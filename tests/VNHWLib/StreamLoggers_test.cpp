// The loggers of the stream road under the hardware layer's logger: each
// exists from the library's load, with its "LogLevel." key written, and takes
// its level from that key; the stream-handler thread's records go through
// its own.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>

#include <Poco/Logger.h>

#include "ControllerTestSupport.h"
#include "DmaTestBoard.h"
#include "StreamThreadHandler.h"
#include "VNLogger.h"
#include "VNSettings.h"
#include "VNTestCommand.h"
#include "VNTestFolder.h"
#include "VNTestWait.h"

namespace StreamLoggers_test {
namespace {

struct LoggerRow {
    const char* name;
    const char* key;
    int defaultLevel;  // VNLOG_LEVEL_INHERIT: the hardware layer's level
    int setLevel;      // what the settings file of ASetLevelGovernsIt sets
};

const LoggerRow kRows[] = {
    {"VNHWLib.DescriptorStreamHandler", "LogLevel.VNHWLib$DescriptorStreamHandler", Poco::Message::PRIO_ERROR,
     Poco::Message::PRIO_DEBUG},
    {"VNHWLib.MetaInterruptHandler", "LogLevel.VNHWLib$MetaInterruptHandler", Poco::Message::PRIO_ERROR,
     Poco::Message::PRIO_TRACE},
    {"VNHWLib.VNHW_DMAStop", "LogLevel.VNHWLib$VNHW_DMAStop", VNLOG_LEVEL_INHERIT, Poco::Message::PRIO_WARNING},
};

void PrintTo(const LoggerRow& row, std::ostream* os) { *os << row.name; }

class StreamLoggers : public ::testing::TestWithParam<LoggerRow> {};

}  // namespace

TEST_P(StreamLoggers, ExistFromTheLoadWithTheirKeyAndLevel) {
    const LoggerRow& row = GetParam();
    ASSERT_TRUE(Poco::Logger::has(row.name) != nullptr) << "bound when the library loads";
    constexpr uint32_t kMissing = 12345;
    uint32_t stored = kMissing;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, row.key, stored, kMissing, false, nullptr);
    EXPECT_EQ(stored, static_cast<uint32_t>(row.defaultLevel)) << row.key;
    const int expected =
        row.defaultLevel == VNLOG_LEVEL_INHERIT ? Poco::Logger::get("VNHWLib").getLevel() : row.defaultLevel;
    EXPECT_EQ(Poco::Logger::get(row.name).getLevel(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StreamLoggers, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LoggerRow>& tested) {
                             std::string name = tested.param.name;
                             return name.substr(name.find('.') + 1);
                         });

// Run by ASetLevelGovernsIt in a process whose settings file sets the levels.
TEST(StreamLoggerLevels, DISABLED_FromTheSettingsFile) {
    for (const LoggerRow& row : kRows) EXPECT_EQ(Poco::Logger::get(row.name).getLevel(), row.setLevel) << row.name;
}

// A level that the settings file holds when the library loads is the
// logger's level, which passes the records up to it and drops the others.
TEST(StreamLoggerLevels, ASetLevelGovernsIt) {
    const std::filesystem::path folder = VNTest::FreshFolder();
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path settings = folder / "home/.config/VORN Instruments/internal";
    std::filesystem::create_directories(settings);
    std::filesystem::create_directories(folder / "logs");
    {
        std::ofstream file(settings / "VNFGLib.conf");
        for (const LoggerRow& row : kRows) file << "_conf." << row.key << "=" << row.setLevel << "\n";
    }
    std::string ipc = "/tmp/vnipc.XXXXXX";
    ASSERT_NE(::mkdtemp(&ipc[0]), nullptr);
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const VNTest::CommandRun run = VNTest::RunCommand(
        {program, "--gtest_filter=StreamLoggerLevels.DISABLED_FromTheSettingsFile", "--gtest_also_run_disabled_tests"},
        {"HOME=" + (folder / "home").string(), "VORN_ZANDREL_LOGS=" + (folder / "logs").string() + "/",
         "VORN_ZANDREL_IPC=" + ipc});
    std::filesystem::remove_all(ipc, error);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

// A message for a channel that no stream can have is refused by the
// stream-handler thread through its own logger, not the file's.
TEST(StreamHandlerLogger, TakesTheThreadsRecords) {
    DmaTest::DmaBoard board;
    ControllerTest::LogRecords own("VNHWLib.DescriptorStreamHandler");
    ControllerTest::LogRecords file("StreamThreadHandler");
    StreamThreadHandler& handler = *board.Record().dma.handlers[0];
    handler.threadCreate(0, VNHW_DescriptorStreamHandler);
    handler.threadSendMsg(16, 0);
    // A stop may end the thread before it reads what came earlier.
    EXPECT_TRUE(VNTest::WaitUntil(
        [&] { return own.Count("Msg from wrong dma channel 16 has arrived", Poco::Message::PRIO_ERROR) == 1; }));
    handler.threadDelete();
    EXPECT_TRUE(own.contains("Scope Entry, threadMsgEventNumber: 1025"));
    EXPECT_EQ(file.Count("Msg from wrong dma channel"), 0);
    EXPECT_TRUE(file.contains("Creating stream handler thread")) << "the handler object's own records stay";
}

}  // namespace StreamLoggers_test
