// Logging from signal context through the asynchronous logger.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Internal/VNAsyncLoggerPipe.h"
#include "VNAsyncLogger.h"
#include "VNLogCapture.h"
#include "VNLogger.h"
#include "VNLoggerChannel.h"

namespace VNAsyncLogger_test {

using Poco::Message;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

namespace {

constexpr int kNotifySignal = 44;
// Blocking this signal is what marks a thread as being in signal context: the logger then sends
// its records through the pipe instead of logging them directly.
constexpr int kFlagSignal = 45;

// Runs `body` on a thread that has the flag signal blocked, as an interrupt
// handler installed with that signal in its mask has.
template <typename Body>
void runInSignalContext(Body body) {
    // The signal mask belongs to the thread, so a separate worker leaves the mask of the test's
    // thread alone. It is blocked before `body` runs, and the join keeps whatever `body` refers to
    // alive.
    std::thread worker([&] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, kFlagSignal);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        body();
    });
    worker.join();
}

// Writes one raw chunk into the pipe, as a writer in signal context does.
void writeChunk(VNPocoLogger* logger, uint32_t priority, const std::string& text, uint16_t length) {
    // The layout is the descriptor, the text and its terminating NUL. The announced length is a
    // separate argument, so a test can announce more than it sends.
    std::vector<char> chunk(VNLoggerInternal::kChunkDescriptorSize + text.size() + 1);
    LoggerChunkDesciptor descriptor;
    descriptor.logger = logger;
    descriptor.length = length;
    descriptor.priority = priority;
    std::memcpy(chunk.data(), &descriptor, VNLoggerInternal::kChunkDescriptorSize);
    std::memcpy(chunk.data() + VNLoggerInternal::kChunkDescriptorSize, text.c_str(), text.size() + 1);
    // Descriptor and text go out in one write(), because a pipe keeps a write of up to PIPE_BUF
    // bytes in one piece. Two writes could be split by another writer's chunk.
    ASSERT_EQ(write(g_AsyncLoggerPipeFd[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
}

void writeChunk(VNPocoLogger* logger, uint32_t priority, const std::string& text) {
    // The announced length includes the NUL: "abc" is announced as 4.
    writeChunk(logger, priority, text, static_cast<uint16_t>(text.size() + 1));
}

// Starts the logger thread for each test and captures both its own records (hook) and those of the
// test's logger (channel). Tests stop the thread before they read the captured records, as
// stopping first passes on what is pending; the second stop in TearDown then changes nothing. The
// hook is removed only after the stop, since the thread may use m_hook until it has ended.
class AsyncLogger : public testing::Test {
protected:
    void SetUp() override {
        // The logger thread's own records reach the hook.
        VNInstallLoggerHook(&m_hook);
        m_capture = new VNTest::CaptureChannel;
        // PRIO_DEBUG is 7 in Poco; the test of the priorities relies on this level.
        m_logger = VNTest::captureLogger("irq_source", Message::PRIO_DEBUG, m_capture);
        ASSERT_NE(m_logger, nullptr);
        StartAsyncLoggerThread(kNotifySignal, kFlagSignal);
        ASSERT_GE(g_AsyncLoggerPipeFd[0], 0);
        ASSERT_GE(g_AsyncLoggerPipeFd[1], 0);
    }

    void TearDown() override {
        StopAsyncLoggerThread();
        VNInstallLoggerHook(nullptr);
    }

    VNTest::CaptureHook m_hook;
    VNTest::CaptureChannel::Ptr m_capture;
    VNPocoLogger* m_logger = nullptr;
};

}  // namespace

TEST_F(AsyncLogger, RecordsOfAThreadBlockingTheFlagSignalArriveWithAsy) {
    unsigned long handlerThread = 0;
    runInSignalContext([&] {
        // The record carries the kernel's thread id, padded to ten digits: id 1234 gives
        // "asy0000001234:".
        handlerThread = static_cast<unsigned long>(syscall(SYS_gettid));
        VNLOG_TO_PTR<Message::PRIO_WARNING>(m_logger, "VNHW_InterruptHandler", "[88]: interrupt %d", 11);
    });
    VNLOG_TO_PTR<Message::PRIO_WARNING>(m_logger, "Main", "direct");
    StopAsyncLoggerThread();

    char expected[96];
    std::snprintf(expected, sizeof(expected), "asy%010lu:irq_source::{VNHW_InterruptHandler}[88]: interrupt 11",
                  handlerThread);
    // The direct record and the one passed on by the logger thread may
    // arrive in either order.
    auto messages = m_capture->messages();
    ASSERT_EQ(messages.size(), 2u);
    // With position 0, rfind() can match only at the start, which makes this a test for the
    // prefix. Afterwards the direct record comes first.
    if (messages[0].getText().rfind("asy", 0) == 0) std::swap(messages[0], messages[1]);
    EXPECT_THAT(messages[0].getText(), testing::MatchesRegex("thr[0-9]{10}:irq_source::[{]Main[}]direct"));
    EXPECT_EQ(messages[1].getText(), expected);
    EXPECT_EQ(messages[1].getPriority(), Message::PRIO_WARNING);
    EXPECT_EQ(messages[1].getSource(), "irq_source");
}

TEST_F(AsyncLogger, ARecordIsCutToFitOneAtomicPipeWrite) {
    // 6000 characters are more than PIPE_BUF (4096), so this record can't go through the pipe
    // whole.
    const std::string longText(6000, 'z');
    runInSignalContext([&] { VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "%s", longText.c_str()); });
    StopAsyncLoggerThread();
    const auto texts = m_capture->texts();
    ASSERT_EQ(texts.size(), 1u);
    // kAsyncRecordMax counts the terminating NUL, hence the minus 1. The cut takes the end of the
    // text and leaves the prefix intact.
    EXPECT_EQ(texts[0].size(), VNLoggerInternal::kAsyncRecordMax - 1);
    EXPECT_EQ(texts[0].back(), 'z');
}

TEST_F(AsyncLogger, TheReaderPassesOnOnlyTheSystemsPrioritiesAtTheLoggersLevel) {
    // Raw chunks bring each priority to the reader whatever the logging calls would let through.
    // Their text begins with "thr", and the reader turns that into "asy".
    for (uint32_t priority : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
        writeChunk(m_logger, priority, "thr0000000001:irq_source::p" + std::to_string(priority));
    StopAsyncLoggerThread();
    // Priority 8 is above the logger's level (7); 2 and 5 are never passed on.
    EXPECT_THAT(m_capture->texts(), ElementsAre("asy0000000001:irq_source::p1", "asy0000000001:irq_source::p3",
                                                "asy0000000001:irq_source::p4", "asy0000000001:irq_source::p6",
                                                "asy0000000001:irq_source::p7"));
}

TEST_F(AsyncLogger, ConcurrentWritersNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kRecords = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            runInSignalContext([&] {
                // One record of about 3000 bytes stays below PIPE_BUF and two together do not.
                // Each thread uses its own letter, so a piece of another record inside a body
                // breaks the pattern below.
                const std::string body(3000, static_cast<char>('a' + t));
                for (int i = 0; i < kRecords; ++i)
                    VNLOG_TO_PTR<Message::PRIO_INFORMATION>(m_logger, "w", "%d:%s", i, body.c_str());
            });
        });
    }
    for (std::thread& w : writers) w.join();
    StopAsyncLoggerThread();

    const std::regex intact(R"(asy\d{10}:irq_source::\{w\}\d+:(a{3000}|b{3000}|c{3000}|d{3000}))");
    const auto texts = m_capture->texts();
    // The 100 records come to over 300000 bytes, more than a Linux pipe holds by default (65536).
    // The test asks for intact records, not for a certain number of them.
    EXPECT_FALSE(texts.empty());
    for (const std::string& text : texts) EXPECT_TRUE(std::regex_match(text, intact)) << text.substr(0, 60);
    EXPECT_FALSE(m_hook.contains("protocol error"));
}

