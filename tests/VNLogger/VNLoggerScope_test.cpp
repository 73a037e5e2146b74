// Scope records and scope durations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VNLogCapture.h"
#include "VNLogger.h"

namespace VNLoggerScope_test {

using Poco::Message;
using testing::ElementsAre;
using testing::EndsWith;

// Sends the records of one logger to a capture channel. A scope handler logs its entry when
// constructed and its exit when destroyed, so the tests keep it in inner braces and read the
// records after the closing brace.
class ScopeRecord : public testing::Test {
protected:
    void SetUp() override {
        m_capture = new VNTest::CaptureChannel;
        m_logger = VNTest::captureLogger("scope_logger", Message::PRIO_TRACE, m_capture);
        ASSERT_NE(m_logger, nullptr);
    }

    // (priority, text tail after the logger name) of every record.
    std::vector<std::pair<int, std::string>> records() {
        std::vector<std::pair<int, std::string>> result;
        for (const Message& m : m_capture->messages()) {
            const std::string& text = m.getText();
            // Cuts the part before the function name, since the thread number in it changes
            // between runs: "thr0000004321:scope_logger::{f}[1] Scope Entry" becomes "{f}[1] Scope
            // Entry".
            result.emplace_back(m.getPriority(), text.substr(text.find("::") + 2));
        }
        return result;
    }

