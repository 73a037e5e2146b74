// The demo grabber's built-in cameras on their own simulated streams (no DMA
// channel of the board carries them): their frames reach the callbacks in
// queue order, each buffer holding the demo ramp that acquisition start
// loads, the cameras' received-frame counters count them, and a stop ends
// them until the next start; both cameras stream at once, each on its own.

#include "AcquisitionSupport.h"

#include <atomic>
#include <map>

#include "SimulatedStreamClock.h"
#include "VNFGLibBoardAccess.h"
#include "VNHWDmaStream.h"

namespace DemoCameraFrames_test {
namespace {

using namespace AcquisitionTest;

constexpr CAMHANDLE kCamera1 = 0x10200;
constexpr uint64_t kPayload1 = 640 * 480;

// The frames of one camera callback: the stream handles and frame indexes.
struct Frames {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int32_t> indexes;
    std::vector<STREAM_HANDLE> streams;
    int ends = 0;

    static void Camera(void* self, STREAM_HANDLE stream) {
        Frames& f = *static_cast<Frames*>(self);
        const int32_t index = stream != 0 ? VNFG_StreamGetFrameIndex(stream) : -1;
        std::lock_guard<std::mutex> guard(f.lock);
        if (stream == 0)
            ++f.ends;
        else
            f.indexes.push_back(index), f.streams.push_back(stream);
        f.changed.notify_all();
    }
    bool WaitFrames(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return indexes.size() >= count; });
    }
    bool WaitEnd() {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return ends > 0; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return indexes.size();
    }
};

class DemoCameraFrames : public DemoCamera {
protected:
    void TearDown() override {
        for (CAMHANDLE camera : {kCamera, kCamera1}) VNFG_CameraStop(camera);
        for (STREAM_HANDLE stream : m_streams) VNFG_StreamDelete(stream);
        DemoCamera::TearDown();
    }
    // A stream of `count` library buffers of the camera, queued as AUTO.
    STREAM_HANDLE QueuedStream(CAMHANDLE camera, uint64_t payload, int count) {
        STREAM_HANDLE stream = 0;
        EXPECT_EQ(VNFG_StreamCreate(camera, &stream, 0), FGSTATUS_OK);
        m_streams.push_back(stream);
        for (int i = 0; i < count; ++i) {
            STREAM_BUFFER_HANDLE buffer = 0;
            EXPECT_EQ(VNFG_BufferAllocAndAnnounce(stream, payload, nullptr, &buffer), FGSTATUS_OK);
        }
        EXPECT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
        return stream;
    }
    static uint32_t ReceivedCounter(CAMHANDLE camera) {
        uint32_t value = 0;
        uint32_t size = sizeof value;
        EXPECT_EQ(VNFG_GrabberReadReg(kGrabber, Calculate_RX_FRAME_COUNTER_ADDR(kGrabber, camera), &value, &size),
                  FGSTATUS_OK);
        return value;
    }
    static const uint8_t* Pixels(STREAM_HANDLE stream, uint32_t index) {
        return static_cast<const uint8_t*>(VNFG_StreamGetPtr(stream, index));
    }

    std::vector<STREAM_HANDLE> m_streams;
    // Outlive the stops of the tear-down, which still call back.
    Frames m_frames[2];
};

TEST_F(DemoCameraFrames, BuffersAreAnnouncedWithTheirOwnIdsAndMemory) {
    const STREAM_HANDLE stream = QueuedStream(kCamera, kPayload, 3);
    ASSERT_TRUE(Record(stream)->dmaStream.simulated) << "the demo camera's stream is simulated";
    for (uint32_t id = 0; id < 3; ++id) {
        uint64_t size = 0;
        size_t bytes = sizeof size;
        EXPECT_EQ(VNFG_BufferGetInfo((uint64_t{stream} << 32) + id, VN_STREAM_BUFFER_INFO_SIZE, &size, &bytes, nullptr),
                  FGSTATUS_OK);
        EXPECT_EQ(size, kPayload) << id;
        EXPECT_NE(Pixels(stream, id), nullptr) << id;
    }
    EXPECT_EQ(QueueMarks(stream), BUFFER_FLAG_QUEUED | BUFFER_FLAG_AUTO);
}

// Twenty frames over four AUTO buffers: queue order, the demo ramp in every
// buffer (buffer k starts at k * 256 / 4 on every line), the counter.
TEST_F(DemoCameraFrames, QueuedBuffersCarryTheDemoRampInQueueOrderAndAreCounted) {
    const STREAM_HANDLE stream = QueuedStream(kCamera, kPayload, 4);
    Frames& frames = m_frames[0];
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, &Frames::Camera, &frames), FGSTATUS_OK);
    const uint32_t before = ReceivedCounter(kCamera);
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 20), FGSTATUS_OK);
    ASSERT_TRUE(frames.WaitEnd()) << "the frame limit stops the camera";
    ASSERT_TRUE(WaitUnlocked(stream));
    ASSERT_EQ(frames.indexes.size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(frames.indexes[i], static_cast<int32_t>(i % 4)) << "frame " << i;
        EXPECT_EQ(frames.streams[i], stream);
    }
    EXPECT_EQ(ReceivedCounter(kCamera) - before, 20u);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t* pixels = Pixels(stream, k);
        ASSERT_NE(pixels, nullptr);
        for (uint32_t y : {0u, 1u, 719u})
            for (uint32_t x : {0u, 1u, 255u, 300u, 1279u})
                ASSERT_EQ(pixels[y * 1280 + x], static_cast<uint8_t>(k * 64 + x)) << k << " " << x << "," << y;
    }
    EXPECT_EQ(VNFG_GetGrabberValueEnum(kCamera, "CameraChannelState"), 16);
}

