// DMA streams on the simulated board and behind the kernel-driver adapter on
// the fake driver: the whole road of a frame from the announce to the frame
// callback, in both stream-handler thread modes, and the stream calls'
// refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <set>
#include <thread>

#include "ControllerTestSupport.h"
#include "DmaTestBoard.h"
#include "Internal/ThreadQueueTable.h"
#include "StreamFrameQueueManager.h"
#include "peThreadMessages.h"
#include "VNHW_DMA_STATE.h"
#include "VNTestWait.h"

namespace DmaStream_test {

using namespace DmaTest;

namespace {

constexpr size_t kBuffers = 4;

// Runs one acquisition on channel 0 of the simulated board for about a
// second; the callbacks' ids.
std::vector<uint32_t> RunRoad(bool singleStreamHandler) {
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
    DmaBoard board(1, singleStreamHandler);
    return RunFrameRoad(board, kBuffers);
}

}  // namespace

// The parameter picks the thread mode: false gives each channel a handler thread of its own, true
// gives one thread for all channels.
class FrameRoad : public ::testing::TestWithParam<bool> {};

TEST_P(FrameRoad, EveryFrameReachesTheCallbackInOrder) { ExpectFramesInOrder(RunRoad(GetParam()), kBuffers); }

INSTANTIATE_TEST_SUITE_P(ThreadModes, FrameRoad, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             return tested.param ? "SingleStreamHandler" : "HandlerPerChannel";
                         });

// The same road behind the real kernel-driver adapter: the fake driver fills
// the queued buffers' descriptor chains and raises each frame's interrupt as
// queued signal 44, which the hardware layer's handler serves.
TEST_P(FrameRoad, EveryFrameReachesTheCallbackInOrderThroughTheDriverSignal) {
    FakeDriverDmaBoard board(GetParam());
    ExpectFramesInOrder(RunFrameRoad(board, kBuffers), kBuffers);
    // Two counts are checked, one at each end: the fake driver has to deliver at least 20 frames,
    // and the record has to count at least 20 interrupts on channel 0.
    EXPECT_GE(board.Fake().DeliveredFrames(), 20u);
    EXPECT_GE(board.Record().interruptCounters[0], 20u) << "served by the handler of the driver signal";
}

TEST(FrameRoadThreads, ChannelsShareTheSingleThreadOrGetTheirOwn) {
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
    for (bool single : {false, true}) {
        DmaBoard board(2, single);
        Received received[2];
        VNHWDMA_STREAM streams[2];
        // One callback per device: its context tells the channels apart here.
        struct Both {
            Received* r;
            static void Callback(const DmaCallbackPapams& params) {
                Received& target = static_cast<Both*>(params.context)->r[params.stream->dmaChannel];
                // The parameters are const, so a copy is changed: Received::Callback expects a
                // Received as its context, not the Both that was registered.
                DmaCallbackPapams forwarded = params;
                forwarded.context = &target;
                Received::Callback(forwarded);
            }
        } both{received};
        ASSERT_EQ(VNHW_DMACallbackRegister(board.Handle(), &Both::Callback, nullptr, &both), HW_OK);
        for (uint32_t c = 0; c < 2; ++c) {
            // The steps build on each other: the stream is allocated, its buffers are announced
            // and queued, the handler thread is started, and only then the DMA. Starting the DMA
            // of a stream without buffers would be refused with HW_WRONG_PARAMETER.
            received[c].handle = board.Handle();
            streams[c].dmaChannel = c;
            streams[c].channelList = {c};
            ASSERT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &streams[c]), HW_OK);
            board.Announce(streams[c], 3);
            board.QueueAll(streams[c]);
            ASSERT_EQ(VNHW_DMAStreamStart(board.Handle(), &streams[c]), HW_OK);
            ASSERT_EQ(VNHW_DMAStart(board.Handle(), &streams[c], c, 0, 0), HW_OK);
            ASSERT_EQ(VNHW_DMAStreamFrameFlush(&streams[c]), HW_OK);
        }
        // Ten frames are more than the three announced buffers can hold once, so this wait ends
        // only if buffers are used again.
        EXPECT_TRUE(WaitFor(received[0].count, 10));
        EXPECT_TRUE(WaitFor(received[1].count, 10));
        for (uint32_t c = 0; c < 2; ++c) {
            // Taken down in the reverse order: first the DMA, then the stream's thread, then the
            // buffers, so that nothing still fills or hands out a buffer that is gone.
            EXPECT_EQ(VNHW_DMAStop(board.Handle(), c), HW_OK);
            EXPECT_EQ(VNHW_DMAStreamStop(board.Handle(), &streams[c]), HW_OK);
            EXPECT_EQ(VNHW_DMAFreeBuffer(board.Handle(), &streams[c]), HW_OK);
        }
        std::set<std::thread::id> threads[2];
        for (uint32_t c = 0; c < 2; ++c) {
            // The ids are read only after both streams have stopped, when no callback adds to them
            // any more. One id per channel is right in both modes; only whether the two channels
            // have the same id depends on the mode.
            threads[c].insert(received[c].threads.begin(), received[c].threads.end());
            EXPECT_EQ(threads[c].size(), 1u) << "channel " << c << (single ? " single" : " per channel");
            // Three buffers are used in turn, so the frame at index 4 must have sequence 4 % 3 =
            // 1.
            for (size_t i = 0; i < received[c].sequences.size(); ++i) EXPECT_EQ(received[c].sequences[i], i % 3);
        }
        EXPECT_EQ(threads[0] == threads[1], single);
    }
}

