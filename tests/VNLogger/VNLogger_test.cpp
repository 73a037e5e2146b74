// Per-source-file loggers: names, levels from the settings store, and the
// record text of the logging call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>

#include "SettingsTestSupport.h"
#include "VNLogCapture.h"
#include "VNLogger.h"
#include "VNSettings.h"

namespace VNLogger_test {

using Poco::Message;
using testing::HasSubstr;

namespace {

// Gives 0 for a key that is not in the file, a value none of the tests expects, so a missing key
// fails the comparison.
uint32_t storedLevel(const std::string& keyName) {
    const auto entries = VNTest::readSettingsFile("internal");
    const auto it = entries.find("_conf." + keyName);
    return it == entries.end() ? 0u : static_cast<uint32_t>(std::stoul(it->second));
}

// Asks the kernel on each call, so the answer is also right in a new thread or a forked child.
unsigned long threadId() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

}  // namespace

TEST(InitLogger, NamesTheLoggerAfterTheFileAndWritesItsInheritingLevelKey) {
    struct Case {
        std::string prefix;
        std::string file;
        std::string name;
        std::string key;
    };
    // A logger writes its key when it is made, once per process: each run
    // of the test names new loggers.
    static int runs = 0;
    const std::string r = "r" + std::to_string(++runs);
    // The name is the file name without its folders and last extension, after the prefix and a dot
    // if there is one. In the key, a dot inside the name becomes "$" because dots separate the
    // key's own parts: "relative.v2r1.cpp" gives the name "relative.v2r1" and the key
    // "LogLevel.relative$v2r1".
    const Case cases[] = {
        {"", "src/VNHWLib/cxp_control_" + r, "cxp_control_" + r, "LogLevel.cxp_control_" + r},
        {"", "/work/src/VNHWLib/dma_stream_" + r + ".cpp", "dma_stream_" + r, "LogLevel.dma_stream_" + r},
        {"", "relative.v2" + r + ".cpp", "relative.v2" + r, "LogLevel.relative$v2" + r},
        {"Stream" + r, "BufferAnnounce", "Stream" + r + ".BufferAnnounce", "LogLevel.Stream" + r + "$BufferAnnounce"},
        {"A.B" + r, "x/C.cc", "A.B" + r + ".C", "LogLevel.A$B" + r + "$C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VNPocoLogger* logger =
            InitLogger(c.prefix.empty() ? nullptr : c.prefix.c_str(), c.file.c_str(), VNLOG_LEVEL_INHERIT);
        ASSERT_NE(logger, nullptr);
        EXPECT_EQ(logger->name(), c.name);
        // The number has all 32 bits set, which is how an inherited level is stored.
        EXPECT_EQ(storedLevel(c.key), 4294967295u);
    }
}

TEST(InitLogger, AFileLoggerTakesTheGlobalLevelByDefault) {
    VNPocoLogger* logger = InitLogger(nullptr, "src/VNHWLib/cxp_control.cpp", VNLOG_LEVEL_INHERIT);
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(storedLevel("LogLevel.(Default)"), 6u);
    EXPECT_EQ(globalVNLOG_PRIORYTY, 6u);
    // Poco's numbers grow with detail: INFORMATION is 6 and passes a level of 6, while DEBUG is 7
    // and does not.
    EXPECT_TRUE(VNLogEnabled(logger, Message::PRIO_INFORMATION));
    EXPECT_FALSE(VNLogEnabled(logger, Message::PRIO_DEBUG));
}

TEST(InitLogger, ResolvesLevelsFromSettingsParentsAndTheGlobalDefault) {
    // The key must exist before the logger is made, because that is when its level is read.
    ASSERT_EQ(
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "LogLevel.traced_file", 8u, nullptr),
        0u);
    // The parent comes first so that the third case finds it. Its ERROR level then passes to the
    // logger named "Parent.DescriptorStreamHandler".
    ASSERT_NE(InitLogger(nullptr, "src/Parent.cpp", Message::PRIO_ERROR), nullptr);

    struct Case {
        const char* prefix;
        const char* file;
        int defaultLevel;
        int expected;
    };
    // The cases show the order of choice: a level stored under the logger's key, then the caller's
    // default, then the parent logger's level, then the global one.
    const Case cases[] = {
        {nullptr, "src/traced_file.cpp", VNLOG_LEVEL_INHERIT, Message::PRIO_TRACE},       // from its key
        {nullptr, "src/quiet_file.cpp", Message::PRIO_WARNING, Message::PRIO_WARNING},    // caller's default
        {"Parent", "DescriptorStreamHandler", VNLOG_LEVEL_INHERIT, Message::PRIO_ERROR},  // parent's level
        {"NoSuchParent", "Orphan", VNLOG_LEVEL_INHERIT, Message::PRIO_INFORMATION},       // global level
        {nullptr, "src/plain_file.cpp", VNLOG_LEVEL_INHERIT, Message::PRIO_INFORMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VNPocoLogger* logger = InitLogger(c.prefix, c.file, c.defaultLevel);
        ASSERT_NE(logger, nullptr);
        EXPECT_EQ(logger->getLevel(), c.expected);
    }
    // The caller's default of WARNING (4) was written to the settings for a new key, while the
    // value of 8 set beforehand was left as it was.
    EXPECT_EQ(storedLevel("LogLevel.quiet_file"), 4u);
    EXPECT_EQ(storedLevel("LogLevel.traced_file"), 8u);
}

TEST(InitLogger, ReturnsTheExistingLoggerWithoutReadingSettingsAgain) {
    const std::string name = VNTest::uniqueName("twice");
    VNPocoLogger* first = InitLogger(nullptr, ("src/" + name + ".cpp").c_str(), VNLOG_LEVEL_INHERIT);
    ASSERT_NE(first, nullptr);
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, ("LogLevel." + name).c_str(), 8u, nullptr);
    // Another folder, extension and default level, but the same base name, so the same logger is
    // returned. Its level stays at 6: neither the 8 stored in between nor the FATAL (1) passed
    // here is applied.
    VNPocoLogger* second = InitLogger(nullptr, ("src/other_dir/" + name + ".h").c_str(), Message::PRIO_FATAL);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->getLevel(), Message::PRIO_INFORMATION);
}

