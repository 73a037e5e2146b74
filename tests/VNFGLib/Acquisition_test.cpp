// Acquisition on the simulated board: a stream of library buffers, the four
// frame callbacks in their order, the frame-limit stop on the handler
// thread, INPUT buffers queued again by the application, and start/stop
// cycles.

#include "AcquisitionSupport.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DMAController.h"
#include "DMALayouts.h"
#include "VNFGLibATP.h"
#include "VNHWDmaStream.h"
#include "VNHWFrame.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "grabber/DeviceEvents.h"
#include "parameters/GrabberValues.h"
#include "streams/BufferCalls.h"
#include "StreamThreadHandler.h"
#include "SystemController.h"

namespace Acquisition_test {
namespace {

using namespace AcquisitionTest;

using Acquisition = DemoCamera;

TEST_F(Acquisition, TwentyFramesReachTheFourCallbacksInOrderThenTheStopEndsThem) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    size_t payload = 0;
    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(payload, kPayload) << "1280 x 720 x 1 byte, already a multiple of 16";
    const std::vector<STREAM_BUFFER_HANDLE> buffers = Allocate(stream, 8);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    EXPECT_EQ(QueueMarks(stream), BUFFER_FLAG_QUEUED | BUFFER_FLAG_AUTO);

    ASSERT_EQ(VNFG_CallbackRegister(kGrabber, &Recorder::Grabber, &recorder), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamBufferCallbackRegister(stream, &Recorder::Stream, &recorder), FGSTATUS_OK);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &Recorder::Extended, &recorder, 0};
    ASSERT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, &Recorder::Camera, &recorder), FGSTATUS_OK);

    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 20), FGSTATUS_OK);
    ASSERT_TRUE(recorder.Wait([](Recorder& r) { return r.ends == 1; }));
    ASSERT_TRUE(WaitUnlocked(stream));

    const std::vector<Call> calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 20u * 4 + 4);
    for (size_t frame = 0; frame < 20; ++frame) {
        const Call* c = &calls[frame * 4];
        const uint64_t id = frame % 8;
        EXPECT_EQ(std::string({c[0].kind, c[1].kind, c[2].kind, c[3].kind}), "GSEC") << "frame " << frame;
        EXPECT_EQ(c[0].value, stream);
        EXPECT_EQ(c[1].value, (uint64_t{stream} << 32) + id) << "frame " << frame;
        EXPECT_EQ(c[2].value, id);
        EXPECT_EQ(c[3].value, stream);
    }
    // The stop ran on the handler thread and ended with the zero handles.
    const Call* end = &calls[80];
    EXPECT_EQ(std::string({end[0].kind, end[1].kind, end[2].kind, end[3].kind}), "GCSE");
    EXPECT_EQ(end[0].value, 0u);
    EXPECT_EQ(end[1].value, 0u);
    EXPECT_EQ(end[2].value, 0u);
    EXPECT_EQ(end[3].value, 0xFFFFFFFFu);
    for (const Call& call : calls) EXPECT_EQ(call.thread, calls[0].thread);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());

    EXPECT_EQ(QueueMarks(stream), 0u);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(kCamera, "CameraChannelState"), 16);
    for (STREAM_BUFFER_HANDLE buffer : buffers) EXPECT_EQ(VNFG_BufferRevoke(stream, buffer), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
    VNFG_CallbackUnregister(kGrabber, &Recorder::Grabber);
}

// Only a camera callback: it takes the latest frame's buffer and queues it
// again as INPUT, which works because a delivered frame leaves the queue.
TEST_F(Acquisition, InputBuffersQueuedAgainFromTheCameraCallbackDeliverAHundredFrames) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 4);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_INPUT), FGSTATUS_OK);
    struct Requeue {
        STREAM_HANDLE stream;
        Recorder recorder;
        std::atomic<int> refused{0};
        static void Camera(void* self, STREAM_HANDLE handle) {
            Requeue& r = *static_cast<Requeue*>(self);
            if (handle == 0) {
                r.recorder.Add('E', 0xFFFFFFFF);
                return;
            }
            const int32_t id = VNFG_StreamGetFrameIndex(handle);
            const FGSTATUS queued = VNFG_BufferToQueue((uint64_t{handle} << 32) + id, VN_ACQ_QUEUE_INPUT);
            if (queued != FGSTATUS_OK) r.refused++;
            r.recorder.Add('C', handle);
        }
    } requeue{stream, {}, {0}};
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, &Requeue::Camera, &requeue), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 100), FGSTATUS_OK);
    ASSERT_TRUE(requeue.recorder.Wait([](Recorder& r) { return r.ends == 1; }));
    ASSERT_TRUE(WaitUnlocked(stream));
    EXPECT_EQ(requeue.recorder.Calls().size(), 101u);
    // Only the hundredth frame's buffer finds its stream already stopping.
    EXPECT_LE(requeue.refused.load(), 1);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// The actual payload size asked while frames flow, as a GenTL consumer asks