TEST_F(AsyncLogger, AnOversizedChunkIsReportedAndReadingGoesOn) {
    // The text is short; only the announced 5000 is too large, so the reader must judge by the
    // descriptor.
    writeChunk(m_logger, Message::PRIO_ERROR, "thr0000000001:irq_source::bad", 5000);
    // The wait is needed: after the error the reader drops what is pending, and a good chunk
    // written too early would be lost with it.
    ASSERT_TRUE(m_hook.waitFor("[761]: chunkSize 5000 is greater than PIPE_BUF(4096)"));
    writeChunk(m_logger, Message::PRIO_ERROR, "thr0000000001:irq_source::good");
    StopAsyncLoggerThread();
    EXPECT_THAT(m_capture->texts(), ElementsAre("asy0000000001:irq_source::good"));
}

// The reader drops what is pending after a protocol error, which may be the
// stop request itself: the stop still ends the thread.
TEST_F(AsyncLogger, AStopRightAfterAnOversizedChunkEnds) {
    // Whether the stop request is among the dropped data depends on timing, so the sequence is
    // repeated. Each round starts the thread again and leaves it running for the next one or for
    // TearDown.
    for (int round = 0; round < 20; ++round) {
        writeChunk(m_logger, Message::PRIO_ERROR, "thr0000000001:irq_source::bad", 5000);
        StopAsyncLoggerThread();
        EXPECT_EQ(g_AsyncLoggerPipeFd[0], -1);
        StartAsyncLoggerThread(kNotifySignal, kFlagSignal);
    }
}

