// The stream table and its handles, buffer announcement and the buffer
// queues, on camera 0 of the demo grabber.

#include "AcquisitionSupport.h"

namespace StreamTable_test {
namespace {

using namespace AcquisitionTest;

using StreamTable = DemoCamera;

// Each refused handle breaks a different part of the value: the low byte is the slot number plus
// one, the next byte is the camera and the bits above name the grabber. One live stream in slot 0
// stays open throughout, so a lookup that fell back to some existing stream would show up here.
TEST_F(StreamTable, HandlesThatNameNoLiveStreamAreRefused) {
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    EXPECT_EQ(stream, kCamera | 1) << "the lowest slot";
    // Slot 0 is taken by the first stream, so this handle gets another slot, and deleting it
    // leaves a well-formed handle whose slot is empty again.
    STREAM_HANDLE deleted = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &deleted, 0), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamDelete(deleted), FGSTATUS_OK);
    size_t size = 8;
    uint64_t value = 0;
    // Only slot 0 is live when the table is used. The row with low byte 0x80, for example, asks
    // for slot 127, which was never filled.
    const struct {
        STREAM_HANDLE handle;
        const char* what;
    } refused[] = {
        {0, "zero"},
        {0xFFFFFFFF, "all ones"},
        {kCamera, "low byte 0"},
        {kCamera | 0x80, "empty slot"},
        {deleted, "deleted"},
        {0x80101, "grabber not open"},
        {0x11101, "camera index beyond the count"},
    };
    for (const auto& row : refused) {
        EXPECT_EQ(VNFG_StreamGetInfo(row.handle, VN_STREAM_INFO_PAYLOAD_SIZE, &value, &size, nullptr),
                  FGSTATUS_UNKNOWN_HANDLE)
            << row.what;
        EXPECT_EQ(VNFG_StreamDelete(row.handle), FGSTATUS_OK) << row.what << ": deleting is never an error";
    }
    // The slot alone selects the record: another camera's byte still finds it.
    const STREAM_HANDLE foreign = (stream & ~0xFF00u) | 0x0200;
    // The mask clears bits 8 to 15 and puts camera byte 2 there, while the low byte stays 1. Slot
    // 0 is therefore found and reports the payload of the stream that was created on kCamera.
    EXPECT_EQ(VNFG_StreamGetSize(foreign), static_cast<int64_t>(kPayload));
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK) << "twice";
}

// A low byte of 0 is no valid handle, so the values 1 to 255 give exactly 255 slots, and the 256th
// creation has to fail.
TEST_F(StreamTable, TheTableHolds255StreamsAndReusesTheLowestSlot) {
    std::vector<STREAM_HANDLE> streams(255);
    for (STREAM_HANDLE& stream : streams) ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    // A recognisable start value shows whether the failed creation touches the output handle.
    STREAM_HANDLE extra = 0x12345678;
    EXPECT_EQ(VNFG_StreamCreate(kCamera, &extra, 0), FGSTATUS_MAX_CONNECTIONS);
    EXPECT_EQ(extra, 0x12345678u) << "written only on success";
    // The handles were filled in slot order, so streams[3] is slot 3. Its slot is the only free
    // one afterwards, and the next creation returns low byte 4.
    ASSERT_EQ(VNFG_StreamDelete(streams[3]), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &extra, 0), FGSTATUS_OK);
    EXPECT_EQ(extra & 0xFF, 4u) << "slot 3";
    // The entry at index 3 is stale by now, as its slot was given to the new stream. That does no
    // harm, because deleting a handle that is already gone also returns FGSTATUS_OK.
    for (STREAM_HANDLE stream : streams) VNFG_StreamDelete(stream);
    VNFG_StreamDelete(extra);
}

