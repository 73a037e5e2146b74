// Frames through the library's road (a stream of eight automatic buffers,
// the four frame callbacks, empty) beside the hardware layer's own road (a
// DMA stream whose callback queues the buffer again) on the same simulated
// channels in the same run, with frames as fast as the simulator makes them:
// one stream (camera 0 of the demo grabber on DMA channel 0), and four at
// once (cameras 0 and 1 of two simulated demo boards, each on its own DMA
// channel and stream-handler thread).
// Counters: frames per second (of all streams), the median latency from the
// frame's interrupt to its stream callback (milliseconds, the time point's
// unit) and the stream-handler threads' processor time per frame
// (microseconds, from an acquisition's first frame to its last: the frames
// per second follow the simulated channels, this is the road's own cost).
// The library should add less than 10% to the per-frame cost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DMALayouts.h"
#include "VNFGLib.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWSimulatedBoards.h"
#include "VNSettings.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "streams/FGSTREAM.h"
#include "streams/FrameCallback.h"
#include "streams/StreamControl.h"

namespace {

constexpr uint32_t kDemoBoard = 0xFACE0200;
constexpr uint32_t kFrames = 500;
constexpr int kBuffers = 8;
constexpr uint64_t kBufferBytes = 1280 * 720;
// An acquisition of kFrames frames that has not ended by then never will.
constexpr auto kEndWait = std::chrono::seconds(30);

template <class T>
void Set(VNSettings::FeatureType type, const char* key, T value) {
    VNSettings::Set<T>(VNSettings::SCOPE_GLOBAL, type, key, value, nullptr);
}

// The layout of a run: `boards` demo grabbers (the second one a software
// board added to the scan), `camerasPerBoard` streaming cameras on each.
struct Layout {
    int boards;
    int camerasPerBoard;
    int Streams() const { return boards * camerasPerBoard; }
};
constexpr Layout kOneStream{1, 1};
constexpr Layout kFourStreams{2, 2};

// The demo grabbers open for one benchmark, camera i of each delivering
// frames from DMA channel i of its simulated board; closed after it, so that
// the boards are free for the benchmarks that follow in the same run.
class FrameGrabbers {
public:
    explicit FrameGrabbers(Layout layout) : m_layout(layout), open(Open()) {}
    ~FrameGrabbers() {
        for (int board = 0; board < m_layout.boards; ++board) VNFG_Close(MakeGrabberHandle(board));
        if (m_layout.boards > 1) VNHW_RemoveSoftwareBoards();
    }
    FG_HANDLE_INFO& Grabber(int board) const { return *FG_HANDLE_PTRS[board]; }
    // The streaming cameras, board by board.
    std::vector<CAMHANDLE> cameras;

private:
    const Layout m_layout;

public:
    const bool open;

private:
    bool Open() {
        Set<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        Set<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
        Set<uint32_t>(VNSettings::FT_CONF, "VNHWLib.Demo_Device.StreamThreadFramePeriod", 0);
        if (m_layout.boards > 1 && VNHW_AddSoftwareBoard(kDemoBoard) != HW_OK) return false;
        unsigned ids[8] = {};
        if (VNFG_Scan(ids, 8) < m_layout.boards) return false;
        for (int board = 0; board < m_layout.boards; ++board) {
            const FGHANDLE handle = MakeGrabberHandle(board);
            CAMHANDLE found[16] = {};
            int count = 16;
            if (VNFG_OpenEx(board, nullptr) != handle) return false;
            if (VNFG_CameraScan(handle, found, &count) != FGSTATUS_OK || count < m_layout.camerasPerBoard) return false;
            for (int index = 0; index < m_layout.camerasPerBoard; ++index) {
                const CAMHANDLE camera = found[index];
                if (VNFG_CameraOpen2(camera, nullptr) != FGSTATUS_OK) return false;
                // The camera's streams take their frames from the DMA channel
                // of its index: a plain controller, no simulated mark.
                FG_CAMERA_INTERNAL_INFO& record = Grabber(board).cameras[index];
                const uint8_t link = static_cast<uint8_t>(index);
                record.streamControl.reset(new StreamControl(Grabber(board).hwHandle, camera, &link, 1, false));
                record.simulatedStream = false;
                cameras.push_back(camera);
            }
        }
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
};

// What one stream's callbacks see.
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
};

// The counters of a run over the streams' records.
template <class Road>
void Report(benchmark::State& state, const std::vector<std::unique_ptr<Road>>& roads, uint64_t frames) {
    std::vector<int64_t> samples;
    int64_t cpuNs = 0;
    uint64_t cpuFrames = 0;
    for (const auto& road : roads) {
        samples.insert(samples.end(), road->latencies.samples.begin(), road->latencies.samples.end());
        cpuNs += road->latencies.cpu.totalNs;
        cpuFrames += road->latencies.cpu.frames;
    }
    double median = 0;
    if (!samples.empty()) {
        std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
        median = static_cast<double>(samples[samples.size() / 2]);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["median latency ms"] = median;
    state.counters["handler us/frame"] =
        cpuFrames == 0 ? 0.0 : static_cast<double>(cpuNs) / 1000.0 / static_cast<double>(cpuFrames);
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the library's road ----------------------------------------------------------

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

// One camera's stream with its callbacks registered.
struct LibraryRoad {
    CAMHANDLE camera = 0;
    STREAM_HANDLE stream = 0;
    Latencies latencies;

    bool Create(CAMHANDLE streaming) {
        camera = streaming;
        if (VNFG_StreamCreate(camera, &stream, 0) != FGSTATUS_OK) return false;
        size_t payload = 0;
        size_t size = sizeof payload;
        if (VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, &size, nullptr) != FGSTATUS_OK)
            return false;
        for (int i = 0; i < kBuffers; ++i)
            if (VNFG_BufferAllocAndAnnounce(stream, payload, nullptr, nullptr) != FGSTATUS_OK) return false;
        VNFG_StreamBufferCallbackRegister(stream, &StreamCallback, &latencies);
        const VNFG_StreamBufferCallbackOptions options{1, stream, &EmptyExtended, &latencies, 0};
        VNFG_StreamBufferCallbackRegisterEx(&options);
        VNFG_CameraCallbackRegister(camera, &EmptyCamera, nullptr);
        return true;
    }
    // The stop releases the stream after its end-of-acquisition calls: the
    // next start waits for that release.
    void AwaitRelease() const {
        const StreamRef record = StreamAt((stream - 1) & 0xFF);
        while (record && record->IsLocked()) std::this_thread::yield();
    }
    bool Start() {
        AwaitRelease();
        latencies.cpu.Begin();
        VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO);
        return VNFG_CameraStart(camera, stream, kFrames) == FGSTATUS_OK;
    }
    void Delete() {
        VNFG_CameraCallbackUnregister(camera, &EmptyCamera);
        if (stream == 0) return;
        VNFG_CameraStop(camera);  // lets a stream go whose acquisition did not end
        while (VNFG_StreamDelete(stream) == FGSTATUS_STREAM_IS_LOCKED) std::this_thread::yield();
    }
};

void LibraryRoads(benchmark::State& state, Layout layout) {
    const FrameGrabbers demo(layout);
    if (!demo.open) {
        state.SkipWithError("the demo grabbers did not open");
        return;
    }
    std::vector<std::unique_ptr<LibraryRoad>> roads;
    for (CAMHANDLE camera : demo.cameras) {
        roads.emplace_back(new LibraryRoad);
        if (!roads.back()->Create(camera)) {
            state.SkipWithError("a stream was not created");
            break;
        }
    }
    for (int board = 0; board < layout.boards; ++board)
        VNFG_CallbackRegister(MakeGrabberHandle(board), &Empty, nullptr);
    uint64_t frames = 0;
    for (auto _ : state) {
        if (state.error_occurred()) break;
        bool ended = true;
        for (auto& road : roads) ended = road->Start() && ended;
        for (auto& road : roads) ended = road->latencies.Wait() && ended;
        if (!ended) {
            state.SkipWithError("an acquisition did not end");
            break;
        }
        frames += kFrames * roads.size();
    }
    Report(state, roads, frames);
    for (int board = 0; board < layout.boards; ++board) VNFG_CallbackUnregister(MakeGrabberHandle(board), &Empty);
    for (auto& road : roads) road->Delete();
}

void BM_LibraryRoad(benchmark::State& state) { LibraryRoads(state, kOneStream); }
BENCHMARK(BM_LibraryRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibraryRoadFourStreams(benchmark::State& state) { LibraryRoads(state, kFourStreams); }
BENCHMARK(BM_LibraryRoadFourStreams)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the hardware layer's road ---------------------------------------------------

// One DMA channel's stream: its callback queues the buffer again and counts.
struct HardwareRoad {
    VNHWHANDLE board{};
    uint32_t channel = 0;
    VNHWDMA_STREAM stream;
    std::atomic<uint32_t> frames{0};
    Latencies latencies;

    void Frame(const DmaCallbackPapams& params) {
        const auto found = params.stream->buffers.find(params.sequence);
        if (found == params.stream->buffers.end()) return;
        latencies.cpu.Frame();
        const int64_t point = found->second->GetLatestInterruptTimePoint();
        if (point != 0) latencies.Add(NowMs() - point);
        if (frames.fetch_add(1) + 1 == kFrames) {
            latencies.End();
            return;
        }
        VNHW_DMAStreamFrameToQueue(board, params.stream, found->second);
    }
    void Start() {
        frames = 0;
        latencies.cpu.Begin();
        for (auto& entry : stream.buffers) VNHW_DMAStreamFrameToQueue(board, &stream, entry.second);
        VNHW_DMAStreamStart(board, &stream);
        VNHW_DMAReset(board, channel);
        VNHW_DMAStart(board, &stream, channel, 0, 0);
        VNHW_DMAStreamFrameFlush(&stream);
    }
    void Stop() {
        VNHW_DMAStop(board, channel);
        VNHW_DMAReset(board, channel);
        VNHW_DMAStreamStop(board, &stream);
    }
};

// A board's DMA callback: the frame goes to the road of its stream.
struct HardwareBoard {
    std::vector<HardwareRoad*> roads;
    static void Callback(const DmaCallbackPapams& params) {
        for (HardwareRoad* road : static_cast<HardwareBoard*>(params.context)->roads)
            if (&road->stream == params.stream) return road->Frame(params);
    }
};

void HardwareRoads(benchmark::State& state, Layout layout) {
    const FrameGrabbers demo(layout);
    if (!demo.open) {
        state.SkipWithError("the demo grabbers did not open");
        return;
    }
    std::vector<HardwareBoard> boards(static_cast<size_t>(layout.boards));
    std::vector<std::unique_ptr<HardwareRoad>> roads;
    for (int board = 0; board < layout.boards; ++board) {
        for (int channel = 0; channel < layout.camerasPerBoard; ++channel) {
            roads.emplace_back(new HardwareRoad);
            HardwareRoad& road = *roads.back();
            road.board = demo.Grabber(board).hwHandle;
            road.channel = static_cast<uint32_t>(channel);
            road.stream.dmaChannel = road.channel;
            road.stream.channelList = {road.channel};
            VNHW_DMAStreamAlloc(road.board, &road.stream);
            for (int i = 0; i < kBuffers; ++i) {
                _BUFFER_DATA_CHUNK chunk{nullptr, kBufferBytes};
                VNHW_BufferAnnounceParams params{
                    road.board, &road.stream, std::make_shared<DMALayout_Normal>(4096, 1, 1, 0), &chunk,
                    1,          nullptr,      VNFrameMemoryDescriptor::FLAG_LIBRARY_OWNED,       0};
                uint64_t id = 0;
                VNHW_BufferAnnounce(params, &id);
            }
            boards[static_cast<size_t>(board)].roads.push_back(&road);
        }
        VNHW_DMACallbackRegister(demo.Grabber(board).hwHandle, &HardwareBoard::Callback, nullptr,
                                 &boards[static_cast<size_t>(board)]);
    }
    uint64_t frames = 0;
    for (auto _ : state) {
        for (auto& road : roads) road->Start();
        bool ended = true;
        for (auto& road : roads) ended = road->latencies.Wait() && ended;
        for (auto& road : roads) road->Stop();
        if (!ended) {
            state.SkipWithError("a hardware stream did not end");
            break;
        }
        frames += kFrames * roads.size();
    }
    Report(state, roads, frames);
    for (auto& road : roads) VNHW_DMAFreeBuffer(road->board, &road->stream);
    for (int board = 0; board < layout.boards; ++board) {
        FG_HANDLE_INFO& grabber = demo.Grabber(board);
        VNHW_DMACallbackRegister(grabber.hwHandle, VNFG_CallbackFunc, &grabber.dmaCallbackDetails, &grabber);
    }
}

void BM_HardwareRoad(benchmark::State& state) { HardwareRoads(state, kOneStream); }
BENCHMARK(BM_HardwareRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HardwareRoadFourStreams(benchmark::State& state) { HardwareRoads(state, kFourStreams); }
BENCHMARK(BM_HardwareRoadFourStreams)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