    using Record = std::pair<int, std::string>;
    VNTest::CaptureChannel::Ptr m_capture;
    VNPocoLogger* m_logger = nullptr;
};

TEST_F(ScopeRecord, WithoutFormatLogsEntryAndExitAtTrace) {
    { VNLoggerScopeHandler<char> scope(m_logger, "[679]", "connectionConfigRead", VNLOG_LEVEL_INHERIT, nullptr); }
    // The exit shows line -1 because nothing set exitLine, and it repeats the entry text in
    // "Scope([679])" so that the two records can be paired.
    EXPECT_THAT(records(), ElementsAre(Record{Message::PRIO_TRACE, "{connectionConfigRead}[679] Scope Entry"},
                                       Record{Message::PRIO_TRACE, "{connectionConfigRead}[-1] Scope([679]) Exit"}));
}

TEST_F(ScopeRecord, WithFormatLogsEntryMessageAtDebugAndStartsTheExitEmpty) {
    { VNLoggerScopeHandler<char> scope(m_logger, "[12]", "Open", VNLOG_LEVEL_INHERIT, "index %d", 3); }
    // With an inherited level, a format raises both records from TRACE to DEBUG. The entry message
    // is not carried over to the exit.
    EXPECT_THAT(records(), ElementsAre(Record{Message::PRIO_DEBUG, "{Open}[12] Scope Entry, index 3"},
                                       Record{Message::PRIO_DEBUG, "{Open}[-1] Scope([12]) Exit"}));
}

TEST_F(ScopeRecord, ExitCarriesLinePriorityAndMessageSetByTheCaller) {
    {
        VNLoggerScopeHandler<char> scope(m_logger, "[20]", "Close", Message::PRIO_INFORMATION, nullptr);
        // Fields changed after construction affect the exit alone, as the entry is already logged.
        // That is why the two records below differ in priority.
        scope.exitLine = 31;
        scope.priority = Message::PRIO_ERROR;
        VNLOG_SCOPE_MSG_HELPER(scope.message, "Returning error %s (0x%X)", "HW_FAILED", 0x1002u);
    }
    EXPECT_THAT(records(), ElementsAre(Record{Message::PRIO_INFORMATION, "{Close}[20] Scope Entry"},
                                       Record{Message::PRIO_ERROR,
                                              "{Close}[31] Scope([20]) Exit, Returning error HW_FAILED (0x1002)"}));
}

TEST_F(ScopeRecord, NullFunctionIsUnnamed) {
    { VNLoggerScopeHandler<char> scope(m_logger, "[1]", nullptr, Message::PRIO_WARNING, nullptr); }
    // A null function still gets braces here, unlike in VNLOG_TO_PTR, which leaves them out.
    EXPECT_THAT(records(), ElementsAre(Record{Message::PRIO_WARNING, "{unnamed}[1] Scope Entry"},
                                       Record{Message::PRIO_WARNING, "{unnamed}[-1] Scope([1]) Exit"}));
}

TEST_F(ScopeRecord, PrioritiesTheSystemDoesNotUseLogNothing) {
    // 0 and 9 lie outside Poco's range of 1 to 8, while CRITICAL (2) and NOTICE (5) lie inside it.
    // The logger's level is TRACE (8), so 0, 2 and 5 would pass a plain level check and the
    // handler itself must refuse them.
    for (int priority : {0, static_cast<int>(Message::PRIO_CRITICAL), static_cast<int>(Message::PRIO_NOTICE), 9}) {
        VNLoggerScopeHandler<char> scope(m_logger, "[1]", "f", priority, nullptr);
    }
    EXPECT_TRUE(records().empty());
}

TEST_F(ScopeRecord, NullLoggerLogsNothing) {
    // Nothing reaches any logger: not the test's, not the root one.
    Poco::Logger& root = Poco::Logger::root();
    VNTest::CaptureChannel::Ptr rootCapture(new VNTest::CaptureChannel);
    const Poco::Channel::Ptr rootChannel = root.getChannel();
    const int rootLevel = root.getLevel();
    root.setChannel(rootCapture);
    // The root logger is opened to its most detailed level, so a record sent there by mistake
    // would be captured and not filtered out.
    root.setLevel(Message::PRIO_TRACE);
    {
        VNLoggerScopeHandler<char> scope(nullptr, "[1]", "f", Message::PRIO_ERROR, "x %d", 1);
        scope.exitLine = 2;
    }
    // The root logger is shared by the process, so its channel and level are put back before the
    // checks.
    root.setChannel(rootChannel);
    root.setLevel(rootLevel);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(rootCapture->messages().empty());
}

namespace {
// Binds this source file to a logger of its own, reached as VNLOG_FILE_LOGGER. The unnamed
// namespace keeps the binding local, as other test files make theirs too.
VNLOGGER_BIND_FILE();
}

TEST(ScopeMacros, SetEntryTextExitLineAndMessage) {
    VNTest::CaptureChannel::Ptr capture(new VNTest::CaptureChannel);
    ASSERT_NE(VNLOG_FILE_LOGGER, nullptr);
    VNLOG_FILE_LOGGER->setChannel(capture);
    VNLOG_FILE_LOGGER->setLevel(Message::PRIO_TRACE);
    int entryLine = 0;
    int exitLine = 0;
    {
        // The macro records the line it stands on, so this assignment must stay directly above it.
        // The same holds for exitLine below.
        entryLine = __LINE__ + 1;
        VNLOG_SCOPE(scope);
        exitLine = __LINE__ + 1;
        VNLOG_SCOPE_EXIT(scope, Message::PRIO_ERROR, "Returning error %s", "E");
    }
    const std::string entry = "[" + std::to_string(entryLine) + "]";
    // "TestBody" is the method in which googletest places the body of a test, so that is the
    // function name the macro picks up.
    EXPECT_THAT(capture->texts(), ElementsAre(EndsWith("{TestBody}" + entry + " Scope Entry"),
                                              EndsWith("[" + std::to_string(exitLine) + "] Scope(" + entry +
                                                       ") Exit, Returning error E")));
}

TEST(ScopeMessageHelper, FormatsCutsAndKeepsTheBufferOnEmptyResults) {
    char buffer[VNLOG_RECORD_MAX];
    std::strcpy(buffer, "previous");

    // A format that yields no text leaves the earlier message in place and does not clear it.
    VNLOG_SCOPE_MSG_HELPER(buffer, "%s", "");
    EXPECT_STREQ(buffer, "previous");

    VNLOG_SCOPE_MSG_HELPER(buffer, nullptr);
    EXPECT_STREQ(buffer, "error: no fmt");

    VNLOG_SCOPE_MSG_HELPER(buffer, "code 0x%X", 0x3001u);
    EXPECT_STREQ(buffer, "code 0x3001");

    const std::string longText(5000, 'y');
    VNLOG_SCOPE_MSG_HELPER(buffer, "%s", longText.c_str());
    // The 5000 characters are cut so that the terminating zero still fits in the buffer.
    EXPECT_EQ(std::strlen(buffer), VNLOG_RECORD_MAX - 1);

    // Nothing is left to compare: the call only has to return when given a null buffer.
    VNLOG_SCOPE_MSG_HELPER(nullptr, "ignored");
}

TEST_F(ScopeRecord, DurationStoresElapsedMicrosecondsLogsAndRunsTheAction) {
    // The start value is a marker. A smaller value afterwards shows that the duration was stored,
    // provided the empty scope took less than about 12.3 seconds.
    uint64_t elapsed = 12345678;
    int actions = 0;
    {
        VNLOG_NAMEDSCOPE_DURATION_t<char> duration(true, elapsed, m_logger, "DMA start", "Start",
                                                   Message::PRIO_INFORMATION, [&] { ++actions; });
    }
    EXPECT_EQ(actions, 1);
    EXPECT_LT(elapsed, 12345678u);
    // The record must show the very number that was stored, so the time is measured once and used
    // for both.
    EXPECT_THAT(records(), ElementsAre(Record{Message::PRIO_INFORMATION,
                                              "{Start}DMA start duration: " + std::to_string(elapsed) + " usec"}));
}

TEST_F(ScopeRecord, DisabledDurationDoesNothing) {
    uint64_t elapsed = 7;
    int actions = 0;
    {
        // ERROR would pass the logger's level, so the silence comes from the false flag alone.
        VNLOG_NAMEDSCOPE_DURATION_t<char> duration(false, elapsed, m_logger, "x", "f", Message::PRIO_ERROR,
                                                   [&] { ++actions; });
    }
    EXPECT_EQ(elapsed, 7u);
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(records().empty());
}

}  // namespace VNLoggerScope_test
