// The loggers of the stream road under the hardware layer's logger: each
// exists from the library's load, with its "LogLevel." key written, and takes
// its level from that key; the stream-handler thread's records go through
// its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <Poco/Logger.h>

#include "ControllerTestSupport.h"
#include "DmaTestBoard.h"
#include "StreamThreadHandler.h"
#include "VNLogger.h"
#include "VNSettings.h"

namespace StreamLoggers_test {
namespace {

struct LoggerRow {
    const char* name;
    const char* key;
    int defaultLevel;  // VNLOG_LEVEL_INHERIT: the hardware layer's level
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

INSTANTIATE_TEST_SUITE_P(
    Table, StreamLoggers,
    ::testing::Values(LoggerRow{"VNHWLib.DescriptorStreamHandler", "LogLevel.VNHWLib$DescriptorStreamHandler",
                                Poco::Message::PRIO_ERROR},
                      LoggerRow{"VNHWLib.MetaInterruptHandler", "LogLevel.VNHWLib$MetaInterruptHandler",
                                Poco::Message::PRIO_ERROR},
                      LoggerRow{"VNHWLib.VNHW_DMAStop", "LogLevel.VNHWLib$VNHW_DMAStop", VNLOG_LEVEL_INHERIT}),
    [](const ::testing::TestParamInfo<LoggerRow>& tested) {
        std::string name = tested.param.name;
        return name.substr(name.find('.') + 1);
    });

// A message for a channel that no stream can have is refused by the
// stream-handler thread through its own logger, not the file's.
TEST(StreamHandlerLogger, TakesTheThreadsRecords) {
    DmaTest::DmaBoard board;
    ControllerTest::LogRecords own("VNHWLib.DescriptorStreamHandler");
    ControllerTest::LogRecords file("StreamThreadHandler");
    StreamThreadHandler& handler = *board.Record().dma.handlers[0];
    handler.threadCreate(0, VNHW_DescriptorStreamHandler);
    handler.threadSendMsg(16, 0);
    handler.threadDelete();
    EXPECT_EQ(own.Count("Msg from wrong dma channel 16 has arrived", Poco::Message::PRIO_ERROR), 1);
    EXPECT_TRUE(own.contains("Scope Entry, threadMsgEventNumber: 1025"));
    EXPECT_EQ(file.Count("Msg from wrong dma channel"), 0);
    EXPECT_TRUE(file.contains("Creating stream handler thread")) << "the handler object's own records stay";
}

}  // namespace StreamLoggers_test
