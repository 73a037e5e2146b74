// New-buffer events: waiting with and without a time-out, in signalled and
// polling mode, kill, unregister and close under a blocked wait, and the
// event's information.

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "EventModule.h"
#include "GenTLFixture.h"

namespace Events_test {
namespace {

using namespace GenTLTest;

// Queued mode, two buffers announced; entries come from the queue operation
// that hands every queued buffer to the consumer.
class Events : public Stream {
protected:
    void SetUp() override {
        Stream::SetUp();
        buffers = Allocate(2);
        event = Register();
    }
    void Feed(size_t count) {
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(GenTL().DSQueueBuffer(stream, buffers[i]), GC_ERR_SUCCESS);
        ASSERT_EQ(GenTL().DSFlushQueue(stream, ACQ_QUEUE_INPUT_TO_OUTPUT), GC_ERR_SUCCESS);
    }
    uint64_t EventNumber(EVENT_INFO_CMD command) {
        return InfoNumber(
            [&](INFO_DATATYPE* t, void* b, size_t* s) { return GenTL().EventGetInfo(event, command, t, b, s); });
    }
    GC_ERROR Get(uint64_t timeout, EVENT_NEW_BUFFER_DATA* data = nullptr) {
        EVENT_NEW_BUFFER_DATA local{};
        size_t size = sizeof local;
        return GenTL().EventGetData(event, data != nullptr ? data : &local, &size, timeout);
    }

    void ReleaseUnderABlockedWait();

