// Data streams in queued mode (the library fills the consumer's buffers) and
// cyclic mode (each library frame is copied into one): the whole consumer
// road, frame-limited acquisitions, queue operations, and revoke and close
// during and after acquisition.

#include <cstdlib>
#include <memory>

#include "GenTLFixture.h"

namespace Streams_test {
namespace {

using namespace GenTLTest;

using Streams = Stream;

// The consumer road from announce to close, as a GenTL consumer runs it; the
// demo board stamps no frames (time stamps 0, buffer ids as frame ids).
TEST_P(Streams, ConsumerRoadDeliversFramesIntoAllocatedAndOwnBuffers) {
    Producer& p = GenTL();
    PORT_HANDLE port = nullptr;
    ASSERT_EQ(p.DevGetPort(device, &port), GC_ERR_SUCCESS);
    ConsumerRoad(kPayload);
    ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
    ASSERT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    ASSERT_EQ(p.TLClose(tl), GC_ERR_SUCCESS);
}

// The library stops by itself after the frames asked for; its end report
// clears the acquisition, and nothing more arrives. The board goes on until
// the stop: the frames it drops after the third, once the spare buffers are
// full, are no losses. The host learns of the third frame later than the
// board drops them, so the spare buffers and a slower period keep those drops
// after the library has marked the end even on a loaded machine.
TEST_P(Streams, ThreeFramesGiveExactlyThreeEvents) {
    Producer& p = GenTL();
    const FramePeriod period(5000);
    for (BUFFER_HANDLE buffer : Allocate(8)) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 3), GC_ERR_SUCCESS);
    for (int frame = 0; frame < 3; ++frame) ASSERT_NE(Next(event).BufferHandle, nullptr);
    // The end report clears the flag: a revoke is no longer refused.
    BUFFER_HANDLE first = nullptr;
    ASSERT_EQ(p.DSGetBufferID(stream, 0, &first), GC_ERR_SUCCESS);
    ASSERT_TRUE(VNTest::WaitUntil([&] { return p.DSRevokeBuffer(stream, first, nullptr, nullptr) == GC_ERR_SUCCESS; }));
    EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_DELIVERED), 3u);
    EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_UNDERRUN), 0u);
    EXPECT_EQ(StreamNumber(STREAM_INFO_IS_GRABBING), 0u);
    size_t queued = 0;
    size_t size = sizeof queued;
    INFO_DATATYPE type = 0;
    ASSERT_EQ(p.EventGetInfo(event, EVENT_NUM_IN_QUEUE, &type, &queued, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(queued, 0u);
    uint64_t fired = 0;
    size = sizeof fired;
    ASSERT_EQ(p.EventGetInfo(event, EVENT_NUM_FIRED, &type, &fired, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(fired, 3u);
}

TEST_P(Streams, AnnounceAndStartRefusals) {
    Producer& p = GenTL();
    EXPECT_EQ(p.DSStartAcquisition(nullptr, ACQ_START_FLAGS_DEFAULT, 0), GC_ERR_INVALID_PARAMETER)
        << "checked before the handle";
    EXPECT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_INVALID_BUFFER) << "no buffers";
    std::unique_ptr<uint8_t[]> memory(new uint8_t[kPayload]);
    BUFFER_HANDLE first = nullptr;
    BUFFER_HANDLE second = nullptr;
    ASSERT_EQ(p.DSAnnounceBuffer(stream, memory.get(), kPayload, nullptr, &first), GC_ERR_SUCCESS);
    ASSERT_EQ(p.DSAnnounceBuffer(stream, memory.get(), kPayload, memory.get(), &second), GC_ERR_SUCCESS);
    EXPECT_EQ(second, first) << "the same memory is the same buffer";
    EXPECT_EQ(BufferNumber(first, BUFFER_INFO_USER_PTR), reinterpret_cast<uintptr_t>(memory.get()));
    EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_ANNOUNCED), 1u);
    // Memory that cannot be had announces nothing.
    BUFFER_HANDLE refused = &refused;
    EXPECT_EQ(p.DSAllocAndAnnounceBuffer(stream, SIZE_MAX - 100, nullptr, &refused), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_ANNOUNCED), 1u);
    EXPECT_EQ(p.DSAnnounceBuffer(stream, nullptr, kPayload, nullptr, &second), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(p.DSAllocAndAnnounceBuffer(stream, kPayload, nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
    const std::vector<BUFFER_HANDLE> more = Allocate(2);
    BUFFER_HANDLE at = nullptr;
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(p.DSGetBufferID(stream, i, &at), GC_ERR_SUCCESS);
        EXPECT_EQ(at, i == 0 ? first : more[i - 1]) << "announce order";
    }
    EXPECT_EQ(p.DSGetBufferID(stream, 3, &at), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(at, nullptr);
    if (!Queued()) {
        const uintptr_t base = BufferNumber(more[0], BUFFER_INFO_BASE);
        EXPECT_EQ(base % 4096, 0u) << "the producer's own memory is page aligned";
    }
    EXPECT_EQ(p.DSRevokeBuffer(stream, device, nullptr, nullptr), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(p.DSQueueBuffer(stream, device), GC_ERR_INVALID_HANDLE);
    uint32_t parts = 7;
    EXPECT_EQ(p.DSGetNumBufferParts(stream, first, &parts), GC_ERR_SUCCESS);
    EXPECT_EQ(parts, 1u) << "the image";
    EXPECT_EQ(p.DSGetNumBufferParts(stream, device, &parts), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(p.DSGetBufferChunkData(stream, first, nullptr, nullptr), GC_ERR_NOT_IMPLEMENTED);
    INFO_DATATYPE type = 0;
    uint64_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(p.DSGetBufferPartInfo(stream, first, 0, BUFFER_PART_INFO_DATA_SIZE, &type, &value, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(value, BufferNumber(first, BUFFER_INFO_DATA_SIZE));
    EXPECT_EQ(p.DSGetBufferPartInfo(stream, first, 1, BUFFER_PART_INFO_BASE, &type, &value, &size),
              GC_ERR_INVALID_PARAMETER);
}

// Revoke, flush and close while frames flow and after: nothing the producer
// destroyed is reached again (the sanitizers watch).
TEST_P(Streams, RevokeAndCloseDuringAndAfterAcquisition) {
    Producer& p = GenTL();
    const std::vector<BUFFER_HANDLE> buffers = Allocate(4);
    for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    const EVENT_NEW_BUFFER_DATA data = Next(event);
    EXPECT_EQ(p.DSRevokeBuffer(stream, data.BufferHandle, nullptr, nullptr), GC_ERR_RESOURCE_IN_USE)
        << "refused while acquiring";
    EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_ANNOUNCED), 4u);
    ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // After the stop each buffer leaves the pool and every event queue,
    // where the queue operation put the waiting ones.
    ASSERT_EQ(p.DSFlushQueue(stream, ACQ_QUEUE_INPUT_TO_OUTPUT), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : buffers) EXPECT_EQ(p.DSRevokeBuffer(stream, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    EVENT_NEW_BUFFER_DATA left{};
    size_t size = sizeof left;
    EXPECT_EQ(p.EventGetData(event, &left, &size, 0), GC_ERR_TIMEOUT) << "no entry of a revoked buffer is handed out";

    // Start again and close the stream, then the device, under running frames.
    for (BUFFER_HANDLE buffer : Allocate(3)) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_NE(Next(event).BufferHandle, nullptr);
    ASSERT_EQ(p.DSClose(stream), GC_ERR_SUCCESS);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(kDemoCamera, "CameraChannelState"), 16) << "stopped by the close";
    ASSERT_EQ(p.DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : Allocate(3)) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE again = Register();
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_NE(Next(again).BufferHandle, nullptr);
    ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
}

// The payload size asked while frames flow, as consumers ask it before each
// buffer they add: every frame's delivery reads the library stream's size
// and memory meanwhile, and the running stream's size stays.
TEST_P(Streams, PayloadSizeAskedWhileFramesFlow) {
    Producer& p = GenTL();
    for (BUFFER_HANDLE buffer : Allocate(4)) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    for (int frame = 0; frame < 30; ++frame) {
        EXPECT_EQ(StreamNumber(STREAM_INFO_PAYLOAD_SIZE), kPayload);
        const EVENT_NEW_BUFFER_DATA data = Next(event);
        ASSERT_NE(data.BufferHandle, nullptr);
        ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(StreamNumber(STREAM_INFO_PAYLOAD_SIZE), kPayload);
}

// Queue operations by pool: what each moves, and unknown operations.
TEST_P(Streams, FlushQueueMovesBuffersByPool) {
    Producer& p = GenTL();
    const EVENT_HANDLE event = Register();
    EXPECT_EQ(p.DSFlushQueue(stream, 7), GC_ERR_SUCCESS) << "an empty pool checks nothing";
    const std::vector<BUFFER_HANDLE> b = Allocate(3);
    // Before each case: b[0] announced only, b[1] queued, b[2] waiting for
    // the consumer on the new-buffer event.
    auto arrange = [&] {
        ASSERT_EQ(p.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        ASSERT_EQ(p.DSQueueBuffer(stream, b[2]), GC_ERR_SUCCESS);
        ASSERT_EQ(p.DSFlushQueue(stream, ACQ_QUEUE_INPUT_TO_OUTPUT), GC_ERR_SUCCESS);
        ASSERT_EQ(p.DSQueueBuffer(stream, b[1]), GC_ERR_SUCCESS);
    };
    struct Case {
        int32_t operation;
        GC_ERROR result;
        uint64_t queued, awaiting, events;
    };
    const Case cases[] = {
        {ACQ_QUEUE_INPUT_TO_OUTPUT, GC_ERR_SUCCESS, 0, 2, 2},
        {ACQ_QUEUE_OUTPUT_DISCARD, GC_ERR_SUCCESS, 1, 0, 0},
        {ACQ_QUEUE_ALL_TO_INPUT, GC_ERR_SUCCESS, 3, 0, 0},
        {ACQ_QUEUE_UNQUEUED_TO_INPUT, GC_ERR_SUCCESS, 2, 1, 1},
        {ACQ_QUEUE_ALL_DISCARD, GC_ERR_SUCCESS, 0, 0, 0},
        {1000, GC_ERR_SUCCESS, 1, 1, 0},
        {7, GC_ERR_NOT_IMPLEMENTED, 1, 1, 1},
        {-1, GC_ERR_NOT_IMPLEMENTED, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        arrange();
        EXPECT_EQ(p.DSFlushQueue(stream, c.operation), c.result);
        EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_QUEUED), c.queued);
        EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_AWAIT_DELIVERY), c.awaiting);
        size_t pending = 0;
        size_t size = sizeof pending;
        INFO_DATATYPE type = 0;
        ASSERT_EQ(p.EventGetInfo(event, EVENT_NUM_IN_QUEUE, &type, &pending, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(pending, c.events);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Streams, ::testing::Bool(), ModeName);

}  // namespace

namespace {

using namespace GenTLTest;

// A buffer takes its geometry and pixel format when it is announced, with
// the settings that override what the camera reports.
class BufferInfo : public Stream {
protected:
    void TearDown() override {
        SetConf("GenTL.Buffer.PixelFormatNameSpace", 1);
        SetConf("GenTL.Buffer.DeliveredImageHeight-Overwrite", kUnset);
        Stream::TearDown();
    }
};

TEST_P(BufferInfo, GeometryAndPixelFormatAtAnnounce) {
    const int64_t cameraFormat = VNFG_GetCameraValueEnum(kDemoCamera, "PixelFormat");
    const BUFFER_HANDLE converted = Allocate(1)[0];
    EXPECT_EQ(BufferNumber(converted, BUFFER_INFO_PIXELFORMAT), 0x01080001u);
    EXPECT_EQ(BufferNumber(converted, BUFFER_INFO_PIXELFORMAT_NAMESPACE), uint64_t{PIXELFORMAT_NAMESPACE_PFNC_32BIT});
    EXPECT_EQ(BufferNumber(converted, BUFFER_INFO_WIDTH), 1280u);
    EXPECT_EQ(BufferNumber(converted, BUFFER_INFO_HEIGHT), 720u);
    EXPECT_EQ(BufferNumber(converted, BUFFER_INFO_DELIVERED_IMAGEHEIGHT), 720u);
    EXPECT_EQ(BufferNumber(converted, BUFFER_INFO_PAYLOADTYPE), uint64_t{PAYLOAD_TYPE_IMAGE});
    EXPECT_EQ(BufferNumber(converted, BUFFER_INFO_CONTAINS_CHUNKDATA), 0u);
    EXPECT_EQ(BufferNumber(converted, BUFFER_INFO_DATA_LARGER_THAN_BUFFER), 0u);
    EXPECT_EQ(BufferNumber(converted, BUFFER_INFO_SIZE_FILLED), kPayload);

    SetConf("GenTL.Buffer.PixelFormatNameSpace", 0);
    SetConf("GenTL.Buffer.DeliveredImageHeight-Overwrite", 100);
    const BUFFER_HANDLE raw = Allocate(1)[0];
    EXPECT_EQ(BufferNumber(raw, BUFFER_INFO_PIXELFORMAT), static_cast<uint64_t>(cameraFormat)) << "as the camera says";
    EXPECT_EQ(BufferNumber(raw, BUFFER_INFO_PIXELFORMAT_NAMESPACE),
              uint64_t{cameraFormat < 0x10000 ? PIXELFORMAT_NAMESPACE_PFNC_16BIT : PIXELFORMAT_NAMESPACE_PFNC_32BIT});
    EXPECT_EQ(BufferNumber(raw, BUFFER_INFO_DELIVERED_IMAGEHEIGHT), 100u);
    EXPECT_EQ(BufferNumber(converted, BUFFER_INFO_DELIVERED_IMAGEHEIGHT), 720u) << "taken at its own announce";
}

INSTANTIATE_TEST_SUITE_P(Modes, BufferInfo, ::testing::Bool(), ModeName);

}  // namespace
}  // namespace Streams_test