// Gives each test a fresh capture channel and a logger at DEBUG, so TRACE is the one priority that
// its level holds back.
class LogRecord : public testing::Test {
protected:
    void SetUp() override {
        m_capture = new VNTest::CaptureChannel;
        m_logger = VNTest::captureLogger("record_logger", Message::PRIO_DEBUG, m_capture);
        ASSERT_NE(m_logger, nullptr);
    }

    VNTest::CaptureChannel::Ptr m_capture;
    VNPocoLogger* m_logger = nullptr;
};

TEST_F(LogRecord, CarriesThreadIdLoggerNameFunctionAndMessage) {
    VNLOG_TO_PTR<Message::PRIO_WARNING>(m_logger, "connectionConfigRead", "[679]: value %d of %s", 42, "x");
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, nullptr, "no function");

    const auto messages = m_capture->messages();
    ASSERT_EQ(messages.size(), 2u);
    char expectedThread[32];
    // The thread number is padded with zeros to ten digits: thread 4321 gives "thr0000004321:".
    std::snprintf(expectedThread, sizeof(expectedThread), "thr%010lu:", threadId());
    EXPECT_EQ(messages[0].getText(),
              std::string(expectedThread) + "record_logger::{connectionConfigRead}[679]: value 42 of x");
    EXPECT_EQ(messages[0].getPriority(), Message::PRIO_WARNING);
    EXPECT_EQ(messages[0].getSource(), "record_logger");
    // Without a function name the braces are left out as well, and the message follows the "::"
    // directly.
    EXPECT_EQ(messages[1].getText(), std::string(expectedThread) + "record_logger::no function");
    EXPECT_EQ(messages[1].getPriority(), Message::PRIO_ERROR);
}

TEST_F(LogRecord, NamesTheKernelThreadOfTheCaller) {
    unsigned long workerId = 0;
    std::thread worker([&] {
        workerId = threadId();
        VNLOG_TO_PTR<Message::PRIO_INFORMATION>(m_logger, "worker", "from worker");
    });
    // Joining first makes the worker's id and record safe to read here.
    worker.join();
    const auto texts = m_capture->texts();
    ASSERT_EQ(texts.size(), 1u);
    // Skips "thr" and takes the ten digits. stoul reads them as decimal, so the leading zeros do
    // no harm.
    EXPECT_EQ(std::stoul(texts[0].substr(3, 10)), workerId);
}