// it: the query and the frame calls of the callback thread (the size and
// memory of the latest frame) meet without a race; the running stream keeps
// the geometry it started with, and once stopped it adopts the new one.
TEST_F(Acquisition, ActualPayloadSizeAskedWhileFramesFlowLeavesTheRunningGeometry) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 4);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    struct Reader {
        Recorder recorder;
        std::atomic<int> wrong{0};
        static void Camera(void* self, STREAM_HANDLE handle) {
            Reader& r = *static_cast<Reader*>(self);
            if (handle == 0) {
                r.recorder.Add('E', 0xFFFFFFFF);
                return;
            }
            if (VNFG_StreamGetSize(handle) != static_cast<int64_t>(kPayload)) r.wrong++;
            const int32_t frame = VNFG_StreamGetFrameIndex(handle);
            if (frame < 0 || VNFG_StreamGetPtr(handle, static_cast<uint32_t>(frame)) == nullptr) r.wrong++;
            r.recorder.Add('E', static_cast<uint64_t>(frame));
        }
    } reader;
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, &Reader::Camera, &reader), FGSTATUS_OK);
    const int64_t width = GetGrabberValueInt(kCamera, "Width");
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 0), FGSTATUS_OK);
    ASSERT_EQ(SetGrabberValueInt(kCamera, "Width", 640, false), FGSTATUS_OK);
    constexpr uint64_t kNarrowPayload = 640 * 720;
    size_t payload = 0;
    for (int frames = 1; frames <= 30; ++frames) {
        ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE, &payload, nullptr, nullptr),
                  FGSTATUS_OK);
        EXPECT_EQ(payload, kNarrowPayload) << "what the features give now";
        ASSERT_TRUE(reader.recorder.Wait([&](Recorder& r) { return r.frames >= frames; }));
    }
    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(payload, kPayload) << "the running stream's frame size";
    EXPECT_EQ(Record(stream)->inputColumns, 1280u) << "and its image description";
    ASSERT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK);
    ASSERT_TRUE(WaitUnlocked(stream));
    EXPECT_EQ(reader.wrong.load(), 0);

    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE, &payload, nullptr, nullptr),
              FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(payload, kNarrowPayload) << "adopted by the stopped stream";
    EXPECT_EQ(VNFG_StreamGetSize(stream), static_cast<int64_t>(kNarrowPayload));
    EXPECT_EQ(Record(stream)->inputColumns, 640u);
    SetGrabberValueInt(kCamera, "Width", width, false);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// Payload-size queries that adopt a changed geometry (and rebuild the DMA
// layout with it) while another thread announces and revokes buffers: each
// announce gets a whole layout, the old or the new one.
TEST_F(Acquisition, AnnouncesWhilePayloadQueriesAdoptNewGeometries) {
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    const int64_t height = GetGrabberValueInt(kCamera, "Height");
    constexpr int kRounds = 200;
    std::thread queries([&] {
        for (int round = 0; round < kRounds; ++round) {
            SetGrabberValueInt(kCamera, "Height", round % 2 == 0 ? 360 : 720, false);
            SetGrabberValueInt(kCamera, "Deinterlacing", round % 2 == 0 ? 2 : 0, false);
            size_t payload = 0;
            VNFG_StreamGetInfo(stream, VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE, &payload, nullptr, nullptr);
        }
    });
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
        STREAM_BUFFER_HANDLE buffer = 0;
        if (BufferAllocAndAnnounce(stream, 0, nullptr, &buffer, false) != FGSTATUS_OK) {
            ++refused;
            continue;
        }
        EXPECT_EQ(VNFG_BufferRevoke(stream, buffer), FGSTATUS_OK) << round;
    }
    queries.join();
    EXPECT_EQ(refused, 0);
    SetGrabberValueInt(kCamera, "Deinterlacing", 0, false);
    SetGrabberValueInt(kCamera, "Height", height, false);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// A stream that cannot be deleted (still claimed by an acquisition whose