// A camera whose stream runs on a channel the board has no DMA controller
// for gets a status and a reason that say so, and the slot stays free.
TEST_F(StreamTable, AStreamOnAChannelWithoutDmaControllerIsRefusedForThatReason) {
    struct ChannelSeven : StreamControl {
        using StreamControl::StreamControl;
        // Only index 0 has a channel; kNoChannel for the others limits the stream to the single
        // channel 7.
        uint32_t getStreamChannel(uint32_t index) const override { return index == 0 ? 7 : kNoChannel; }
    };
    const uint8_t link = 0;
    Camera().streamControl.reset(new ChannelSeven(Grabber().hwHandle, kCamera, &link, 1, false));
    // A simulated stream uses no DMA channel, so the flag has to be off for the missing controller
    // to matter.
    Camera().simulatedStream = false;
    STREAM_HANDLE stream = 0;
    EXPECT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_CANNOT_START_HW_STREAM);
    EXPECT_NE(VNFG_GetCameraLastErrorDescription(kCamera).find("Channel 7 of the stream has no DMA controller"),
              std::string::npos)
        << VNFG_GetCameraLastErrorDescription(kCamera);
    DeliverFrames();
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    // Low byte 1 means slot 0, so the refused creation above did not keep it occupied.
    EXPECT_EQ(stream & 0xFF, 1u) << "the first slot";
    VNFG_StreamDelete(stream);
}

TEST_F(StreamTable, InformationFollowsTheSizeRule) {
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    // A null value pointer with size 0 works as a query: the call fails with
    // FGSTATUS_BUFFER_TOO_SMALL but still fills in the size and the type.
    size_t size = 0;
    VN_DATA_TYPE type = VN_DATATYPE_UNKNOWN;
    EXPECT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, nullptr, &size, &type),
              FGSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, VN_DATATYPE_SIZET);
    uint32_t camera = 0;
    // Three bytes are one too few for the 32-bit handle. The failing call raises size to 4, which
    // lets the next call reuse the same variable and succeed.
    size = 3;
    EXPECT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_CAMHANDLE, &camera, &size, nullptr), FGSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_CAMHANDLE, &camera, &size, nullptr), FGSTATUS_OK);
    EXPECT_EQ(camera, kCamera);
    uint64_t alignment = 0;
    // The size pointer may be null; the value is then written without a length check by the
    // caller.
    EXPECT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_BUF_ALIGNMENT, &alignment, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(alignment, 4096u);
    EXPECT_EQ(VNFG_StreamGetInfo(stream, static_cast<VN_STREAM_INFO_CMD>(8), &alignment, nullptr, nullptr),
              FGSTATUS_INVALID_STREAM_INFO_CMD);
    EXPECT_EQ(VNFG_StreamGetFrameIndex(stream), -1) << "no buffers";
    EXPECT_EQ(VNFG_StreamGetSize(stream), static_cast<int64_t>(kPayload));
    VNFG_StreamDelete(stream);
}

