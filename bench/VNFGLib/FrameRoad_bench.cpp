// Frames through the library's road (a stream of eight automatic buffers,
// the four frame callbacks, empty) beside the hardware layer's own road (a
// DMA stream whose callback queues the buffer again) on the same simulated
// channel in the same run, with frames as fast as the simulator makes them.
// Counters: frames per second, the median latency from the frame's
// interrupt to its stream callback (milliseconds, the time point's unit) and
// the stream-handler thread's processor time per frame (microseconds, from
// an acquisition's first frame to its last: the frames per second follow the
// simulated channel, this is the road's own cost). The library should add
// less than 10% to the per-frame cost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <vector>

#include "DMALayouts.h"
#include "VNFGLib.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNSettings.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "streams/FGSTREAM.h"
#include "streams/FrameCallback.h"
#include "streams/StreamControl.h"

namespace {

constexpr FGHANDLE kGrabber = 0x10000;
constexpr CAMHANDLE kCamera = 0x10100;
constexpr uint32_t kFrames = 500;
constexpr int kBuffers = 8;
// An acquisition of kFrames frames that has not ended by then never will.
constexpr auto kEndWait = std::chrono::seconds(30);

template <class T>
void Set(VNSettings::FeatureType type, const char* key, T value) {
    VNSettings::Set<T>(VNSettings::SCOPE_GLOBAL, type, key, value, nullptr);
}

// The demo grabber open as grabber 0 for one benchmark, its camera 0
// delivering frames; closed after it, so that the boards are free for the
// benchmarks that follow in the same run.
class FrameGrabber {
public:
    FrameGrabber() : open(Open()) {}
    ~FrameGrabber() { VNFG_Close(kGrabber); }
    const bool open;

private:
    static bool Open() {
        Set<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        Set<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
        Set<uint32_t>(VNSettings::FT_CONF, "VNHWLib.Demo_Device.StreamThreadFramePeriod", 0);
        unsigned ids[8] = {};
        CAMHANDLE cameras[16] = {};
        int count = 16;
        if (VNFG_Scan(ids, 8) < 1 || VNFG_OpenEx(0, nullptr) != kGrabber) return false;
        if (VNFG_CameraScan(kGrabber, cameras, &count) != FGSTATUS_OK) return false;
        if (VNFG_CameraOpen2(kCamera, nullptr) != FGSTATUS_OK) return false;
        // Camera 0's streams take their frames from DMA channel 0 of the
        // simulated board: a plain controller on link 0, no simulated mark.
        FG_HANDLE_INFO& grabber = *FG_HANDLE_PTRS[0];
        const uint8_t link = 0;
        grabber.cameras[0].streamControl.reset(new StreamControl(grabber.hwHandle, kCamera, &link, 1, false));
        grabber.cameras[0].simulatedStream = false;
        return true;
    }
};

int64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The handler thread's processor time from each acquisition's first frame to
// its kFrames-th, summed over the acquisitions.
struct HandlerCpu {
    std::atomic<uint32_t> seen{0};
    int64_t firstNs = 0;
    int64_t totalNs = 0;
    uint64_t frames = 0;
    // Before each acquisition.
    void Begin() { seen = 0; }
    // In each frame's callback, on the handler thread.
    void Frame() {
        const uint32_t count = seen.fetch_add(1) + 1;
        if (count == 1) firstNs = ThreadCpuNs();
        if (count != kFrames) return;
        totalNs += ThreadCpuNs() - firstNs;
        frames += kFrames - 1;
    }
    double MicrosecondsPerFrame() const {
        return frames == 0 ? 0.0 : static_cast<double>(totalNs) / 1000.0 / static_cast<double>(frames);
    }
};

struct Latencies {
    HandlerCpu cpu;
    std::mutex lock;
    std::condition_variable done;
    std::vector<int64_t> samples;
    bool ended = false;
    void Add(int64_t value) {
        std::lock_guard<std::mutex> guard(lock);
        samples.push_back(value);
    }
    void End() {
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        done.notify_all();
    }
    // Whether the end came within kEndWait.
    bool Wait() {
        std::unique_lock<std::mutex> guard(lock);
        const bool seen = done.wait_for(guard, kEndWait, [&] { return ended; });
        ended = false;
        return seen;
    }
    double Median() {
        if (samples.empty()) return 0;
        std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
        return static_cast<double>(samples[samples.size() / 2]);
    }
};

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Empty(uint32_t, void*) {}
void EmptyCamera(void*, STREAM_HANDLE) {}
void EmptyExtended(StreamBufferCallbackInfo* info) {
    if (info->frameIndex == 0xFFFFFFFF) static_cast<Latencies*>(info->userContext)->End();
}
void StreamCallback(STREAM_BUFFER_HANDLE buffer, void* context) {
    if (buffer == 0) return;
    static_cast<Latencies*>(context)->cpu.Frame();
    int64_t point = 0;
    VNFG_BufferGetInfo(buffer, VN_STREAM_BUFFER_INFO_INTERRUPT_TIMEPOINT, &point, nullptr, nullptr);
    if (point != 0) static_cast<Latencies*>(context)->Add(NowMs() - point);
}

// The stop releases the stream after its end-of-acquisition calls: the next
// start waits for that release.
void AwaitStreamRelease(STREAM_HANDLE stream) {
    const StreamRef record = StreamAt((stream - 1) & 0xFF);
    while (record && record->IsLocked()) {
    }
}

void BM_LibraryRoad(benchmark::State& state) {
    const FrameGrabber demo;
    if (!demo.open) {
        state.SkipWithError("no demo grabber");
        return;
    }
    STREAM_HANDLE stream = 0;
    if (VNFG_StreamCreate(kCamera, &stream, 0) != FGSTATUS_OK) {
        state.SkipWithError("the stream was not created");
        return;
    }
    for (int i = 0; i < kBuffers; ++i) VNFG_BufferAllocAndAnnounce(stream, 1280 * 720, nullptr, nullptr);
    Latencies latencies;
    VNFG_CallbackRegister(kGrabber, &Empty, nullptr);
    VNFG_StreamBufferCallbackRegister(stream, &StreamCallback, &latencies);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &EmptyExtended, &latencies, 0};
    VNFG_StreamBufferCallbackRegisterEx(&options);
    VNFG_CameraCallbackRegister(kCamera, &EmptyCamera, nullptr);
    uint64_t frames = 0;
    for (auto _ : state) {
        AwaitStreamRelease(stream);
        latencies.cpu.Begin();
        VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO);
        if (VNFG_CameraStart(kCamera, stream, kFrames) != FGSTATUS_OK || !latencies.Wait()) {
            VNFG_CameraStop(kCamera);  // lets the stream go
            state.SkipWithError("the acquisition did not end");
            break;
        }
        frames += kFrames;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["median latency ms"] = latencies.Median();
    state.counters["handler us/frame"] = latencies.cpu.MicrosecondsPerFrame();
    VNFG_CallbackUnregister(kGrabber, &Empty);
    VNFG_CameraCallbackUnregister(kCamera, &EmptyCamera);
    while (VNFG_StreamDelete(stream) == FGSTATUS_STREAM_IS_LOCKED) {
    }
}
BENCHMARK(BM_LibraryRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hardware layer alone: its callback queues the buffer again and counts.
struct HardwareRoad {
    VNHWHANDLE board;
    std::atomic<uint32_t> frames{0};
    Latencies latencies;
    static void Callback(const DmaCallbackPapams& params) {
        HardwareRoad& self = *static_cast<HardwareRoad*>(params.context);
        const auto found = params.stream->buffers.find(params.sequence);
        if (found == params.stream->buffers.end()) return;
        self.latencies.cpu.Frame();
        const int64_t point = found->second->GetLatestInterruptTimePoint();
        if (point != 0) self.latencies.Add(NowMs() - point);
        if (self.frames.fetch_add(1) + 1 == kFrames) {
            self.latencies.End();
            return;
        }
        VNHW_DMAStreamFrameToQueue(self.board, params.stream, found->second);
    }
};

void BM_HardwareRoad(benchmark::State& state) {
    const FrameGrabber demo;
    if (!demo.open) {
        state.SkipWithError("no demo grabber");
        return;
    }
    FG_HANDLE_INFO& grabber = *FG_HANDLE_PTRS[0];
    HardwareRoad road;
    road.board = grabber.hwHandle;
    VNHWDMA_STREAM stream;
    stream.dmaChannel = 0;
    stream.channelList = {0};
    VNHW_DMAStreamAlloc(road.board, &stream);
    VNHW_DMACallbackRegister(road.board, &HardwareRoad::Callback, nullptr, &road);
    for (int i = 0; i < kBuffers; ++i) {
        _BUFFER_DATA_CHUNK chunk{nullptr, 1280 * 720};
        VNHW_BufferAnnounceParams params{road.board, &stream, std::make_shared<DMALayout_Normal>(4096, 1, 1, 0), &chunk,
                                         1,          nullptr, VNFrameMemoryDescriptor::FLAG_LIBRARY_OWNED,       0};
        uint64_t id = 0;
        VNHW_BufferAnnounce(params, &id);
    }
    uint64_t frames = 0;
    for (auto _ : state) {
        road.frames = 0;
        road.latencies.cpu.Begin();
        for (auto& entry : stream.buffers) VNHW_DMAStreamFrameToQueue(road.board, &stream, entry.second);
        VNHW_DMAStreamStart(road.board, &stream);
        VNHW_DMAReset(road.board, 0);
        VNHW_DMAStart(road.board, &stream, 0, 0, 0);
        VNHW_DMAStreamFrameFlush(&stream);
        if (!road.latencies.Wait()) {
            state.SkipWithError("the hardware stream did not end");
            break;
        }
        VNHW_DMAStop(road.board, 0);
        VNHW_DMAReset(road.board, 0);
        VNHW_DMAStreamStop(road.board, &stream);
        frames += kFrames;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["median latency ms"] = road.latencies.Median();
    state.counters["handler us/frame"] = road.latencies.cpu.MicrosecondsPerFrame();
    VNHW_DMAFreeBuffer(road.board, &stream);
    VNHW_DMACallbackRegister(road.board, VNFG_CallbackFunc, &grabber.dmaCallbackDetails, &grabber);
}
BENCHMARK(BM_HardwareRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