// stop has not let it go) keeps its camera open: the close reports it, the
// stream still works on its camera, and a close once the claim is gone closes
// both.
TEST_F(Acquisition, ACloseThatCannotDeleteAStreamKeepsTheCameraOpen) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    ASSERT_TRUE(Record(stream)->TryLock());
    EXPECT_EQ(VNFG_CameraClose(kCamera), FGSTATUS_STREAM_IS_LOCKED);
    EXPECT_TRUE(Camera().opened);
    size_t payload = 0;
    EXPECT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetCameraValueInt(kCamera, "Width"), 1280);
    Record(stream)->Unlock();
    EXPECT_EQ(VNFG_CameraClose(kCamera), FGSTATUS_OK);
    EXPECT_FALSE(Camera().opened);
    EXPECT_FALSE(Record(stream)) << "deleted with its camera";
}

// A camera that lost its connection while it acquired closes with its
// streams: the close ends the acquisition on the grabber's side.
TEST_F(Acquisition, ALostCameraThatAcquiresClosesWithItsStreams) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 4);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, &Recorder::Camera, &recorder), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 0), FGSTATUS_OK);
    ASSERT_TRUE(recorder.Wait([](Recorder& r) { return r.calls.size() >= 2; }));
    Camera().connectionLost = 1;
    EXPECT_EQ(VNFG_CameraClose(kCamera), FGSTATUS_OK);
    EXPECT_FALSE(Camera().opened);
    EXPECT_FALSE(Record(stream)) << "deleted with its camera";
}

// A camera closed and opened again while the grabber's monitor runs its
// link step every millisecond: the step uses the camera's stream
// controller, which the close releases on this thread.
class MonitoredCamera : public DemoCamera {
protected:
    void SetUp() override {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        SetMonitor(1);
        CAMHANDLE cameras[16] = {};
        int count = 16;
        ASSERT_NO_FATAL_FAILURE(OpenGrabberAndScan(cameras, &count));
    }
    void TearDown() override {
        VNFG_Close(kGrabber);
        SetMonitor(0);
    }
    static void SetMonitor(uint32_t on) {
        for (const char* key : {"MonitorSystemState.(Default)", "MonitorSystemState.BigStep",
                                "MonitorSystemState.LinkStateAndLedUpdate"})
            SetSetting<uint32_t>(VNSettings::FT_CONF, key, on);
    }
};

TEST_F(MonitoredCamera, CamerasCloseWhileTheLinkStepUsesTheirStreamController) {
    ASSERT_TRUE(VNTest::WaitUntil([] { return VNFG_GetGrabberValueInt(kGrabber, "MonitorSystemStatePeriod") == 500; }));
    ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, "MonitorSystemStatePeriod", 1), FGSTATUS_OK);
    for (int cycle = 0; cycle < 20; ++cycle) {
        // The demo camera sits on no link of its own: the link step visits
        // cameras on links, so it gets link 0 while it is closed.
        Camera().info.linkMask = 1;
        ASSERT_EQ(VNFG_CameraOpen2(kCamera, kDemoXml.c_str()), FGSTATUS_OK);
        ASSERT_NE(Camera().info.linkMask, 0);
        // The link step clears the mark once it has looked at the camera's
        // stream.
        Camera().frameSeen = 1;
        ASSERT_TRUE(VNTest::WaitUntil([] { return Camera().frameSeen == 0; })) << "cycle " << cycle;
        ASSERT_EQ(VNFG_CameraClose(kCamera), FGSTATUS_OK);
    }
}