// INPUT buffers: a frame per queued buffer, then nothing until the
// application queues one again.
TEST_F(DemoCameraFrames, InputBuffersGiveOneFrameEachUntilQueuedAgain) {
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    m_streams.push_back(stream);
    const std::vector<STREAM_BUFFER_HANDLE> buffers = Allocate(stream, 2);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_INPUT), FGSTATUS_OK);
    Frames& frames = m_frames[0];
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, &Frames::Camera, &frames), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 0), FGSTATUS_OK);
    ASSERT_TRUE(frames.WaitFrames(2));
    // Nothing is queued: the clock waits for a buffer, as a channel waits for a chain.
    EXPECT_EQ(QueueMarks(stream), 0u);
    ASSERT_EQ(VNFG_BufferToQueue(buffers[1], VN_ACQ_QUEUE_INPUT), FGSTATUS_OK);
    ASSERT_TRUE(frames.WaitFrames(3));
    ASSERT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK);
    EXPECT_EQ(frames.indexes, (std::vector<int32_t>{0, 1, 1}));
}

// A stop ends the clock and empties its queue; the next start runs again
// on the buffers queued anew.
TEST_F(DemoCameraFrames, AStopEndsTheFramesAndARestartRunsAgain) {
    const STREAM_HANDLE stream = QueuedStream(kCamera, kPayload, 3);
    Frames& frames = m_frames[0];
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, &Frames::Camera, &frames), FGSTATUS_OK);
    for (int round = 1; round <= 3; ++round) {
        const size_t before = frames.Count();
        ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 0), FGSTATUS_OK) << round;
        ASSERT_TRUE(frames.WaitFrames(before + 5)) << round;
        ASSERT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK) << round;
        const VNHWDMA_STREAM& dma = Record(stream)->dmaStream;
        EXPECT_FALSE(dma.simulatedClock->IsRunning()) << round;
        EXPECT_FALSE(dma.IsRunning()) << round;
        EXPECT_EQ(QueueMarks(stream), 0u) << round;
        ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    }
}

// A stream whose buffers are linked (created with its buffers) cycles
// through them without any queueing.
TEST_F(DemoCameraFrames, LinkedBuffersCycleWithoutQueueing) {
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreateAndAlloc(kCamera, &stream, 3, 0), FGSTATUS_OK);
    m_streams.push_back(stream);
    Frames& frames = m_frames[0];
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, &Frames::Camera, &frames), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 7), FGSTATUS_OK);
    ASSERT_TRUE(frames.WaitEnd());
    EXPECT_EQ(frames.indexes, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0}));
}

// Both cameras at once: each its own frames, its own geometry, its own
// counter; nothing of one reaches the other.
TEST_F(DemoCameraFrames, BothCamerasStreamAtOnceEachOnItsOwn) {
    ASSERT_EQ(VNFG_CameraOpen2(kCamera1, kDemoXml.c_str()), FGSTATUS_OK);
    const STREAM_HANDLE streams[2] = {QueuedStream(kCamera, kPayload, 4), QueuedStream(kCamera1, kPayload1, 4)};
    const CAMHANDLE cameras[2] = {kCamera, kCamera1};
    Frames* frames = m_frames;
    uint32_t before[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(VNFG_CameraCallbackRegister(cameras[i], &Frames::Camera, &frames[i]), FGSTATUS_OK);
        before[i] = ReceivedCounter(cameras[i]);
    }
    for (int i = 0; i < 2; ++i) ASSERT_EQ(VNFG_CameraStart(cameras[i], streams[i], 30), FGSTATUS_OK);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(frames[i].WaitEnd()) << i;
        ASSERT_TRUE(WaitUnlocked(streams[i]));
        EXPECT_EQ(frames[i].indexes.size(), 30u) << i;
        for (STREAM_HANDLE stream : frames[i].streams) EXPECT_EQ(stream, streams[i]) << i;
        EXPECT_EQ(ReceivedCounter(cameras[i]) - before[i], 30u) << i;
    }
    // Camera 1's ramp: 640 columns.
    EXPECT_EQ(Pixels(streams[1], 1)[479 * 640 + 639], static_cast<uint8_t>(64 + 639));
}

}  // namespace
}  // namespace DemoCameraFrames_test
