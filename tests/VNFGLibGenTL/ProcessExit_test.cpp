// A GenTL consumer that exits without GCCloseLib: its device open, its data
// stream acquiring into queued buffers; or its main thread exits while a
// thread of its own is inside the producer (a program that returns from main
// with a worker still running), and the worker goes on as a consumer does,
// the next update or the next frame, for as long as the producer answers.
// Each child process must end with status 0 within moments (under
// AddressSanitizer, a fault in the exit's teardown ends it otherwise).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ChildTest.h"
#include "GenTLFixture.h"

namespace ProcessExit_test {
namespace {

using namespace GenTLTest;

// Far longer than a child takes; a child still running then hangs.
constexpr std::chrono::seconds kChildLimit{60};

class ConsumerExit : public Device, public StreamCalls {};

TEST_F(ConsumerExit, DISABLED_WithoutClosingTheLibrary) {
    DeliverFrames();
    ASSERT_EQ(GenTL().DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : Allocate(4)) ASSERT_EQ(GenTL().DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    ASSERT_EQ(GenTL().DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_NE(Next(event).BufferHandle, nullptr);
    std::exit(0);
}

// The worker updates the device list again and again; the main thread exits
// while the worker is inside an update.
using UpdatingConsumerExit = Interface;

TEST_F(UpdatingConsumerExit, DISABLED_DuringAnUpdate) {
    std::atomic<int> updates{0};
    std::atomic<bool> inside{false};
    const auto update = GenTL().IFUpdateDeviceList;
    const IF_HANDLE updated = iface;
    std::thread([&updates, &inside, update, updated] {
        for (;;) {
            bool8_t changed = 0;
            inside = true;
            const GC_ERROR status = update(updated, &changed, 100);
            inside = false;
            if (status != GC_ERR_SUCCESS) return;
            ++updates;
        }
    }).detach();
    ASSERT_TRUE(VNTest::WaitUntil([&] { return updates.load() >= 2 && inside.load(); }));
    std::exit(0);
}

// The worker takes each frame with a short time-out, as a viewer does, reads
// the stream's count of delivered frames and queues the buffer again; the
// main thread exits while frames arrive.
class StreamingConsumerExit : public Device, public StreamCalls {};

TEST_F(StreamingConsumerExit, DISABLED_DuringAStream) {
    DeliverFrames();
    ASSERT_EQ(GenTL().DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : Allocate(4)) ASSERT_EQ(GenTL().DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    ASSERT_EQ(GenTL().DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    std::atomic<int> frames{0};
    const auto next = GenTL().EventGetData;
    const auto info = GenTL().DSGetInfo;
    const auto queue = GenTL().DSQueueBuffer;
    const DS_HANDLE streamed = stream;
    std::thread([&frames, next, info, queue, event, streamed] {
        for (;;) {
            EVENT_NEW_BUFFER_DATA data{};
            size_t size = sizeof data;
            const GC_ERROR waited = next(event, &data, &size, 10);
            if (waited == GC_ERR_TIMEOUT) continue;
            if (waited != GC_ERR_SUCCESS) return;
            INFO_DATATYPE type = 0;
            uint64_t delivered = 0;
            size_t deliveredSize = sizeof delivered;
            if (info(streamed, STREAM_INFO_NUM_DELIVERED, &type, &delivered, &deliveredSize) != GC_ERR_SUCCESS ||
                queue(streamed, data.BufferHandle) != GC_ERR_SUCCESS)
                return;
            ++frames;
        }
    }).detach();
    ASSERT_TRUE(VNTest::WaitUntil([&] { return frames.load() >= 5; }));
    std::exit(0);
}

TEST(ConsumerExitState, AnAcquiringConsumerEndsCleanlyWithoutGCCloseLib) {
    EXPECT_EQ(FGLibTest::RunDisabledTestInChild("ConsumerExit.DISABLED_WithoutClosingTheLibrary"), 0)
        << "the child's output is above";
}

TEST(ConsumerExitState, AnExitBesideAWorkerInsideTheProducerEndsWithItsOwnStatus) {
    for (const char* child : {"UpdatingConsumerExit.DISABLED_DuringAnUpdate",
                              "StreamingConsumerExit.DISABLED_DuringAStream"}) {
        EXPECT_EQ(FGLibTest::RunDisabledTestInChild(child, {}, kChildLimit), 0)
            << child << ": the child's output is above (" << FGLibTest::kChildHung << " when it hung)";
    }
}

}  // namespace
}  // namespace ProcessExit_test