// An application queues its buffers again as soon as it learns that an
// acquisition ended, here in the end call of its camera callback: the
// buffers are queued (not refused as a stop still in progress) and the next
// start gets frames.
TEST_F(Acquisition, BuffersQueuedAgainInTheEndCallServeTheNextAcquisition) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    static std::vector<STREAM_BUFFER_HANDLE> buffers;
    static std::vector<FGSTATUS> results;
    buffers = Allocate(stream, 4);
    results.clear();
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    const auto requeue = [](void*, STREAM_HANDLE handle) {
        if (handle != 0) return;
        for (STREAM_BUFFER_HANDLE buffer : buffers) results.push_back(VNFG_BufferToQueue(buffer, VN_ACQ_QUEUE_AUTO));
    };
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, requeue, nullptr), FGSTATUS_OK);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &Recorder::Extended, &recorder, 0};
    ASSERT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);

    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 3), FGSTATUS_OK);
    // The camera callback's end call comes before the extended one's.
    ASSERT_TRUE(recorder.Wait([](Recorder& r) { return r.ends == 1; }));
    EXPECT_EQ(results, std::vector<FGSTATUS>(4, FGSTATUS_OK));
    ASSERT_TRUE(WaitUnlocked(stream));
    EXPECT_EQ(QueueMarks(stream), BUFFER_FLAG_QUEUED | BUFFER_FLAG_AUTO);

    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 3), FGSTATUS_OK);
    ASSERT_TRUE(recorder.Wait([](Recorder& r) { return r.ends == 2; }));
    EXPECT_EQ(recorder.frames, 6);
    ASSERT_TRUE(WaitUnlocked(stream));
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// Half of the acquisitions end by their frame limit on the handler thread,
// half by the application while frames flow.
using AcquisitionCycles = DemoCamera;

TEST_F(AcquisitionCycles, TwoHundredStartStopCyclesEndCleanly) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 4);
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, &Recorder::Camera, &recorder), FGSTATUS_OK);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &Recorder::Extended, &recorder, 0};
    ASSERT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
        const int framesBefore = recorder.frames;
        const bool limited = cycle % 2 == 0;
        ASSERT_EQ(VNFG_CameraStart(kCamera, stream, limited ? 3 : 0), FGSTATUS_OK) << "cycle " << cycle;
        if (!limited) {
            ASSERT_TRUE(recorder.Wait([&](Recorder& r) { return r.frames >= framesBefore + 2; })) << "cycle " << cycle;
            ASSERT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK);
        }
        ASSERT_TRUE(recorder.Wait([&](Recorder& r) { return r.ends == cycle + 1; })) << "cycle " << cycle;
        ASSERT_TRUE(WaitUnlocked(stream));
        if (limited) {
            EXPECT_EQ(recorder.frames, framesBefore + 3) << "cycle " << cycle;
        }
    }
    EXPECT_EQ(QueueMarks(stream), 0u);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

}  // namespace

namespace {

using AcquisitionFailures = AcquisitionTest::DemoCamera;
using namespace AcquisitionTest;

// The board record of the grabber, whose controllers a test takes away to
// make a hardware step fail.
VNHW_HANDLE_STRUCT& Board() { return *VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(FG_HANDLE_PTRS[0]->hwHandle)]; }

TEST_F(AcquisitionFailures, AFailedStartLetsTheStreamGoAndLeavesNoThread) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 2);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    VNHW_HANDLE_STRUCT& board = Board();
    {
        // Without the DMA facility the DMA stream does not start.
        std::shared_ptr<SystemController> system = std::move(board.systemController);
        EXPECT_EQ(VNFG_CameraStart(kCamera, stream, 0), FGSTATUS_CANNOT_START_HW_STREAM);
        board.systemController = std::move(system);
        EXPECT_FALSE(Record(stream)->IsLocked());
    }
    {
        // Without channel 0's dispatcher its reset fails after the stream started.
        std::shared_ptr<DMAController> channel = std::move(board.dmaControllers[0]);
        EXPECT_EQ(VNFG_CameraStart(kCamera, stream, 0), FGSTATUS_COULD_NOT_START);
        board.dmaControllers[0] = std::move(channel);
        EXPECT_FALSE(Record(stream)->IsLocked());
        EXPECT_FALSE(board.dma.handlers[0]->HasThread()) << "the DMA stream was stopped again";
    }
    EXPECT_EQ(VNFG_GetGrabberValueEnum(kCamera, "CameraChannelState"), 16) << "never marked acquiring";
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// A user callback that throws does not stop the dispatch: the other
// callbacks still see every frame.
TEST_F(AcquisitionFailures, AThrowingCallbackIsContained) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 3);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamBufferCallbackRegister(
                  stream, [](STREAM_BUFFER_HANDLE, void*) { throw std::runtime_error("application fault"); }, nullptr),
              FGSTATUS_OK);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &Recorder::Extended, &recorder, 0};
    ASSERT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 5), FGSTATUS_OK);
    ASSERT_TRUE(recorder.Wait([](Recorder& r) { return r.ends == 1; }));
    ASSERT_TRUE(WaitUnlocked(stream));
    EXPECT_EQ(recorder.frames, 5);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// The acceptance test's DMA self-test on the first stream of the process:
// the caller gets its record back with its own stream and context words and
// the test's duration.
struct DmaTestDone {
    static std::atomic<VNFG_ATP_DMA_TEST*> record;
    static void Callback(VNFG_ATP_DMA_TEST* done) { record.store(done); }
};
std::atomic<VNFG_ATP_DMA_TEST*> DmaTestDone::record{nullptr};

TEST_F(AcquisitionFailures, AcceptanceDmaTestHandsTheCallerItsRecordBack) {
    DeliverFrames();
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    ASSERT_EQ((stream - 1) & 0xFF, 0u) << "the first slot of the stream table";
    Allocate(stream, 4);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    const VNHWHANDLE board = FG_HANDLE_PTRS[0]->hwHandle;
    VNHWDMA_STREAM& dma = Record(stream)->dmaStream;
    ASSERT_EQ(VNHW_DMAStreamStart(board, &dma), HW_OK);
    ASSERT_EQ(VNHW_DMAReset(board, 0), HW_OK);
    ASSERT_EQ(VNHW_DMAStreamFrameFlush(&dma), HW_OK);

    VNFG_ATP_DMA_TEST test{};
    test.callerWord0 = 0x11;
    test.callerWord1 = 0x22;
    test.stream = 0x5151;
    test.context = 0x7777;
    EXPECT_EQ(VNFG_ATP_DMA_test(0x30000, &DmaTestDone::Callback, &test), 0u) << "no such grabber";
    EXPECT_EQ(VNFG_ATP_DMA_test(kGrabber, &DmaTestDone::Callback, nullptr), 0u);
    ASSERT_EQ(VNFG_ATP_DMA_test(kGrabber, &DmaTestDone::Callback, &test), 1u);
    ASSERT_TRUE(VNTest::WaitUntil([] { return DmaTestDone::record.load() != nullptr; }));
    EXPECT_EQ(DmaTestDone::record.load(), &test);
    EXPECT_EQ(test.stream, 0x5151u) << "the caller's own stream word";
    EXPECT_EQ(test.context, 0x7777u) << "the caller's own context word";
    EXPECT_EQ(test.callerWord0, 0x11u);
    EXPECT_GE(test.endTimeMs, test.startTimeMs);
    EXPECT_EQ(test.durationMs, test.endTimeMs - test.startTimeMs);
    VNHW_DMAStop(board, 0);
    VNHW_DMAStreamStop(board, &dma);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// A geometry that changed after the stream was created is adopted with the
// DMA layout it needs: buffers announced from then on get its chunks.
using StreamGeometry = DemoCamera;

TEST_F(StreamGeometry, AChangedGeometryRebuildsTheDmaLayout) {
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    ASSERT_NE(dynamic_cast<DMALayout_Normal*>(Record(stream)->layout.get()), nullptr);
    const uint64_t before = Record(stream)->frameSize;
    uint64_t size = 0;
    size_t length = sizeof size;
    VN_DATA_TYPE type{};
    // The same geometry changes nothing.
    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE, &size, &length, &type), FGSTATUS_OK);
    EXPECT_EQ(size, before);
    EXPECT_NE(dynamic_cast<DMALayout_Normal*>(Record(stream)->layout.get()), nullptr);

    ASSERT_EQ(SetGrabberValueInt(kCamera, "Height", 360, true), FGSTATUS_OK);
    ASSERT_EQ(SetGrabberValueInt(kCamera, "Deinterlacing", 2, true), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE, &size, &length, &type), FGSTATUS_OK);
    EXPECT_LT(size, before);
    EXPECT_EQ(Record(stream)->frameSize, size);
    EXPECT_EQ(Record(stream)->details.Height, 360u);
    EXPECT_NE(dynamic_cast<DMALayout_DeinterlaceWeave*>(Record(stream)->layout.get()), nullptr)
        << "the weave layout of the new geometry";
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// The extender's acquisition restart (event 0x8002, value 174) restarts a
// camera's stream path through its stream controller, but only while the
// camera acquires.
using AcquisitionRestart = DemoCamera;