// The stop empties the stream-handler thread's message queue and, with
// DMA-statistics logging on, logs the session's interrupt ring and the
// buffers' last timestamps.
TEST(DmaStreamStop, EmptiesTheHandlersMessageQueueAndLogsTheStatistics) {
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
    DmaBoard board;
    // The stop writes the statistics only with this flag set; the log counts below rest on it.
    board.Record().logDmaStatistics = true;
    Received received;
    received.handle = board.Handle();
    VNHWDMA_STREAM stream;
    stream.dmaChannel = 0;
    stream.channelList = {0};
    ASSERT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_OK);
    ASSERT_EQ(VNHW_DMACallbackRegister(board.Handle(), &Received::Callback, nullptr, &received), HW_OK);
    board.Announce(stream, 3);
    board.QueueAll(stream);
    ASSERT_EQ(VNHW_DMAStreamStart(board.Handle(), &stream), HW_OK);
    StreamThreadHandler& handler = VNHW_StreamHandlerOf(board.Record(), 0);
    ASSERT_NE(handler.ThreadId(), 0u) << "the start returns once the thread is ready for messages";
    ASSERT_EQ(VNHW_DMAReset(board.Handle(), 0), HW_OK);
    ASSERT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 0, 0), HW_OK);
    ASSERT_EQ(VNHW_DMAStreamFrameFlush(&stream), HW_OK);
    ASSERT_TRUE(WaitFor(received.count, 5));
    // Posted while the thread runs, as something left over for the stop to drop; the check after
    // the stop must find the queue empty.
    EXPECT_TRUE(VN_PostThreadMessage(handler.Thread(), handler, 0x401, 7, 0));

    // The stop's records go through its own logger.
    ControllerTest::LogRecords log("VNHWLib.VNHW_DMAStop");
    ASSERT_EQ(VNHW_DMAStop(board.Handle(), 0), HW_OK);
    uint64_t pending = 0;
    // Only the DMA is stopped so far. The stream's thread ends with the stream stop further down,
    // so its queue can still be looked at here by thread id.
    EXPECT_EQ(neosmart::peGetWaitMsg(handler.ThreadId(), &pending), 0) << "the posted value is dropped";
    const auto debug = Poco::Message::PRIO_DEBUG;
    const auto information = Poco::Message::PRIO_INFORMATION;
    EXPECT_EQ(log.Count("VNHW_DMAStop - ResetThreadMsgQueue, vnhw_handle=100, channel=0", debug), 1);
    EXPECT_EQ(log.Count("NextIntTimeStampIndex of channel #0: ", information), 1);
    EXPECT_EQ(log.Count("Interrupt timestamp #", information), 1);
    EXPECT_EQ(log.Count("Last timestamps in ticks (", information), 1);
    EXPECT_EQ(log.Count("latestDescriptorIdx = ", information), 1);
    EXPECT_EQ(log.Count("earliestDescriptorIdx = ", information), 1);
    EXPECT_EQ(log.Count("last_read_timestamp = ", information), 3) << "one line per buffer";
    EXPECT_EQ(board.Record().dma.interruptTimeCount[0].load(), 0u) << "the ring starts again";

    EXPECT_EQ(VNHW_DMAStreamStop(board.Handle(), &stream), HW_OK);
    EXPECT_EQ(VNHW_DMAFreeBuffer(board.Handle(), &stream), HW_OK);
}