// A demo camera's stream is simulated (no DMA channel of the board): its
// buffers are still kept, each with an id of its own and its memory.
TEST_F(StreamTable, SimulatedStreamsAnnounceBuffersWithTheirOwnIds) {
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    for (uint64_t id = 0; id < 2; ++id) {
        STREAM_BUFFER_HANDLE buffer = 1;
        EXPECT_EQ(VNFG_BufferAllocAndAnnounce(stream, kPayload, nullptr, &buffer), FGSTATUS_OK);
        // The upper 32 bits of a buffer handle hold the stream handle and the low bits the id. The
        // stream is widened to 64 bits first, because shifting a 32-bit value by 32 is undefined.
        EXPECT_EQ(buffer, (uint64_t{stream} << 32) + id);
        EXPECT_NE(VNFG_StreamGetPtr(stream, static_cast<uint32_t>(id)), nullptr);
    }
    // The two buffers are still announced here; they do not block the deletion.
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// Gives each test a fresh stream on kCamera with frame delivery set up before the stream is
// created.
class Buffers : public DemoCamera {
protected:
    void SetUp() override {
        DemoCamera::SetUp();
        DeliverFrames();
        ASSERT_EQ(VNFG_StreamCreate(kCamera, &m_stream, 0), FGSTATUS_OK);
    }
    void TearDown() override {
        // A test may leave early while the flag is set, so it is cleared before the stream is
        // deleted. The deletion also tolerates a test that has already deleted m_stream itself.
        Camera().stopInProgress = false;
        VNFG_StreamDelete(m_stream);
        DemoCamera::TearDown();
    }
    STREAM_HANDLE m_stream = 0;
};

TEST_F(Buffers, AnnouncementsCheckSizeOverlapAndTakeTheLowestId) {
    // The vector dies at the end of the test body, before TearDown runs, so the test deletes the
    // stream itself while the announced memory still exists.
    std::vector<uint8_t> memory(3 * kPayload + 64);
    uint8_t* base = memory.data();
    STREAM_BUFFER_HANDLE first = 0, second = 0, third = 0;
    // The size must match the payload exactly: 16 bytes less and 16 bytes more are both refused,
    // with different codes. Neither attempt uses up an id, as the first success still gets id 0.
    EXPECT_EQ(VNFG_BufferAnnounce(m_stream, base, kPayload - 16, nullptr, &first), FGSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(VNFG_BufferAnnounce(m_stream, base, kPayload + 16, nullptr, &first), FGSTATUS_BUFFER_UNSUPPORTED_SIZE);
    ASSERT_EQ(VNFG_BufferAnnounce(m_stream, base, kPayload, nullptr, &first), FGSTATUS_OK);
    EXPECT_EQ(first, uint64_t{m_stream} << 32);
    EXPECT_EQ(VNFG_BufferAnnounce(m_stream, base + kPayload - 1, kPayload, nullptr, &second),
              FGSTATUS_BUFFER_MEMORY_OVERLAP)
        << "one shared byte";
    // Memory that starts right after the first buffer's last byte does not count as overlapping.
    ASSERT_EQ(VNFG_BufferAnnounce(m_stream, base + kPayload, kPayload, nullptr, &second), FGSTATUS_OK);
    ASSERT_EQ(VNFG_BufferAllocAndAnnounce(m_stream, kPayload, nullptr, &third), FGSTATUS_OK);
    EXPECT_EQ(third & 0xFFFF, 2u);
    EXPECT_EQ(VNFG_BufferRevoke(m_stream, first), FGSTATUS_OK);
    EXPECT_EQ(VNFG_BufferRevoke(m_stream, first), FGSTATUS_UNKNOWN_HANDLE) << "gone";
    // Id 1 is live in m_stream, so it is the stream half of the handle alone that causes this
    // refusal.
    EXPECT_EQ(VNFG_BufferRevoke(m_stream, MakeBufferHandle(m_stream + 1, 1)), FGSTATUS_HANDLE_DOES_NOT_MATCH_CONFIG);
    STREAM_BUFFER_HANDLE again = 0;
    ASSERT_EQ(VNFG_BufferAllocAndAnnounce(m_stream, 0, nullptr, &again), FGSTATUS_BUFFER_TOO_SMALL)
        << "size 0 fails the exact-size check";
    ASSERT_EQ(VNFG_BufferAllocAndAnnounce(m_stream, kPayload, nullptr, &again), FGSTATUS_OK);
    EXPECT_EQ(again & 0xFFFF, 0u) << "the lowest free id";
    size_t count = 0;
    EXPECT_EQ(VNFG_StreamGetInfo(m_stream, VN_STREAM_INFO_BUF_COUNT, &count, nullptr, nullptr), FGSTATUS_OK);
    // Ids 0, 1 and 2 are in use: one of three was revoked and its id was then taken again.
    EXPECT_EQ(count, 3u);
    // The application's memory outlives the stream; it is only unpinned.
    EXPECT_EQ(VNFG_StreamDelete(m_stream), FGSTATUS_OK);
}

// The rows run in order on one buffer. The first three are refused and leave it unqueued, which is
// why the fourth succeeds; from then on both INPUT and AUTO find it already queued.
TEST_F(Buffers, QueueRefusalsLeaveTheBufferAsItWas) {
    const std::vector<STREAM_BUFFER_HANDLE> buffers = Allocate(m_stream, 2);
    const STREAM_BUFFER_HANDLE buffer = buffers[0];
    const struct {
        int destination;
        FGSTATUS status;
    } rows[] = {
        {VN_ACQ_QUEUE_OUTPUT, FGSTATUS_DESTINATION_QUEUE_NOT_SUPPORTED},
        {VN_ACQ_QUEUE_UNQUEUED, FGSTATUS_DESTINATION_QUEUE_NOT_SUPPORTED},
        {7, FGSTATUS_INVALID_VALUE},
        {VN_ACQ_QUEUE_INPUT, FGSTATUS_OK},
        {VN_ACQ_QUEUE_INPUT, FGSTATUS_BUFFER_ALREADY_IN_INPUT_QUEUE},
        {VN_ACQ_QUEUE_AUTO, FGSTATUS_BUFFER_ALREADY_IN_INPUT_QUEUE},
    };
    for (const auto& row : rows)
        EXPECT_EQ(VNFG_BufferToQueue(buffer, static_cast<VN_ACQ_QUEUE_TYPE>(row.destination)), row.status)
            << "destination " << row.destination;
    // The mask keeps bits 2 and 3, so the comparison also demands that the flag bit beside
    // BUFFER_FLAG_QUEUED is clear.
    EXPECT_EQ(Record(m_stream)->dmaStream.buffers.at(0)->GetFlags() & 0xC, BUFFER_FLAG_QUEUED);
    // Bits 16-31 of the buffer id are not looked at.
    EXPECT_EQ(VNFG_BufferToQueue(buffers[1] | 0xABCD0000, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    // The plain handle is now refused as queued, which proves that the handle with the extra bits
    // reached this same buffer.
    EXPECT_EQ(VNFG_BufferToQueue(buffers[1], VN_ACQ_QUEUE_AUTO), FGSTATUS_BUFFER_ALREADY_IN_INPUT_QUEUE);
    EXPECT_EQ(VNFG_BufferToQueue(MakeBufferHandle(m_stream, 9), VN_ACQ_QUEUE_INPUT), FGSTATUS_UNKNOWN_HANDLE);
    // The buffer is already queued, yet the answer is FGSTATUS_BUSY, so a stop in progress is
    // checked before the queue state.
    Camera().stopInProgress = true;
    EXPECT_EQ(VNFG_BufferToQueue(buffers[1], VN_ACQ_QUEUE_INPUT), FGSTATUS_BUSY);
    Camera().stopInProgress = false;
    // Both buffers are in the input queue by now; moving an empty set is still a success.
    EXPECT_EQ(VNFG_BufferQueueAll(m_stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_INPUT), FGSTATUS_OK);
}

TEST_F(Buffers, AnAcquiringStreamRefusesRevocationAndDeletion) {
    const std::vector<STREAM_BUFFER_HANDLE> buffers = Allocate(m_stream, 3);
    ASSERT_EQ(VNFG_BufferQueueAll(m_stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(kCamera, m_stream, 0), FGSTATUS_OK);
    EXPECT_EQ(VNFG_CameraStart(kCamera, m_stream, 0), FGSTATUS_STREAM_CANNOT_LOCK);
    EXPECT_EQ(VNFG_BufferRevoke(m_stream, buffers[0]), FGSTATUS_STREAM_IS_LOCKED);
    EXPECT_EQ(VNFG_StreamDelete(m_stream), FGSTATUS_STREAM_IS_LOCKED);
    // The stream is locked at this point, but the wrong camera is reported first, not the lock.
    EXPECT_EQ(VNFG_CameraStart(0x10200, m_stream, 0), FGSTATUS_INVALID_VALUE) << "the stream is camera 0's";
    EXPECT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK);
    EXPECT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK) << "twice";
    EXPECT_EQ(QueueMarks(m_stream), 0u);
    // The same revocation was refused during acquisition; stopping the camera releases the lock.
    EXPECT_EQ(VNFG_BufferRevoke(m_stream, buffers[0]), FGSTATUS_OK);
}

// The options fail first on version 2 and then on flags 2, with the other field valid each time,
// so each check is seen on its own.
TEST_F(Buffers, CallbackRegistrationsCheckTheirOptions) {
    VNFG_StreamBufferCallbackOptions options{2, m_stream, &Recorder::Extended, nullptr, 0};
    EXPECT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_INVALID_VALUE);
    options.version = 1;
    options.flags = 2;
    EXPECT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_INVALID_VALUE);
    options.flags = 0;
    EXPECT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamBufferCallbackUnregisterEx(&options), FGSTATUS_OK);
    // After the deletion, unregistering still succeeds while registering needs a live stream and
    // fails.
    ASSERT_EQ(VNFG_StreamDelete(m_stream), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamBufferCallbackUnregisterEx(&options), FGSTATUS_OK) << "deleted: a warning";
    EXPECT_EQ(VNFG_StreamBufferCallbackUnregister(m_stream, nullptr), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamBufferCallbackRegister(m_stream, &Recorder::Stream, nullptr), FGSTATUS_UNKNOWN_HANDLE);
}

}  // namespace
}  // namespace StreamTable_test
