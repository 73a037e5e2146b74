// Frame queues to the hardware: buffer ids, the credits of the hardware
// queue, revoking and linking.
#include <gtest/gtest.h>

#include <memory>

#include "DmaTestBoard.h"
#include "StreamFrameQueueManager.h"
#include "WD_Device_Software.h"
#include "vnhw_regs.h"

namespace StreamFrameQueue_test {

using namespace DmaTest;

namespace {

// Gives each test a board and an allocated stream on DMA channel 0 without buffers; the tests
// announce those themselves, since their number and ids are what is checked.
class FrameQueue : public ::testing::Test {
protected:
    void SetUp() override {
        stream.dmaChannel = 0;
        stream.channelList = {0};
        ASSERT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_OK);
    }
    void TearDown() override { VNHW_DMAFreeBuffer(board.Handle(), &stream); }

    StreamFrameQueueManager& Manager() { return *stream.QueueManager(); }
    uint64_t FirstDescriptor(uint64_t id) {
        uint64_t address = 0;
        // at() throws for an id that is not announced, so a wrong id fails the test instead of
        // adding an empty entry to the map.
        stream.buffers.at(id)->GetSegmentSectionFirstDescriptorPhysicalAddr(0, address);
        return address;
    }
    // What the dispatcher was handed last.
    uint64_t DispatcherFirstDescriptor() {
        WD_Library& driver = board.Board().Driver();
        // The address is split over two 32-bit registers. The high half is held in 64 bits before
        // the shift: low 0x1000 and high 1 give 0x100001000.
        const uint64_t low = VNHW_RegisterRead32(driver, board.Record().driverDevice, 2, DispatcherBase(0) + 0x14);
        const uint64_t high = VNHW_RegisterRead32(driver, board.Record().driverDevice, 2, DispatcherBase(0) + 0x18);
        return low | (high << 32);
    }

    // Declared before the stream, so the board is destroyed after it.
    DmaBoard board;
    VNHWDMA_STREAM stream;
};

}  // namespace

TEST_F(FrameQueue, CreditsBoundTheHardwareQueue) {
    // Interrupts stay disabled (no callback registered), so no frame comes
    // back while the queue is filled.
    board.Announce(stream, 300, 4096);
    ASSERT_EQ(Manager().MaxDepth(), WD_Device_Software::kDispatcherQueueDepth);
    ASSERT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 0, 0), HW_OK);
    // Of the 300 frames 128 use up the credits and 172 keep waiting. Ids count from 0, so the last
    // frame handed over is 127.
    board.QueueAll(stream);
    EXPECT_EQ(Manager().WriteDescriptorCount(), 128u);
    EXPECT_EQ(Manager().Queued(), 172u);
    EXPECT_EQ(Manager().Credits(), 0);
    EXPECT_EQ(DispatcherFirstDescriptor(), FirstDescriptor(127));

    // One frame taken from the board lets exactly one more through.
    Manager().ReturnCredit();
    // The flush spends the returned credit: the written count rises to 129, the queue falls to
    // 171, and the dispatcher now holds frame 128.
    EXPECT_EQ(VNHW_DMAStreamFrameFlush(&stream), HW_OK);
    EXPECT_EQ(Manager().WriteDescriptorCount(), 129u);
    EXPECT_EQ(Manager().Queued(), 171u);
    EXPECT_EQ(DispatcherFirstDescriptor(), FirstDescriptor(128));
    EXPECT_EQ(VNHW_DMAStop(board.Handle(), 0), HW_OK);
}

TEST_F(FrameQueue, QueueingAStoppedStreamOnlyAppends) {
    board.Announce(stream, 3, 4096);
    board.QueueAll(stream);
    // Nothing may reach the hardware before the start; the three frames wait and are handed over
    // after it, well within the credits.
    EXPECT_EQ(Manager().Queued(), 3u);
    EXPECT_EQ(Manager().WriteDescriptorCount(), 0u);
    ASSERT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 0, 0), HW_OK);
    VNHW_DMAStreamFrameFlush(&stream);
    EXPECT_EQ(Manager().Queued(), 0u);
    EXPECT_EQ(Manager().WriteDescriptorCount(), 3u);
    EXPECT_EQ(VNHW_DMAStop(board.Handle(), 0), HW_OK);
}

