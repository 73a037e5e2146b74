// Frames from a camera that camera detection found on the simulated
// CoaXPress grabber: scan, open, create a stream, start, and every frame
// through the four callbacks in their order on the stream-handler thread.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AcquisitionSupport.h"
#include "CxpGrabberTestSupport.h"
#include "FilledBuffers.h"
#include "dma/SimDispatcherFetch.h"
#include "WD_SofwareStreamChannel.h"

namespace CxpAcquisition_test {
namespace {

using AcquisitionTest::Call;
using AcquisitionTest::Recorder;

constexpr int64_t kWidth = 64;
constexpr int64_t kHeight = 16;
constexpr int64_t kMono8 = 0x0101;
constexpr uint32_t kFrames = 20;
constexpr int kBuffers = 8;

class CxpAcquisition : public CxpGrabberTest::CxpGrabber {
protected:
    // A frame every millisecond on the simulated board's DMA channels, in
    // the test's own process only: a whole run's process keeps its period.
    void BeforeScan() override { CxpGrabberTest::SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000); }
    // The camera on link 0, found, opened with the demo camera's
    // description and set to a small 8-bit mono frame.
    CAMHANDLE OpenDiscoveredCamera() {
        Plug(0, std::make_shared<SimCxpCamera>(1));
        const CAMHANDLE camera = ScanOne();
        const std::string xml = std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml";
        EXPECT_EQ(VNFG_CameraOpen2(camera, xml.c_str()), FGSTATUS_OK);
        EXPECT_EQ(VNFG_SetCameraValueInt(camera, "Width", kWidth), FGSTATUS_OK);
        EXPECT_EQ(VNFG_SetCameraValueInt(camera, "Height", kHeight), FGSTATUS_OK);
        EXPECT_EQ(VNFG_SetCameraValueInt(camera, "PixelFormat", kMono8), FGSTATUS_OK);
        return camera;
    }
    static bool WaitUnlocked(STREAM_HANDLE stream) {
        return VNTest::WaitUntil([&] { return !StreamAt((stream - 1) & 0xFF)->IsLocked(); });
    }
    // Acquires kFrames frames from the discovered camera and checks that each
    // reached the four callbacks in order on the stream-handler thread.
    void AcquireThroughTheFourCallbacks();

    // Outlives the close of the grabber, whose stops still call the
    // callbacks a test registered with it.
    Recorder recorder;
};

// The same in a process that the library was initialised to run without the
// service.
class CxpAcquisitionServiceLess : public CxpAcquisition {
protected:
    void BeforeScan() override {
        CxpAcquisition::BeforeScan();
        VNFGLib_InitInternalParameters internal{};
        internal.runWithoutService = 1;
        ASSERT_EQ(VNFGLib_InitializeInternal(nullptr, &internal), FGSTATUS_OK);
    }
};

void CxpAcquisition::AcquireThroughTheFourCallbacks() {
    const CAMHANDLE camera = OpenDiscoveredCamera();
    ASSERT_FALSE(HasFailure());
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(camera, &stream, 0), FGSTATUS_OK);
    size_t payload = 0;
    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(payload, static_cast<size_t>(kWidth * kHeight));
    std::vector<STREAM_BUFFER_HANDLE> buffers(kBuffers);
    for (STREAM_BUFFER_HANDLE& buffer : buffers)
        ASSERT_EQ(VNFG_BufferAllocAndAnnounce(stream, payload, nullptr, &buffer), FGSTATUS_OK);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);

    ASSERT_EQ(VNFG_CallbackRegister(CxpGrabberTest::kGrabber, &Recorder::Grabber, &recorder), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamBufferCallbackRegister(stream, &Recorder::Stream, &recorder), FGSTATUS_OK);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &Recorder::Extended, &recorder, 0};
    ASSERT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraCallbackRegister(camera, &Recorder::Camera, &recorder), FGSTATUS_OK);

    ASSERT_EQ(VNFG_CameraStart(camera, stream, kFrames), FGSTATUS_OK);
    ASSERT_TRUE(recorder.Wait([](Recorder& r) { return r.ends == 1; }));
    ASSERT_TRUE(WaitUnlocked(stream));

    const std::vector<Call> calls = recorder.Calls();
    ASSERT_EQ(calls.size(), kFrames * 4 + 4);
    for (size_t frame = 0; frame < kFrames; ++frame) {
        const Call* c = &calls[frame * 4];
        EXPECT_EQ(std::string({c[0].kind, c[1].kind, c[2].kind, c[3].kind}), "GSEC") << "frame " << frame;
        EXPECT_EQ(c[1].value, (uint64_t{stream} << 32) + frame % kBuffers) << "frame " << frame;
        EXPECT_EQ(c[2].value, frame % kBuffers) << "frame " << frame;
    }
    const Call* end = &calls[kFrames * 4];
    EXPECT_EQ(std::string({end[0].kind, end[1].kind, end[2].kind, end[3].kind}), "GCSE");
    EXPECT_EQ(end[3].value, 0xFFFFFFFFu);
    for (const Call& call : calls) EXPECT_EQ(call.thread, calls[0].thread);

    EXPECT_EQ(VNFG_GetGrabberValueEnum(camera, "CameraChannelState"), 16);
    for (STREAM_BUFFER_HANDLE buffer : buffers) EXPECT_EQ(VNFG_BufferRevoke(stream, buffer), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
    VNFG_CallbackUnregister(CxpGrabberTest::kGrabber, &Recorder::Grabber);
}