    std::vector<BUFFER_HANDLE> buffers;
    EVENT_HANDLE event = nullptr;
};

class PollingEvents : public Events {
protected:
    bool SignaledEvents() const override { return false; }
};

TEST_P(Events, TimeOutsAndEntriesInOrder) {
    EXPECT_EQ(Get(0), GC_ERR_TIMEOUT);
    EXPECT_EQ(Get(50), GC_ERR_TIMEOUT);
    Feed(2);
    EVENT_NEW_BUFFER_DATA data{};
    ASSERT_EQ(Get(0, &data), GC_ERR_SUCCESS);
    EXPECT_EQ(data.BufferHandle, buffers[0]);
    EXPECT_EQ(data.pUserPointer, reinterpret_cast<void*>(0x100));
    ASSERT_EQ(Get(0, &data), GC_ERR_SUCCESS);
    EXPECT_EQ(data.BufferHandle, buffers[1]);
    EXPECT_EQ(Get(0), GC_ERR_TIMEOUT);
    size_t size = 8;
    EXPECT_EQ(GenTL().EventGetData(event, &data, &size, 0), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 16u);
}

TEST_P(PollingEvents, TimeOutsAndEntriesInOrder) {
    EXPECT_EQ(Get(0), GC_ERR_TIMEOUT);
    EXPECT_EQ(Get(50), GC_ERR_TIMEOUT);
    Feed(1);
    EVENT_NEW_BUFFER_DATA data{};
    ASSERT_EQ(Get(0, &data), GC_ERR_SUCCESS);
    EXPECT_EQ(data.BufferHandle, buffers[0]);
    ASSERT_EQ(GenTL().EventKill(event), GC_ERR_SUCCESS);
    EXPECT_EQ(Get(30000), GC_ERR_ABORT) << "killed";
}

TEST_P(Events, NullBufferDiscardsTheNextEntry) {
    Feed(2);
    size_t size = 16;
    ASSERT_EQ(GenTL().EventGetData(event, nullptr, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(BufferNumber(buffers[0], BUFFER_INFO_IS_QUEUED), 0u);
    EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_AWAIT_DELIVERY), 1u) << "the first went back to the announced pool";
    EVENT_NEW_BUFFER_DATA data{};
    ASSERT_EQ(Get(0, &data), GC_ERR_SUCCESS);
    EXPECT_EQ(data.BufferHandle, buffers[1]);
    EXPECT_EQ(GenTL().EventGetData(event, nullptr, &size, 0), GC_ERR_SUCCESS) << "also on an empty queue";
}

TEST_P(Events, KillBeforeAndDuringAWait) {
    Feed(2);
    ASSERT_EQ(GenTL().EventKill(event), GC_ERR_SUCCESS);
    EXPECT_EQ(Get(30000), GC_ERR_ABORT) << "at once";
    EXPECT_EQ(EventNumber(EVENT_NUM_IN_QUEUE), 1u) << "one entry dropped";
    ASSERT_EQ(Get(0), GC_ERR_SUCCESS);

    std::atomic<GC_ERROR> result{GC_ERR_SUCCESS};
    std::thread waiter([&] { result = Get(30000); });
    ASSERT_EQ(GenTL().EventKill(event), GC_ERR_SUCCESS);
    waiter.join();
    EXPECT_EQ(result.load(), GC_ERR_ABORT);
}

// The calls sleeping in the producer's wait of the event. The producer's
// classes carry no type information outside it, so the member is read without
// the dynamic-type check.
__attribute__((no_sanitize("vptr"))) int WaitersOf(EVENT_HANDLE event) {
    return static_cast<const EventModule*>(event)->waiters();
}

// Unregister and close release the event under a call that sleeps in its
// wait: the call leaves with an abort, and the event is destroyed only after
// it left.
void Events::ReleaseUnderABlockedWait() {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "DSClose" : "GCUnregisterEvent");
        std::atomic<GC_ERROR> result{GC_ERR_SUCCESS};
        std::thread waiter([&] { result = Get(30000); });
        EXPECT_TRUE(VNTest::WaitUntil([&] { return WaitersOf(event) == 1; })) << "the call waits";
        if (close)
            ASSERT_EQ(GenTL().DSClose(stream), GC_ERR_SUCCESS);
        else
            ASSERT_EQ(GenTL().GCUnregisterEvent(stream, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
        waiter.join();
        EXPECT_EQ(result.load(), GC_ERR_ABORT);
        EXPECT_EQ(Get(0), GC_ERR_INVALID_HANDLE);
        if (!close) event = Register();
    }
}

TEST_P(Events, UnregisterOrCloseUnderABlockedWait) { ReleaseUnderABlockedWait(); }

// The queue operation that hands queued buffers to the consumer wakes a call
// that already waits: it returns the entry, not a time-out.
TEST_P(Events, AnEntryFromTheQueueOperationEndsAWaitingCall) {
    std::atomic<GC_ERROR> result{GC_ERR_ERROR};
    EVENT_NEW_BUFFER_DATA data{};
    std::thread waiter([&] { result = Get(20000, &data); });
    EXPECT_TRUE(VNTest::WaitUntil([&] { return WaitersOf(event) == 1; })) << "the call waits";
    Feed(1);
    waiter.join();
    EXPECT_EQ(result.load(), GC_ERR_SUCCESS);
    EXPECT_EQ(data.BufferHandle, buffers[0]);
}
TEST_P(PollingEvents, UnregisterOrCloseUnderABlockedWait) { ReleaseUnderABlockedWait(); }

// Unregister while frames arrive and a call waits for each: the delivery
// that found the event before it left may still wake it, and the event is
// destroyed only after that delivery let go of it (a use after free under
// the sanitizers otherwise). The waiting call leaves with an abort, or finds
// the handle gone; frames go on arriving for the next registration.
//
// A frame delivered while no event is registered reaches no event queue: its
// buffer waits in the output pool, and a later registration starts with an
// empty queue. So the next event is registered before the buffers go back to
// the library: a buffer queued before it could be filled (a frame every
// millisecond) before it exists, and wait there for good.
TEST_P(Events, UnregisterWhileFramesArriveAndACallWaits) {
    Producer& p = GenTL();
    for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::atomic<int> taken{0};
        std::atomic<GC_ERROR> last{GC_ERR_SUCCESS};
        std::thread consumer([&] {
            for (;;) {
                EVENT_NEW_BUFFER_DATA data{};
                const GC_ERROR got = Get(30000, &data);
                if (got != GC_ERR_SUCCESS) {
                    last = got;
                    return;
                }
                ++taken;
                p.DSQueueBuffer(stream, data.BufferHandle);
            }
        });
        EXPECT_TRUE(VNTest::WaitUntil([&] { return taken.load() >= 3; })) << "frames arrive";
        ASSERT_EQ(p.GCUnregisterEvent(stream, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
        consumer.join();
        EXPECT_TRUE(last.load() == GC_ERR_ABORT || last.load() == GC_ERR_INVALID_HANDLE) << last.load();
        // Buffers delivered without an event wait in the output pool; the
        // flush hands them back to the library, which may fill them again
        // before the registration: the queue calls after it hand every one
        // that was filled back once more, and the others are still queued.
        ASSERT_EQ(p.DSFlushQueue(stream, ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
        event = Register();
        for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

// Runs `body` on a thread of its own that shares one processor with the
// threads an acquisition start within `body` makes (the board's channel and
// the stream handler inherit it) and gives way to them whenever they can run:
// a frame that the board fills as soon as a buffer is queued is delivered
// before the queueing thread goes on.
void OnAThreadThatGivesWayToTheDelivery(const std::function<void()>& body) {
    std::thread worker([&] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        int processor = 0;
        while (!CPU_ISSET(processor, &allowed)) ++processor;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
        body();
    });
    worker.join();
}

// From now on the calling thread runs only when no other thread of its
// processor can.
void GiveWay() {
    const sched_param lowest{};
    EXPECT_EQ(pthread_setschedparam(pthread_self(), SCHED_IDLE, &lowest), 0);
}

// A buffer queued while frames arrive may be filled and delivered before the
// queue call returns: the consumer that gets it from the event finds it in
// the output pool, not counted as queued, and a flush to the input pool hands
// it back to the library (one that counted as queued would be skipped, and
// no frame come). Both ways of queueing it again take turns; the board fills
// each buffer as soon as it is queued.
TEST_P(Events, ABufferFilledBeforeItsQueueCallReturnsIsInTheOutputPool) {
    Producer& p = GenTL();
    ASSERT_EQ(p.DSRevokeBuffer(stream, buffers[1], nullptr, nullptr), GC_ERR_SUCCESS) << "one buffer goes round";
    const FramePeriod period(0);
    OnAThreadThatGivesWayToTheDelivery([&] {
        ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        GiveWay();
        for (int frame = 0; frame < 200; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            if (frame % 2 == 0)
                ASSERT_EQ(p.DSQueueBuffer(stream, buffers[0]), GC_ERR_SUCCESS);
            else
                ASSERT_EQ(p.DSFlushQueue(stream, ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
            EVENT_NEW_BUFFER_DATA data{};
            ASSERT_EQ(Get(30000, &data), GC_ERR_SUCCESS);
            ASSERT_EQ(data.BufferHandle, buffers[0]);
            ASSERT_EQ(BufferNumber(buffers[0], BUFFER_INFO_IS_QUEUED), 0u);
            ASSERT_EQ(StreamNumber(STREAM_INFO_NUM_AWAIT_DELIVERY), 1u);
        }
        ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    });
}

// A signal whose entry is gone (an earlier call took it between the
// delivery's append and its signal; here a flush took it) does not end a
// later wait before its time: the wait goes on until the next frame.
TEST_P(Events, ASignalWithoutEntryDoesNotEndAWait) {
    Producer& p = GenTL();
    ASSERT_EQ(p.DSQueueBuffer(stream, buffers[0]), GC_ERR_SUCCESS);
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
    ASSERT_TRUE(VNTest::WaitUntil([&] { return EventNumber(EVENT_NUM_IN_QUEUE) == 1; }));
    ASSERT_EQ(p.EventFlush(event), GC_ERR_SUCCESS);
    std::atomic<bool> started{false};
    std::atomic<GC_ERROR> result{GC_ERR_ERROR};
    std::thread waiter([&] {
        started = true;
        result = Get(30000);
    });
    ASSERT_TRUE(VNTest::WaitUntil([&] { return started.load(); }));
    // The library's own stop after the frame has ended once it lets a buffer go.
    ASSERT_TRUE(
        VNTest::WaitUntil([&] { return p.DSRevokeBuffer(stream, buffers[0], nullptr, nullptr) == GC_ERR_SUCCESS; }));
    ASSERT_EQ(p.DSQueueBuffer(stream, buffers[1]), GC_ERR_SUCCESS);
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
    waiter.join();
    EXPECT_EQ(result.load(), GC_ERR_SUCCESS);
}

TEST_P(Events, RegistrationAndInformation) {
    Producer& p = GenTL();
    EVENT_HANDLE again = nullptr;
    EXPECT_EQ(p.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &again), GC_ERR_SUCCESS);
    EXPECT_EQ(again, event) << "one event per type";
    EXPECT_EQ(p.GCRegisterEvent(device, EVENT_NEW_BUFFER, &again), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(p.GCRegisterEvent(stream, EVENT_ERROR, &again), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(p.GCRegisterEvent(nullptr, EVENT_NEW_BUFFER, &again), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(p.GCRegisterEvent(stream, EVENT_NEW_BUFFER, nullptr), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(p.GCUnregisterEvent(device, EVENT_NEW_BUFFER), GC_ERR_NOT_IMPLEMENTED);

    EXPECT_EQ(EventNumber(EVENT_EVENT_TYPE), uint64_t{EVENT_NEW_BUFFER});
    EXPECT_EQ(EventNumber(EVENT_SIZE_MAX), 16u);
    Feed(2);
    EXPECT_EQ(EventNumber(EVENT_NUM_IN_QUEUE), 2u);
    ASSERT_EQ(p.EventFlush(event), GC_ERR_SUCCESS);
    EXPECT_EQ(EventNumber(EVENT_NUM_IN_QUEUE), 0u);
    EXPECT_EQ(EventNumber(EVENT_NUM_FIRED), 2u) << "counts across a flush";

    // The data value comes from the event data the consumer passes in.
    Feed(2);
    EVENT_NEW_BUFFER_DATA data{};
    ASSERT_EQ(Get(0, &data), GC_ERR_SUCCESS);
    INFO_DATATYPE type = 0;
    EVENT_NEW_BUFFER_DATA value{};
    size_t size = sizeof value;
    ASSERT_EQ(p.EventGetDataInfo(event, &data, sizeof data, EVENT_DATA_VALUE, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value.BufferHandle, data.BufferHandle);
    EXPECT_EQ(EventNumber(EVENT_NUM_IN_QUEUE), 1u) << "no entry taken";
    EXPECT_EQ(p.EventGetDataInfo(event, nullptr, 0, EVENT_DATA_VALUE, &type, &value, &size), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(p.EventGetDataInfo(event, &data, 8, EVENT_DATA_VALUE, &type, &value, &size), GC_ERR_INVALID_PARAMETER);
    size = 8;
    EXPECT_EQ(p.EventGetDataInfo(event, &data, sizeof data, EVENT_DATA_VALUE, &type, &value, &size),
              GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 16u);
    uint64_t numeric = 0;
    size = sizeof numeric;
    ASSERT_EQ(p.EventGetDataInfo(event, nullptr, 0, EVENT_DATA_NUMID, &type, &numeric, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(numeric, reinterpret_cast<uintptr_t>(event));
    char id[40];
    std::snprintf(id, sizeof id, "Event0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(event)));
    EXPECT_EQ(InfoText([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return p.EventGetDataInfo(event, nullptr, 0, EVENT_DATA_ID, t, b, s);
              }),
              id);
}

INSTANTIATE_TEST_SUITE_P(Modes, Events, ::testing::Values(true), ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, PollingEvents, ::testing::Values(true), ModeName);

}  // namespace
}  // namespace Events_test