TEST_F(AsyncLogger, StoppingEndsTheThreadAndClosesThePipe) {
    StopAsyncLoggerThread();
    EXPECT_TRUE(m_hook.contains("AsyncLogger::{AsyncLoggerHandler}[754]: Received stop request"));
    EXPECT_TRUE(m_hook.contains("{AsyncLoggerHandler}[788] Scope([729]) Exit"));
    EXPECT_EQ(g_AsyncLoggerPipeFd[0], -1);
    EXPECT_EQ(g_AsyncLoggerPipeFd[1], -1);

    // Stopped: a thread in signal context logs directly again.
    runInSignalContext([&] { VNLOG_TO_PTR<Message::PRIO_ERROR>(m_logger, "f", "direct again"); });
    // The prefix "thr" shows that the thread logged the record itself, although it still blocks
    // the flag signal.
    EXPECT_THAT(m_capture->texts(), ElementsAre(testing::StartsWith("thr")));

    // A stop without a running thread must do nothing, not even log.
    const std::size_t before = m_hook.records().size();
    StopAsyncLoggerThread();
    EXPECT_EQ(m_hook.records().size(), before);
}

TEST_F(AsyncLogger, StartingAgainWhileRunningOnlyUpdatesTheSignals) {
    const int readEnd = g_AsyncLoggerPipeFd[0];
    StartAsyncLoggerThread(kNotifySignal, SIGUSR2);
    // The same descriptor number shows that the pipe was kept and not opened anew.
    EXPECT_EQ(g_AsyncLoggerPipeFd[0], readEnd);
    EXPECT_EQ(g_SIG_INT_HANDLER_FLAG, SIGUSR2);
    StartAsyncLoggerThread(kNotifySignal, kFlagSignal);
    EXPECT_EQ(g_SIG_INT_HANDLER_FLAG, kFlagSignal);
}

// exit() with the logger thread running ends the program normally: the thread
// is stopped at exit instead of being destroyed while it runs (an abort).
TEST(AsyncLoggerAtExit, ExitWhileTheThreadRunsEndsNormally) {
    // The "threadsafe" style runs the test program again for the statement instead of only
    // forking, so the child doesn't start as a copy of a process that has used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartAsyncLoggerThread(kNotifySignal, kFlagSignal);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace VNAsyncLogger_test