TEST_F(LogRecord, IsCutAt4096BytesWithItsTerminatingZero) {
    const std::string longText(6000, 'x');
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "%s", longText.c_str());
    const auto texts = m_capture->texts();
    ASSERT_EQ(texts.size(), 1u);
    // The limit covers the whole record, including the thread and logger prefix, and one byte goes
    // to the terminating zero. The end of the message is what gets lost.
    EXPECT_EQ(texts[0].size(), VNLOG_RECORD_MAX - 1);
    EXPECT_THAT(texts[0], testing::StartsWith("thr"));
    EXPECT_EQ(texts[0].back(), 'x');
}

TEST_F(LogRecord, IsNotMadeForNullLoggerNullFormatOrPriorityAboveTheLevel) {
    VNLOG_TO_PTR<Message::PRIO_ERROR>(nullptr, "f", "null logger");
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", nullptr);
    VNLOG_TO_PTR<Message::PRIO_TRACE>(m_logger, "f", "above the level");
    // The level itself is included: DEBUG passes a logger set to DEBUG, so this is the one record
    // of the four calls that arrives.
    VNLOG_TO_PTR<Message::PRIO_DEBUG, VNLoggerCodeInScopeMarker>(m_logger, "f", "at the level");
    EXPECT_THAT(m_capture->texts(), testing::ElementsAre(testing::EndsWith("::{f}at the level")));
}

TEST_F(LogRecord, FollowsALevelChangedAtRunTime) {
    // The level is compared at each call, so a change takes effect with the next record and no new
    // InitLogger call.
    m_logger->setLevel(Message::PRIO_ERROR);
    VNLOG_TO_PTR<Message::PRIO_WARNING>(m_logger, "f", "dropped");
    m_logger->setLevel(Message::PRIO_TRACE);
    VNLOG_TO_PTR<Message::PRIO_TRACE>(m_logger, "f", "passed");
    EXPECT_THAT(m_capture->texts(), testing::ElementsAre(testing::EndsWith("passed")));
}

namespace {
VNLOGGER_BIND_FILE();

int evaluations = 0;
// Counts its own calls, which shows whether the macro evaluated its arguments.
int counted() { return ++evaluations; }
}  // namespace

TEST(LogMacro, PrefixesTheLineAndEvaluatesNothingBelowTheLevel) {
    ASSERT_NE(VNLOG_FILE_LOGGER, nullptr);
    EXPECT_EQ(VNLOG_FILE_LOGGER->name(), "VNLogger_test");
    VNTest::CaptureChannel::Ptr capture(new VNTest::CaptureChannel);
    const Poco::Channel::Ptr previous = VNLOG_FILE_LOGGER->getChannel();
    VNLOG_FILE_LOGGER->setChannel(capture);
    evaluations = 0;

    // The file's logger is at the global level of 6, so the macro must refuse DEBUG (7) before it
    // touches the arguments. A plain function call would have evaluated counted() first.
    VNLOG(Message::PRIO_DEBUG, "count %d", counted());
    EXPECT_EQ(evaluations, 0);
    // Must stay directly above the macro, whose own line number is expected in the record.
    const int line = __LINE__ + 1;
    VNLOG(Message::PRIO_WARNING, "count %d", counted());
    EXPECT_EQ(evaluations, 1);
    EXPECT_THAT(capture->texts(), testing::ElementsAre(testing::EndsWith("VNLogger_test::{TestBody}[" +
                                                                         std::to_string(line) + "]: count 1")));
    VNLOG_FILE_LOGGER->setChannel(previous);
}

TEST_F(LogRecord, AForkedChildNamesItsOwnThread) {
    // The parent logs before the fork, so a thread number remembered from this call would be wrong
    // in the child and would show up there.
    VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "parent");
    const int status = VNTest::runInChild([this] {
        // The child starts with a copy of the parent's captured records, so it looks for one more
        // than before and not for exactly one.
        const std::size_t before = m_capture->texts().size();
        VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "child");
        const auto texts = m_capture->texts();
        // The results tell the failures apart: 2 means that not exactly one record was added, and
        // 1 that the record names another thread.
        if (texts.size() != before + 1) return 2;
        return std::stoul(texts.back().substr(3, 10)) == threadId() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace VNLogger_test