TEST_F(FrameQueue, AnnounceTakesTheSmallestFreeId) {
    board.Announce(stream, 4, 4096);
    // Leaves ids 0, 1 and 3. The next buffer must fill the gap at 2, and with no gap left the one
    // after it gets 4.
    ASSERT_EQ(VNHW_BufferRevoke(&stream, stream.buffers.at(2)), HW_OK);
    EXPECT_EQ(board.Announce(stream, 1, 4096), std::vector<uint64_t>{2});
    EXPECT_EQ(board.Announce(stream, 1, 4096), std::vector<uint64_t>{4});
}

TEST_F(FrameQueue, AnnounceFailsWhenEveryIdIsTaken) {
    // Null entries fill the whole id range, 0 to 0xFFFF, without allocating 65536 buffers.
    for (uint64_t id = 0; id < 0x10000; ++id) stream.buffers.emplace(id, nullptr);
    _BUFFER_DATA_CHUNK chunk{nullptr, 4096};
    VNHW_BufferAnnounceParams params{
        board.Handle(),
        &stream,
        std::make_shared<DMALayout_Normal>(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST),
        &chunk,
        1,
        nullptr,
        VNFrameMemoryDescriptor::FLAG_LIBRARY_OWNED,
        0};
    // A marker: a failed announce must leave the caller's id at 7.
    uint64_t id = 7;
    EXPECT_EQ(VNHW_BufferAnnounce(params, &id), HW_ALLOCATION_FAILED);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(stream.buffers.size(), 0x10000u);
    // Takes the null entries out before TearDown frees the stream's buffers.
    stream.buffers.clear();
}

TEST_F(FrameQueue, RevokeRemovesEveryQueuedEntryOfTheFrame) {
    board.Announce(stream, 2, 4096);
    VNHW_DMAStreamFrameToQueue(board.Handle(), &stream, stream.buffers.at(0));
    VNHW_DMAStreamFrameToQueue(board.Handle(), &stream, stream.buffers.at(1));
    // Frame 0 is queued twice with frame 1 in between, so the revoke has to search the whole queue
    // and not stop at the first match.
    VNHW_DMAStreamFrameToQueue(board.Handle(), &stream, stream.buffers.at(0));
    ASSERT_EQ(VNHW_BufferRevoke(&stream, stream.buffers.at(0)), HW_OK);
    EXPECT_EQ(Manager().Queued(), 1u);
    EXPECT_EQ(stream.buffers.count(0), 0u);
}

TEST_F(FrameQueue, LinkedChainsStartAtTheNamedBuffer) {
    board.Announce(stream, 4, 4096);
    // Linking happens while all four buffers exist; the revoke below then takes one out of an
    // already linked set.
    ASSERT_EQ(VNHW_DMAStreamLinkFrameContinuously(board.Handle(), &stream), HW_OK);
    EXPECT_NE(stream.descriptorOptions.load() & VNHWDMA_STREAM::OPTION_LINKED_CHAINS, 0u);
    ASSERT_EQ(VNHW_BufferRevoke(&stream, stream.buffers.at(1)), HW_OK);
    // Id 1 is free now: nothing to start from.
    EXPECT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 1, 0), HW_WRONG_PARAMETER);
    // The fourth argument names the buffer to start from: the revoked id 1 was refused, while id 2
    // puts that buffer's first descriptor into the dispatcher.
    ASSERT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 2, 0), HW_OK);
    EXPECT_EQ(DispatcherFirstDescriptor(), FirstDescriptor(2));
    EXPECT_EQ(VNHW_DMAStop(board.Handle(), 0), HW_OK);
}

}  // namespace StreamFrameQueue_test