// Each start of a stream runs a new stream-handler thread with a message
// queue of its own: the queue goes with the thread, so a process that
// starts and stops streams all day keeps no more queues than threads at once.
TEST(DmaStreamCycles, HandlerThreadsLeaveNoMessageQueuesBehind) {
    DmaBoard board;
    VNHWDMA_STREAM stream;
    stream.dmaChannel = 0;
    stream.channelList = {0};
    ASSERT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_OK);
    board.Announce(stream, 1);
    // The count is taken after the allocation and before the first start, so it holds no queue of
    // this stream's threads.
    const size_t before = neosmart::TheThreadQueueTable().Entries();
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_EQ(VNHW_DMAStreamStart(board.Handle(), &stream), HW_OK);
        // The start waits only a bounded time for the thread to be ready,
        // which a thread of a busy machine may take longer to be.
        ASSERT_TRUE(VNTest::WaitUntil([&] { return VNHW_StreamHandlerOf(board.Record(), 0).ThreadId() != 0u; }));
        ASSERT_EQ(VNHW_DMAStreamStop(board.Handle(), &stream), HW_OK);
    }
    // Twenty cycles that each left a queue would end at before + 20; one extra entry is allowed,
    // no more.
    EXPECT_LE(neosmart::TheThreadQueueTable().Entries(), before + 1);
    EXPECT_EQ(VNHW_DMAFreeBuffer(board.Handle(), &stream), HW_OK);
}

TEST(DmaStreamCalls, RefuseWhatTheyCannotServe) {
    DmaBoard board;
    VNHWDMA_STREAM stream;
    // Channel 16 is out of range, yet the first call reports HW_NOT_FOUND: the handle is checked
    // before the channel. Only with a good handle does the channel give HW_WRONG_CHANNEL.
    stream.dmaChannel = 16;
    EXPECT_EQ(VNHW_DMAStreamAlloc(VNHWHANDLE(0x108), &stream), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_WRONG_CHANNEL);
    stream.dmaChannel = 0;
    stream.channelList = {0, 1};  // more channels than the board has controllers
    EXPECT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_UNKNOWN_ERROR);
    stream.channelList = {0};
    ASSERT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_OK);
    // No buffers: every start segment is out of range.
    EXPECT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 0, 0), HW_WRONG_PARAMETER);
    board.Announce(stream, 2);
    // Two buffers allow the start segments 0 and 1, so 2 is the first value refused.
    EXPECT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 2, 0), HW_WRONG_PARAMETER);
    EXPECT_EQ(VNHW_DMAStart(board.Handle(), &stream, 1, 0, 0), HW_WRONG_CHANNEL);
    EXPECT_EQ(VNHW_DMAReset(board.Handle(), 1), HW_WRONG_CHANNEL);
    EXPECT_EQ(VNHW_DMAStop(board.Handle(), 5), HW_WRONG_CHANNEL);
    EXPECT_EQ(VNHW_DMAFreeBuffer(board.Handle(), nullptr), HW_INCOMPATIBLE_BUFFER);
    EXPECT_EQ(VNHW_DMAFreeBuffer(board.Handle(), &stream), HW_OK);
}

TEST(DmaStreamCalls, WithoutTheDmaFacilityNothingStarts) {
    DmaBoard board;
    board.Record().systemController->ClearEnabledFacility(SYSTEM_FACILITY_DMA);
    VNHWDMA_STREAM stream;
    stream.dmaChannel = 0;
    stream.channelList = {0};
    // Allocating, announcing and freeing still work without the facility, so a caller can give its
    // buffers back; registering a callback and the start and reset calls are refused.
    ASSERT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_OK);
    board.Announce(stream, 1);
    EXPECT_EQ(VNHW_DMACallbackRegister(board.Handle(), &Received::Callback, nullptr, nullptr), HW_FACILITY_DISABLED);
    EXPECT_EQ(VNHW_DMAStreamStart(board.Handle(), &stream), HW_FACILITY_DISABLED);
    EXPECT_EQ(VNHW_DMAReset(board.Handle(), 0), HW_FACILITY_DISABLED);
    EXPECT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 0, 0), HW_FACILITY_DISABLED);
    EXPECT_EQ(VNHW_DMAFreeBuffer(board.Handle(), &stream), HW_OK);
}