// An application's stop right after the last frame of a frame-limited start
// meets the library's own stop of that acquisition on the handler thread
// (a frame every 100 us): the two stops run one after the other, the
// acquisition ends once before the application's stop returns, and the next
// start gets every frame it asks for.
TEST_F(CxpAcquisition, AStopMeetingTheFrameLimitStopEndsTheAcquisitionOnce) {
    CxpGrabberTest::SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 100);
    const CAMHANDLE camera = OpenDiscoveredCamera();
    ASSERT_FALSE(HasFailure());
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(camera, &stream, 0), FGSTATUS_OK);
    std::vector<STREAM_BUFFER_HANDLE> buffers(kBuffers);
    for (STREAM_BUFFER_HANDLE& buffer : buffers)
        ASSERT_EQ(VNFG_BufferAllocAndAnnounce(stream, kWidth * kHeight, nullptr, &buffer), FGSTATUS_OK);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &Recorder::Extended, &recorder, 0};
    ASSERT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);
    for (int run = 1; run <= 100; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_INPUT), FGSTATUS_OK);
        ASSERT_EQ(VNFG_CameraStart(camera, stream, kBuffers), FGSTATUS_OK);
        ASSERT_TRUE(recorder.Wait([&](Recorder& r) { return r.frames == run * kBuffers; }));
        ASSERT_EQ(VNFG_CameraStop(camera), FGSTATUS_OK);
        std::lock_guard<std::mutex> guard(recorder.lock);
        ASSERT_EQ(recorder.ends, run) << "the end calls come once, before the stop returns";
    }
    for (STREAM_BUFFER_HANDLE buffer : buffers) EXPECT_EQ(VNFG_BufferRevoke(stream, buffer), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}
using FGLibTest::FilledBuffers;

// An application slower than the camera (a frame every 100 us, two INPUT
// buffers) gives each buffer back from its own thread only after the board
// dropped a frame for want of a queued buffer: over thousands of frames the
// stream keeps running, and the lost frames show as gaps in the board's
// image ids.
TEST_F(CxpAcquisition, AnApplicationSlowerThanTheCameraLosesFramesButTheStreamRuns) {
    CxpGrabberTest::SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 100);
    const CAMHANDLE camera = OpenDiscoveredCamera();
    ASSERT_FALSE(HasFailure());
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(camera, &stream, 0), FGSTATUS_OK);
    for (int i = 0; i < 2; ++i) {
        STREAM_BUFFER_HANDLE buffer = 0;
        ASSERT_EQ(VNFG_BufferAllocAndAnnounce(stream, kWidth * kHeight, nullptr, &buffer), FGSTATUS_OK);
        ASSERT_EQ(VNFG_BufferToQueue(buffer, VN_ACQ_QUEUE_INPUT), FGSTATUS_OK);
    }
    FilledBuffers buffers;
    ASSERT_EQ(VNFG_StreamBufferCallbackRegister(stream, &FilledBuffers::Stream, &buffers), FGSTATUS_OK);
    const SimDispatcherFetch& board = *Sim().Channel(0)->Fetch();
    const uint64_t droppedBefore = board.DroppedFrames();
    ASSERT_EQ(VNFG_CameraStart(camera, stream, 0), FGSTATUS_OK);
    constexpr int kSlowFrames = 2000;
    uint16_t lastImageId = 0;
    uint64_t idGaps = 0;
    for (int frame = 0; frame < kSlowFrames + 4; ++frame) {
        const STREAM_BUFFER_HANDLE buffer = buffers.Next();
        ASSERT_NE(buffer, 0u) << "frame " << frame << ", dropped " << board.DroppedFrames() - droppedBefore;
        uint64_t imageId = 0;
        size_t size = sizeof imageId;
        ASSERT_EQ(VNFG_BufferGetInfo(buffer, VN_STREAM_BUFFER_INFO_IMAGEID, &imageId, &size, nullptr), FGSTATUS_OK);
        if (frame > 0 && frame < kSlowFrames) idGaps += static_cast<uint16_t>(imageId - lastImageId) - 1u;
        lastImageId = static_cast<uint16_t>(imageId);
        // Beyond kSlowFrames the buffers go back at once: the stream still runs.
        if (frame < kSlowFrames) {
            const uint64_t seen = board.DroppedFrames();
            ASSERT_TRUE(VNTest::WaitUntil([&] { return board.DroppedFrames() > seen; })) << "frame " << frame;
        }
        ASSERT_EQ(VNFG_BufferToQueue(buffer, VN_ACQ_QUEUE_INPUT), FGSTATUS_OK) << frame;
    }
    EXPECT_GE(idGaps, uint64_t{kSlowFrames - 1}) << "each lost frame spent its image id";
    EXPECT_LE(idGaps, board.DroppedFrames() - droppedBefore);
    ASSERT_EQ(VNFG_CameraStop(camera), FGSTATUS_OK);
    ASSERT_TRUE(WaitUnlocked(stream));
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

TEST_F(CxpAcquisition, ADiscoveredCameraDeliversFramesToTheFourCallbacksInOrder) { AcquireThroughTheFourCallbacks(); }

TEST_F(CxpAcquisitionServiceLess, FramesArriveWithoutTheService) { AcquireThroughTheFourCallbacks(); }

}  // namespace
}  // namespace CxpAcquisition_test