TEST_F(AcquisitionRestart, TheExtendersRestartRunsOnlyWhileTheCameraAcquires) {
    DeliverFrames();
    std::strcpy(Camera().info.deviceModelName, "VORN Brisel Extender");
    uint32_t restart = 174;
    ASSERT_TRUE(Camera().streamControl);
    EXPECT_EQ(EventCallbackImpl(0, 0x8002, &restart, 4, &Camera()), 0x80000000u) << "not acquiring";

    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 4);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 0), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(kCamera, "CameraChannelState"), 17);
    EXPECT_EQ(EventCallbackImpl(0, 0x8002, &restart, 4, &Camera()), 0u);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(kCamera, "CameraChannelState"), 17) << "still acquiring";
    EXPECT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// A plain controller that keeps the order of the stream-path calls it gets.
class RecordingControl : public StreamControl {
public:
    RecordingControl(VNHWHANDLE board, CAMHANDLE camera, const uint8_t* link)
        : StreamControl(board, camera, link, 1, false) {}
    FGSTATUS stream_disable(uint32_t channel) override {
        Note("disable");
        return StreamControl::stream_disable(channel);
    }
    FGSTATUS stream_reset(uint32_t channel, bool on) override {
        Note(on ? "reset on" : "reset off");
        return StreamControl::stream_reset(channel, on);
    }
    FGSTATUS PrepareDmaStart(uint32_t channel) override {
        Note("prepare start");
        return StreamControl::PrepareDmaStart(channel);
    }
    FGSTATUS DmaStarted(uint32_t channel) override {
        Note("started");
        return StreamControl::DmaStarted(channel);
    }
    std::vector<std::string> Taken() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> calls;
        calls.swap(m_calls);
        return calls;
    }

private:
    void Note(const char* call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// The restart resets the acquiring camera's stream path in order (stream
// disabled, reset on and off, DMA prepared and started again, no frame
// index kept) and then tells the camera to acquire again with
// "AcquisitionStart", unless CLHSEvent_CameraStartAcquire is not 1.
TEST_F(AcquisitionRestart, TheRestartResetsTheStreamPathAndStartsTheCameraAgain) {
    constexpr uint64_t kAcquisitionStartRegister = 0x602C;
    const uint8_t link = 0;
    auto* control = new RecordingControl(Grabber().hwHandle, kCamera, &link);
    Camera().streamControl.reset(control);
    Camera().simulatedStream = false;
    std::strcpy(Camera().info.deviceModelName, "VORN Brisel Extender");
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    Allocate(stream, 4);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 0), FGSTATUS_OK);
    for (uint32_t startAcquire : {1u, 0u}) {
        SCOPED_TRACE(startAcquire);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "CLHSEvent_CameraStartAcquire", startAcquire);
        uint32_t cleared = 0;
        uint32_t size = sizeof cleared;
        ASSERT_EQ(VNFG_CameraWriteReg(kCamera, kAcquisitionStartRegister, &cleared, &size), FGSTATUS_OK);
        Record(stream)->dmaStream.latestSequenceNumber.store(5);
        control->Taken();

        uint32_t restart = 174;
        EXPECT_EQ(EventCallbackImpl(0, 0x8002, &restart, 4, &Camera()), 0u);
        EXPECT_EQ(control->Taken(),
                  (std::vector<std::string>{"disable", "reset on", "reset off", "prepare start", "started"}));
        // No frame index of before the restart is kept: the index is none,
        // or that of a frame delivered since (the buffers' ids are 0-3).
        EXPECT_NE(Record(stream)->dmaStream.latestSequenceNumber.load(), 5u);
        // The camera's registers are big-endian.
        uint8_t command[4] = {};
        size = sizeof command;
        ASSERT_EQ(VNFG_CameraReadReg(kCamera, kAcquisitionStartRegister, command, &size), FGSTATUS_OK);
        EXPECT_EQ((uint32_t{command[0]} << 24) | (uint32_t{command[1]} << 16) | (uint32_t{command[2]} << 8) | command[3],
                  startAcquire)
            << "the camera's acquisition start command";
    }
    SetSetting<uint32_t>(VNSettings::FT_CONF, "CLHSEvent_CameraStartAcquire", 1);
    EXPECT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

}  // namespace
}  // namespace Acquisition_test
