// The demo grabber's camera on its own simulated stream (no DMA channel of
// the board carries it) through the producer, in queued and cyclic mode: the
// whole consumer road, and the demo ramp in the delivered buffers.

#include "GenTLFixture.h"

namespace DemoCameraStreams_test {
namespace {

using namespace GenTLTest;

class DemoCameraStream : public Device, public StreamCalls, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Device::SetUp();
        SetConf("GenTL.Stream.QueuedBufferMode-Overwrite", GetParam() ? 1 : 0);
        ASSERT_EQ(GenTL().DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS);
    }
    void TearDown() override {
        SetConf("GenTL.Stream.QueuedBufferMode-Overwrite", kUnset);
        Device::TearDown();
    }
};

TEST_P(DemoCameraStream, ConsumerRoadDeliversFrames) { ConsumerRoad(kPayload); }

// Every delivered buffer holds a line of the demo ramp: each pixel one more
// than the one before it, modulo 256. A buffer waits for each of the six
// frames: in cyclic mode a frame that finds none queued is lost, and a
// consumer held up on a busy machine would wait for it in vain.
TEST_P(DemoCameraStream, DeliveredBuffersHoldTheDemoRamp) {
    Producer& p = GenTL();
    for (BUFFER_HANDLE buffer : Allocate(6)) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 6), GC_ERR_SUCCESS);
    for (int frame = 0; frame < 6; ++frame) {
        const EVENT_NEW_BUFFER_DATA data = Next(event);
        ASSERT_NE(data.BufferHandle, nullptr) << frame;
        const auto* pixels = reinterpret_cast<const uint8_t*>(BufferNumber(data.BufferHandle, BUFFER_INFO_BASE));
        ASSERT_NE(pixels, nullptr) << frame;
        for (size_t x : {1u, 255u, 1279u, 1280u * 719 + 1})
            ASSERT_EQ(pixels[x], static_cast<uint8_t>(pixels[x - 1] + 1)) << "frame " << frame << " at " << x;
        // The last frame ends the acquisition: its buffer stays out.
        if (frame < 5) {
            ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS) << frame;
        }
    }
}

// A consumer may queue a buffer while the library is ending an acquisition
// (a counted acquisition stops itself after its last frame while the
// consumer still hands buffers back): the producer takes it into its input
// pool.
TEST_P(DemoCameraStream, ABufferQueuedWhileTheLibraryStopsIsTaken) {
    Producer& p = GenTL();
    const std::vector<BUFFER_HANDLE> buffers = Allocate(2);
    ASSERT_EQ(p.DSQueueBuffer(stream, buffers[0]), GC_ERR_SUCCESS);
    FG_CAMERA_INTERNAL_INFO& camera = FG_HANDLE_PTRS[0]->cameras[0];
    camera.stopInProgress = true;
    const GC_ERROR queued = p.DSQueueBuffer(stream, buffers[1]);
    camera.stopInProgress = false;
    EXPECT_EQ(queued, GC_ERR_SUCCESS);
    EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_QUEUED), 2u);
}

INSTANTIATE_TEST_SUITE_P(Modes, DemoCameraStream, ::testing::Bool(), ModeName);

}  // namespace
}  // namespace DemoCameraStreams_test