TEST(DmaStreamCalls, FreeingARunningStreamStopsItAndEmptiesItsSlot) {
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
    DmaBoard board;
    Received received;
    received.handle = board.Handle();
    VNHWDMA_STREAM stream;
    stream.dmaChannel = 0;
    stream.channelList = {0};
    ASSERT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_OK);
    ASSERT_EQ(VNHW_DMACallbackRegister(board.Handle(), &Received::Callback, nullptr, &received), HW_OK);
    board.Announce(stream, 2);
    board.QueueAll(stream);
    ASSERT_EQ(VNHW_DMAStreamStart(board.Handle(), &stream), HW_OK);
    ASSERT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 0, 0), HW_OK);
    ASSERT_EQ(VNHW_DMAStreamFrameFlush(&stream), HW_OK);
    EXPECT_TRUE(WaitFor(received.count, 3));
    // The free comes with no stop before it, while the DMA and the stream's thread still run, so
    // it has to end both itself.
    EXPECT_EQ(VNHW_DMAFreeBuffer(board.Handle(), &stream), HW_OK);
    EXPECT_FALSE(stream.IsRunning());
    // The stream is a local object of this test, so a pointer left in the record's slot would
    // outlive it.
    EXPECT_EQ(VNHW_AtomicLoad(board.Record().dmaStreams[0]), nullptr);
    EXPECT_EQ(VNHW_DMAStreamStop(board.Handle(), &stream), HW_WRONG_CHANNEL);  // reset: no channel any more
}

struct RateCase {
    const char* name;
    bool hysteresis;
    uint64_t first;
    uint64_t second;
    double previousRaw;
    double expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RateCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class InstantRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(InstantRate, FollowsTheTimestamps) {
    const RateCase& c = GetParam();
    VNHWDMA_STREAM stream;
    stream.rateHysteresis = c.hysteresis;
    // The first frame only gives the starting timestamp. The raw rate is set after it, so that
    // this call cannot overwrite it; the second frame then yields the rate from the difference.
    stream.FrameCompleted(c.first);
    stream.previousRawRate = c.previousRaw;
    stream.FrameCompleted(c.second);
    EXPECT_DOUBLE_EQ(stream.instantFrameRate.load(), c.expected);
}

// The timestamps tick 125000000 times a second, so 12500000 ticks are 0.1 s, or 10 frames a
// second. With hysteresis and a previous 10.0, 11904762 ticks give about 10.5, five percent more,
// and the rate stays 10.0; 10869565 ticks give about 11.5, fifteen percent more, and the new rate
// is taken. Two equal timestamps give 0 instead of a division by zero.
INSTANTIATE_TEST_SUITE_P(Table, InstantRate,
                         ::testing::Values(RateCase{"TenPerSecondInTicks", false, 1000, 1000 + 12500000, 0, 10.0},
                                           RateCase{"SameTickGivesZero", false, 1000, 1000, 0, 0.0},
                                           RateCase{"HysteresisKeepsASmallChange", true, 1000, 1000 + 11904762, 10.0,
                                                    10.0},
                                           RateCase{"HysteresisFollowsALargeChange", true, 1000, 1000 + 10869565, 10.0,
                                                    125000000.0 / 10869565}),
                         [](const ::testing::TestParamInfo<RateCase>& tested) { return tested.param.name; });

TEST(InstantRate, SteadyClockWithoutTimestamps) {
    VNHWDMA_STREAM stream;
    // A timestamp of 0 counts as none, and the stream then measures time with the steady clock in
    // milliseconds.
    stream.FrameCompleted(0);
    EXPECT_EQ(stream.timestampSource.load(), VNHWDMA_STREAM::TIMESTAMP_STEADY_MS);
    // sleep_for waits at least 100 ms, so the rate is at most 1000 / 100 = 10. A busy machine can
    // only make the wait longer and the rate lower, hence an upper bound and no exact value.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stream.FrameCompleted(0);
    EXPECT_GT(stream.instantFrameRate.load(), 0.0);
    EXPECT_LE(stream.instantFrameRate.load(), 10.0);
}

}  // namespace DmaStream_test
