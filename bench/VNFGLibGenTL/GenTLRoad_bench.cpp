// Frames through the GenTL producer beside the grabber library's own road,
// in one run, on the demo grabber's camera 0 fed by the simulated DMA
// channel:
//   - one start/stop cycle (start, the first frame, stop) of the producer
//     beside the library's own (the application's stop); target at most
//     1.5x;
//   - start/stop over a long run, through the library and through the
//     producer: the cycle's time and the resident memory at cycle 100 and
//     at cycle 20,000 side by side; target equal (nothing grows per cycle);
//   - queued mode: frames per second through EventGetData and DSQueueBuffer
//     beside the library road (automatic buffers, empty callbacks) and its
//     hand-off floor (the library road with one hand-off per frame to a
//     consumer thread that queues the buffer back), all with the channel
//     as fast as it goes, so that each road's own cost per frame sets its
//     rate; target at least 90% of the floor;
//   - latency from the library's first frame callback (the grabber
//     callback, before the producer's) to the return of EventGetData, with
//     a frame every millisecond so that the consumer waits for each, beside
//     a condition-variable ping-pong between two threads (medians in
//     microseconds, measured in nanoseconds); target at most 3x. The
//     ping-pong's threads never sleep long; the consumer sleeps for most of
//     each frame period, and a thread woken after such a sleep takes longer
//     to run again on a loaded or virtual machine: the condition-variable
//     wake after the same period is the floor of that road;
//   - cyclic mode: bytes per second of frames that the producer copies
//     into the consumer's buffers, handed to it as the library hands them
//     (BM_GenTLCyclicCopy/0: 1280 x 720 frames, from the cache;
//     /4096: 4096 x 4096 frames, four of them larger than the last-level
//     cache, from memory), beside memcpy of the same frames from four
//     sources (the library's four frames) into eight targets; target at
//     least 80% from the cache. The whole road with the simulated channel
//     as fast as it goes (BM_GenTLCyclicRoad) is set by the channel.
// The roads also count the process's voluntary context switches and its
// processor time (all threads) per frame.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GenTLConsumer.h"
#include "VNFGLib.h"
#include "VNSettings.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "streams/FGSTREAM.h"
#include "streams/StreamControl.h"

namespace {

using GenTLTest::GenTL;

constexpr FGHANDLE kGrabber = 0x10000;
constexpr CAMHANDLE kCamera = 0x10100;
constexpr int64_t kWidth = 1280;
constexpr int64_t kHeight = 720;
constexpr size_t kPayload = kWidth * kHeight;
constexpr uint32_t kFrames = 300;
constexpr int kBuffers = 8;
// The channel's frame period: as fast as it goes (the roads set the rate),
// or one frame every millisecond (the consumer waits for each frame).
constexpr uint32_t kFastPeriodUs = 0;
constexpr uint32_t kSlowPeriodUs = 1000;
// The library's own frames of a cyclic stream.
constexpr int kLibraryFrames = 4;

template <class T>
void Set(VNSettings::FeatureType type, const char* key, T value) {
    VNSettings::Set<T>(VNSettings::SCOPE_GLOBAL, type, key, value, nullptr);
}

void Prepare() {
    static const bool s_done = [] {
        setenv("GENICAM_GENTL64_PATH", VNFG_TEST_BIN_DIR, 1);
        Set<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        Set<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
        return true;
    }();
    (void)s_done;
}

// Read by the simulated channel when its DMA starts.
void SetFramePeriod(uint32_t microseconds) {
    Set<uint32_t>(VNSettings::FT_CONF, "VNHWLib.Demo_Device.StreamThreadFramePeriod", microseconds);
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<int64_t>& samples) {
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return static_cast<double>(samples[samples.size() / 2]);
}

// The whole producer tree down to an open stream of Device00 in one mode.
struct Consumer {
    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE device = nullptr;
    DS_HANDLE stream = nullptr;
    EVENT_HANDLE event = nullptr;
    std::vector<BUFFER_HANDLE> buffers;
    bool ok = false;
    std::string failed;

    // Frames of `width` x `height` 8-bit pixels.
    explicit Consumer(bool queued, int64_t width = kWidth, int64_t height = kHeight) {
        ok = Open(queued, width, height);
    }
    bool Open(bool queued, int64_t width, int64_t height) {
        Prepare();
        Set<uint32_t>(VNSettings::FT_CONF, "GenTL.Stream.QueuedBufferMode-Overwrite", queued ? 1 : 0);
        auto& p = GenTL();
        bool8_t changed = 0;
        if (p.GCInitLib() != GC_ERR_SUCCESS) return Fail("GCInitLib");
        if (p.TLOpen(&tl) != GC_ERR_SUCCESS) return Fail("TLOpen");
        if (p.TLOpenInterface(tl, "FG0", &iface) != GC_ERR_SUCCESS) return Fail("TLOpenInterface");
        if (p.IFUpdateDeviceList(iface, &changed, 0) != GC_ERR_SUCCESS) return Fail("IFUpdateDeviceList");
        if (p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_EXCLUSIVE, &device) != GC_ERR_SUCCESS)
            return Fail("IFOpenDevice");
        // Camera 0 gets frames from DMA channel 0 of the simulated board.
        FG_HANDLE_INFO& grabber = *FG_HANDLE_PTRS[0];
        const uint8_t link = 0;
        grabber.cameras[0].streamControl.reset(new StreamControl(grabber.hwHandle, kCamera, &link, 1, false));
        grabber.cameras[0].simulatedStream = false;
        // The camera keeps its geometry from one tree to the next: each sets its own.
        if (VNFG_SetCameraValueInt(kCamera, "Width", width) != FGSTATUS_OK ||
            VNFG_SetCameraValueInt(kCamera, "Height", height) != FGSTATUS_OK)
            return Fail("the camera's Width and Height");
        if (p.DevOpenDataStream(device, "Stream000", &stream) != GC_ERR_SUCCESS) return Fail("DevOpenDataStream");
        buffers.resize(kBuffers);
        for (auto& buffer : buffers)
            if (p.DSAllocAndAnnounceBuffer(stream, static_cast<size_t>(width * height), nullptr, &buffer) !=
                GC_ERR_SUCCESS)
                return Fail("DSAllocAndAnnounceBuffer");
        if (p.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event) != GC_ERR_SUCCESS) return Fail("GCRegisterEvent");
        return true;
    }
    bool Fail(const char* call) {
        failed = call;
        return false;
    }
    ~Consumer() {
        GenTL().GCCloseLib();
        Set<uint32_t>(VNSettings::FT_CONF, "GenTL.Stream.QueuedBufferMode-Overwrite", 0xFFFFFFFF);
    }
    // Queues every buffer and starts an acquisition without end.
    bool Start() {
        auto& p = GenTL();
        for (BUFFER_HANDLE buffer : buffers) p.DSQueueBuffer(stream, buffer);
        if (p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE) != GC_ERR_SUCCESS)
            return Fail("DSStartAcquisition");
        return true;
    }
    void Stop() {
        auto& p = GenTL();
        p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
        p.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
    }
    // Takes `frames` frames of a started acquisition, re-queueing each;
    // calls `seen` with each buffer.
    template <class Seen>
    bool TakeStarted(uint32_t frames, Seen seen) {
        auto& p = GenTL();
        for (uint32_t i = 0; i < frames; ++i) {
            EVENT_NEW_BUFFER_DATA data{};
            size_t size = sizeof data;
            const GC_ERROR got = p.EventGetData(event, &data, &size, 10000);
            if (got != GC_ERR_SUCCESS) {
                failed = std::string(got == GC_ERR_TIMEOUT ? "EventGetData timed out" : "EventGetData") + " after " +
                         std::to_string(i) + " frames";
                return false;
            }
            seen(data.BufferHandle);
            p.DSQueueBuffer(stream, data.BufferHandle);
        }
        return true;
    }
    // One acquisition of `frames` frames.
    template <class Seen>
    bool Take(uint32_t frames, Seen seen) {
        if (!Start()) return false;
        const bool taken = TakeStarted(frames, seen);
        Stop();
        return taken;
    }
};

// The process's voluntary context switches and processor time (every
// thread, user and system) so far.
struct ProcessUsage {
    long switches = 0;
    double cpuUs = 0;
    static ProcessUsage Now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
        return {usage.ru_nvcsw, us(usage.ru_utime) + us(usage.ru_stime)};
    }
};

// Per frame since `before`: the voluntary context switches and the
// processor time of all threads (the channel's, the library's and the
// consumer's together).
void CountPerFrame(benchmark::State& state, const ProcessUsage& before, uint64_t frames) {
    if (frames == 0) return;
    const ProcessUsage now = ProcessUsage::Now();
    state.counters["switches/frame"] = static_cast<double>(now.switches - before.switches) / static_cast<double>(frames);
    state.counters["cpu us/frame"] = (now.cpuUs - before.cpuUs) / static_cast<double>(frames);
}

// The calling thread's processor time so far (user and system), in
// microseconds.
double ThreadCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The consumer thread's processor time per frame while it takes frames
// (the starts and stops left out): what the hand-over of each frame costs
// the thread that waits for it.
void CountTakingPerFrame(benchmark::State& state, double takingUs, uint64_t frames) {
    if (frames == 0) return;
    state.counters["taking cpu us/frame"] = takingUs / static_cast<double>(frames);
}

// ---- the library road ----------------------------------------------------

struct Ended {
    std::mutex lock;
    std::condition_variable done;
    bool ended = false;
    static void Extended(StreamBufferCallbackInfo* info) {
        if (info->frameIndex != 0xFFFFFFFF) return;
        Ended& self = *static_cast<Ended*>(info->userContext);
        std::lock_guard<std::mutex> guard(self.lock);
        self.ended = true;
        self.done.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> guard(lock);
        done.wait(guard, [&] { return ended; });
        ended = false;
    }
};

void Empty(STREAM_BUFFER_HANDLE, void*) {}

// A library-level stream of the camera `tree` opened, with kBuffers buffers
// announced, for the roads beside the producer's; false, the benchmark
// skipped, when the demo grabber did not open.
bool OpenLibraryStream(benchmark::State& state, const Consumer& tree, STREAM_HANDLE* stream) {
    if (!tree.ok) {
        state.SkipWithError(("no demo grabber: " + tree.failed).c_str());
        return false;
    }
    VNFG_StreamCreate(kCamera, stream, 1);
    for (int i = 0; i < kBuffers; ++i) VNFG_BufferAllocAndAnnounce(*stream, kPayload, nullptr, nullptr);
    return true;
}

void BM_LibraryRoad(benchmark::State& state) {
    SetFramePeriod(kFastPeriodUs);
    Consumer tree(true);  // opens the grabber and camera; its stream stays idle
    STREAM_HANDLE stream = 0;
    if (!OpenLibraryStream(state, tree, &stream)) return;
    Ended ended;
    VNFG_StreamBufferCallbackRegister(stream, &Empty, nullptr);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &Ended::Extended, &ended, 0};
    VNFG_StreamBufferCallbackRegisterEx(&options);
    uint64_t frames = 0;
    const StreamRef record = StreamAt((stream - 1) & 0xFF);
    const ProcessUsage usage = ProcessUsage::Now();
    for (auto _ : state) {
        // The stop releases the stream after its end-of-acquisition calls.
        while (record && record->IsLocked()) std::this_thread::yield();
        VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO);
        if (VNFG_CameraStart(kCamera, stream, kFrames) != FGSTATUS_OK) {
            state.SkipWithError("the library road did not start");
            break;
        }
        ended.Wait();
        frames += kFrames;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    CountPerFrame(state, usage, frames);
    while (VNFG_StreamDelete(stream) == FGSTATUS_STREAM_IS_LOCKED) std::this_thread::yield();
}
BENCHMARK(BM_LibraryRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the hand-off floor of the queued road ---------------------------------

// The filled buffers of the library stream, handed from the delivery
// thread to the consumer's thread under a mutex with a condition variable.
struct HandOff {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<STREAM_BUFFER_HANDLE> filled;
    bool ended = false;

    // The stream callback: a filled buffer, or 0 for the end of the acquisition.
    static void Filled(STREAM_BUFFER_HANDLE buffer, void* context) {
        HandOff& self = *static_cast<HandOff*>(context);
        {
            std::lock_guard<std::mutex> guard(self.lock);
            if (buffer == 0)
                self.ended = true;
            else
                self.filled.push_back(buffer);
        }
        self.changed.notify_one();
    }
    // The next filled buffer; 0 once the acquisition ended and none is left.
    STREAM_BUFFER_HANDLE Take() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return !filled.empty() || ended; });
        if (filled.empty()) return 0;
        const STREAM_BUFFER_HANDLE buffer = filled.front();
        filled.pop_front();
        return buffer;
    }
    // Waits for the end of the acquisition and forgets it.
    void WaitEnd() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return ended; });
        ended = false;
        filled.clear();
    }
};

// The floor of the GenTL queued road: the library road (a stop every
// kFrames frames, the same settings and channel) with one hand-off per
// frame to the consumer's thread, which queues the buffer back to the
// library's input queue as a GenTL consumer does with DSQueueBuffer. A GenTL
// consumer takes its frames on a thread of its own, so the producer cannot
// beat this road.
void BM_HandOffFloor(benchmark::State& state) {
    SetFramePeriod(kFastPeriodUs);
    Consumer tree(true);  // opens the grabber and camera; its stream stays idle
    STREAM_HANDLE stream = 0;
    if (!OpenLibraryStream(state, tree, &stream)) return;
    HandOff handOff;
    VNFG_StreamBufferCallbackRegister(stream, &HandOff::Filled, &handOff);
    uint64_t frames = 0;
    double takingUs = 0;
    const StreamRef record = StreamAt((stream - 1) & 0xFF);
    const ProcessUsage usage = ProcessUsage::Now();
    for (auto _ : state) {
        // The stop releases the stream after its end-of-acquisition calls.
        while (record && record->IsLocked()) std::this_thread::yield();
        VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_INPUT);
        if (VNFG_CameraStart(kCamera, stream, kFrames) != FGSTATUS_OK) {
            state.SkipWithError("the hand-off road did not start");
            break;
        }
        const double before = ThreadCpuUs();
        for (STREAM_BUFFER_HANDLE buffer = handOff.Take(); buffer != 0; buffer = handOff.Take()) {
            VNFG_BufferToQueue(buffer, VN_ACQ_QUEUE_INPUT);
            ++frames;
        }
        takingUs += ThreadCpuUs() - before;
        handOff.WaitEnd();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    CountPerFrame(state, usage, frames);
    CountTakingPerFrame(state, takingUs, frames);
    VNFG_StreamBufferCallbackUnregister(stream, &HandOff::Filled);
    while (VNFG_StreamDelete(stream) == FGSTATUS_STREAM_IS_LOCKED) std::this_thread::yield();
}
BENCHMARK(BM_HandOffFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- one start/stop cycle of each road ------------------------------------

// The first frame of an acquisition has arrived.
struct FirstFrame {
    std::mutex lock;
    std::condition_variable arrived;
    bool seen = false;
    static void Stream(STREAM_BUFFER_HANDLE buffer, void* context) {
        if (buffer == 0) return;  // the end of the acquisition
        FirstFrame& self = *static_cast<FirstFrame*>(context);
        std::lock_guard<std::mutex> guard(self.lock);
        self.seen = true;
        self.arrived.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> guard(lock);
        arrived.wait(guard, [&] { return seen; });
        seen = false;
    }
};

// The library's own cycle on camera 0 of an open producer tree: start, the
// first frame, the application's stop.
struct LibraryCycles {
    Consumer tree{true};  // opens the grabber and camera; its stream stays idle
    STREAM_HANDLE stream = 0;
    FirstFrame first;

    LibraryCycles() {
        if (!tree.ok) return;
        VNFG_StreamCreate(kCamera, &stream, 1);
        for (int i = 0; i < kBuffers; ++i) VNFG_BufferAllocAndAnnounce(stream, kPayload, nullptr, nullptr);
        VNFG_StreamBufferCallbackRegister(stream, &FirstFrame::Stream, &first);
    }
    ~LibraryCycles() {
        if (stream != 0)
            while (VNFG_StreamDelete(stream) == FGSTATUS_STREAM_IS_LOCKED) std::this_thread::yield();
    }
    bool Cycle() {
        VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO);
        if (VNFG_CameraStart(kCamera, stream, 0) != FGSTATUS_OK) return false;
        first.Wait();
        VNFG_CameraStop(kCamera);
        return true;
    }
};

void BM_LibraryStartStopCycle(benchmark::State& state) {
    SetFramePeriod(kFastPeriodUs);
    LibraryCycles cycles;
    if (!cycles.tree.ok) {
        state.SkipWithError(("no demo grabber: " + cycles.tree.failed).c_str());
        return;
    }
    for (auto _ : state) {
        if (!cycles.Cycle()) {
            state.SkipWithError("the library road did not start");
            break;
        }
    }
}
BENCHMARK(BM_LibraryStartStopCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

// The producer's cycle: queue, DSStartAcquisition, the first frame,
// DSStopAcquisition and the discard of the queues.
void BM_GenTLStartStopCycle(benchmark::State& state) {
    SetFramePeriod(kFastPeriodUs);
    Consumer consumer(true);
    if (!consumer.ok) {
        state.SkipWithError(("no producer tree: " + consumer.failed).c_str());
        return;
    }
    for (auto _ : state) {
        if (!consumer.Take(1, [](BUFFER_HANDLE) {})) {
            state.SkipWithError(("frames stopped: " + consumer.failed).c_str());
            return;
        }
    }
}
BENCHMARK(BM_GenTLStartStopCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- start/stop cycles over a long run --------------------------------------

// A process that starts and stops acquisitions all day: the cycle's mean
// time (ms) over the 100 cycles up to cycle 100 and up to the last cycle
// (the argument), and the process's resident memory (MiB) at both, side by
// side. Both stay flat when nothing grows from one cycle to the next. Run
// each in a fresh process (--benchmark_filter=...LongRun): what ran before
// shows in the resident memory.
constexpr int64_t kEarlyCycle = 100;
constexpr int64_t kLongRunCycles = 20000;

double ResidentMiB() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long pages = 0, resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &pages, &resident);
    std::fclose(statm);
    if (read != 2) return 0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

template <class Cycle>
void LongRun(benchmark::State& state, Cycle cycle) {
    const int64_t last = state.range(0);
    const std::string early = "@" + std::to_string(kEarlyCycle), late = "@" + std::to_string(last);
    for (auto _ : state) {
        int64_t windowNs = 0;
        for (int64_t i = 1; i <= last; ++i) {
            const int64_t started = NowNs();
            if (!cycle()) {
                state.SkipWithError(("cycle " + std::to_string(i) + " failed").c_str());
                return;
            }
            windowNs += NowNs() - started;
            if (i % kEarlyCycle != 0) continue;
            const double meanMs = static_cast<double>(windowNs) / static_cast<double>(kEarlyCycle) / 1e6;
            windowNs = 0;
            if (i == kEarlyCycle) {
                state.counters["ms" + early] = meanMs;
                state.counters["MiB" + early] = ResidentMiB();
            }
            if (i == last) {
                state.counters["ms" + late] = meanMs;
                state.counters["MiB" + late] = ResidentMiB();
            }
        }
    }
}

void BM_LibraryStartStopLongRun(benchmark::State& state) {
    SetFramePeriod(kFastPeriodUs);
    LibraryCycles cycles;
    if (!cycles.tree.ok) {
        state.SkipWithError(("no demo grabber: " + cycles.tree.failed).c_str());
        return;
    }
    LongRun(state, [&] { return cycles.Cycle(); });
}
BENCHMARK(BM_LibraryStartStopLongRun)->Arg(kLongRunCycles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_GenTLStartStopLongRun(benchmark::State& state) {
    SetFramePeriod(kFastPeriodUs);
    Consumer consumer(true);
    if (!consumer.ok) {
        state.SkipWithError(("no producer tree: " + consumer.failed).c_str());
        return;
    }
    LongRun(state, [&] { return consumer.Take(1, [](BUFFER_HANDLE) {}); });
}
BENCHMARK(BM_GenTLStartStopLongRun)->Arg(kLongRunCycles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- queued mode through the producer --------------------------------------

// Takes frames through the producer in the mode asked for, the simulated
// channel as fast as it goes, for as long as the benchmark runs: one
// acquisition of kFrames frames per iteration (as the library road runs),
// or one acquisition through every iteration. The frames taken, or 0 when
// the run was skipped.
uint64_t TakeFastFrames(benchmark::State& state, bool queued, bool oneAcquisition) {
    SetFramePeriod(kFastPeriodUs);
    Consumer consumer(queued);
    if (!consumer.ok) {
        state.SkipWithError(("no producer tree: " + consumer.failed).c_str());
        return 0;
    }
    if (oneAcquisition && !consumer.Start()) {
        state.SkipWithError(consumer.failed.c_str());
        return 0;
    }
    const ProcessUsage usage = ProcessUsage::Now();
    uint64_t frames = 0;
    double takingUs = 0;
    for (auto _ : state) {
        if (!oneAcquisition && !consumer.Start()) {
            state.SkipWithError(consumer.failed.c_str());
            return 0;
        }
        const double before = ThreadCpuUs();
        const bool taken = consumer.TakeStarted(kFrames, [](BUFFER_HANDLE) {});
        takingUs += ThreadCpuUs() - before;
        if (!oneAcquisition) consumer.Stop();
        if (!taken) {
            state.SkipWithError(("frames stopped: " + consumer.failed).c_str());
            return 0;
        }
        frames += kFrames;
    }
    CountPerFrame(state, usage, frames);
    CountTakingPerFrame(state, takingUs, frames);
    if (oneAcquisition) consumer.Stop();
    return frames;
}

void BM_GenTLQueuedRoad(benchmark::State& state) {
    const uint64_t frames = TakeFastFrames(state, true, false);
    if (frames == 0) return;
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GenTLQueuedRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The grabber library calls the grabber callback first for each frame, on
// the delivery thread, before the producer's stream callback: it notes when
// the delivery of each library buffer began, by the buffer's memory, which
// is the memory of the consumer's buffer in queued mode (the frame id counts
// frames, so it does not name the buffer).
struct DeliveryTimes {
    struct Slot {
        std::atomic<const void*> base{nullptr};
        std::atomic<int64_t> at{0};
    };
    std::array<Slot, 64> slots{};
    // On the delivery thread only: the one thread that claims slots.
    static void Started(uint32_t stream, void* context) {
        const int32_t id = VNFG_StreamGetFrameIndex(stream);
        if (id < 0) return;
        const void* base = VNFG_StreamGetPtr(stream, static_cast<uint32_t>(id));
        if (base == nullptr) return;
        for (Slot& slot : static_cast<DeliveryTimes*>(context)->slots) {
            const void* held = slot.base.load();
            if (held == nullptr) slot.base = held = base;
            if (held != base) continue;
            slot.at = NowNs();
            return;
        }
    }
    // When the delivery of the buffer at `base` began (0 if not noted), taken.
    int64_t Take(const void* base) {
        for (Slot& slot : slots)
            if (slot.base.load() == base) return slot.at.exchange(0);
        return 0;
    }
};

void BM_GenTLLatency(benchmark::State& state) {
    SetFramePeriod(kSlowPeriodUs);
    Consumer consumer(true);
    if (!consumer.ok) {
        state.SkipWithError(("no producer tree: " + consumer.failed).c_str());
        return;
    }
    auto& p = GenTL();
    auto times = std::make_unique<DeliveryTimes>();
    VNFG_CallbackRegister(kGrabber, &DeliveryTimes::Started, times.get());
    std::vector<int64_t> latencies;
    for (auto _ : state) {
        const bool taken = consumer.Take(kFrames, [&](BUFFER_HANDLE buffer) {
            const int64_t now = NowNs();
            INFO_DATATYPE type = 0;
            void* base = nullptr;
            size_t size = sizeof base;
            p.DSGetBufferInfo(consumer.stream, buffer, BUFFER_INFO_BASE, &type, &base, &size);
            const int64_t started = times->Take(base);
            if (started != 0) latencies.push_back(now - started);
        });
        if (!taken) {
            state.SkipWithError(("frames stopped: " + consumer.failed).c_str());
            break;
        }
    }
    VNFG_CallbackUnregister(kGrabber, &DeliveryTimes::Started);
    state.counters["median latency us"] = Median(latencies) / 1000.0;
    state.counters["samples"] = static_cast<double>(latencies.size());
}
BENCHMARK(BM_GenTLLatency)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a hand-over between two threads: one notifies, the other
// wakes; the median one-way time.
void BM_ConditionVariablePingPong(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable changed;
    int64_t sent = 0;
    bool stop = false;
    std::vector<int64_t> latencies;
    std::thread echo([&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return sent > 0 || stop; });
            if (stop) return;
            latencies.push_back(NowNs() - sent);
            sent = 0;
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> guard(lock);
        sent = NowNs();
        changed.notify_all();
        changed.wait(guard, [&] { return sent == 0; });
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
    }
    echo.join();
    state.counters["median latency us"] = Median(latencies) / 1000.0;
}
BENCHMARK(BM_ConditionVariablePingPong)->UseRealTime();

// A condition-variable hand-over after the latency road's frame period: the
// waiting thread sleeps as long as the consumer does between two frames
// before it is woken; the median time from the notification to the wake.
void BM_ConditionVariableWakeAfterPeriod(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable changed;
    int64_t sent = 0;
    bool stop = false;
    std::vector<int64_t> latencies;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return sent > 0 || stop; });
            if (stop) return;
            latencies.push_back(NowNs() - sent);
            sent = 0;
        }
    });
    for (auto _ : state) {
        for (uint32_t i = 0; i < kFrames; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(kSlowPeriodUs));
            std::lock_guard<std::mutex> guard(lock);
            sent = NowNs();
            changed.notify_one();
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
    }
    waiter.join();
    state.counters["median latency us"] = Median(latencies) / 1000.0;
}
BENCHMARK(BM_ConditionVariableWakeAfterPeriod)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- cyclic mode: the copy into the consumer's buffers ----------------------

// Frame geometries of the copy: a 1280 x 720 frame, whose four library
// frames (3.5 MiB) stay in the last-level cache, and a 4096 x 4096 frame,
// whose four (64 MiB) do not: each of those is read from memory.
constexpr int64_t kCachedSide = 0;
constexpr int64_t kFromMemorySide = 4096;

int64_t FrameWidth(int64_t side) { return side == kCachedSide ? kWidth : side; }
int64_t FrameHeight(int64_t side) { return side == kCachedSide ? kHeight : side; }

void BytesPerSecond(benchmark::State& state, uint64_t frames, size_t frameBytes) {
    state.counters["bytes/s"] =
        benchmark::Counter(static_cast<double>(frames * frameBytes), benchmark::Counter::kIsRate);
}

// The producer's cyclic copy from library frames at rest: an acquisition
// runs (its channel makes one frame and then waits a minute), and each
// frame is handed to the producer's camera callback as the grabber library's
// delivery thread hands it, the library frames in turn; the consumer takes
// each with EventGetData and queues its buffers again. Beside memcpy of the
// same frames below, this is all that the producer does per frame beyond
// the copy (finding a buffer, its frame data, the event); the simulated
// channel, which writes no pixels and walks the frame's descriptors on a
// thread of its own, and the library's dispatch are the whole road's
// (BM_GenTLCyclicRoad).
void BM_GenTLCyclicCopy(benchmark::State& state) {
    SetFramePeriod(60 * 1000 * 1000);
    const int64_t width = FrameWidth(state.range(0)), height = FrameHeight(state.range(0));
    const size_t frameBytes = static_cast<size_t>(width * height);
    Consumer consumer(false, width, height);
    if (!consumer.ok || !consumer.Start()) {
        state.SkipWithError(("no producer tree: " + consumer.failed).c_str());
        return;
    }
    // The channel's one frame.
    if (!consumer.TakeStarted(1, [](BUFFER_HANDLE) {})) {
        state.SkipWithError(("no first frame: " + consumer.failed).c_str());
        return;
    }
    FG_CAMERA_INTERNAL_INFO& camera = FG_HANDLE_PTRS[0]->cameras[0];
    const CameraFrameCallback deliver = camera.GetCameraCallback();
    const STREAM_HANDLE library = camera.acquisitionStreamHandle.load();
    const StreamRef record = StreamAt((library - 1) & 0xFF);
    if (deliver.function == nullptr || !record || VNFG_StreamGetSize(library) != static_cast<int64_t>(frameBytes)) {
        state.SkipWithError("no cyclic stream of the frame's size");
        return;
    }
    std::vector<uint32_t> ids;
    for (const auto& frame : record->dmaStream.buffers) ids.push_back(static_cast<uint32_t>(frame.first));
    if (ids.empty()) {
        state.SkipWithError("the cyclic stream has no frames");
        return;
    }
    auto& p = GenTL();
    // The consumer holds each buffer until all are taken, and then queues
    // the one it took first: the copies go to the eight buffers in turn.
    std::deque<BUFFER_HANDLE> held;
    uint64_t frames = 0;
    for (auto _ : state) {
        record->dmaStream.latestSequenceNumber.store(ids[frames % ids.size()]);
        deliver.function(deliver.context, library);
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        if (p.EventGetData(consumer.event, &data, &size, 0) != GC_ERR_SUCCESS) {
            state.SkipWithError("the frame was not delivered");
            break;
        }
        held.push_back(data.BufferHandle);
        if (held.size() == consumer.buffers.size()) {
            p.DSQueueBuffer(consumer.stream, held.front());
            held.pop_front();
        }
        ++frames;
    }
    state.counters["library frames"] = static_cast<double>(ids.size());
    BytesPerSecond(state, frames, frameBytes);
    consumer.Stop();
}
BENCHMARK(BM_GenTLCyclicCopy)->Arg(kCachedSide)->Arg(kFromMemorySide)->UseRealTime();

// memcpy of the same frames: four sources (the library's frames) in turn
// into eight targets (the consumer's buffers).
void BM_MemcpyFrames(benchmark::State& state) {
    const size_t frameBytes = static_cast<size_t>(FrameWidth(state.range(0)) * FrameHeight(state.range(0)));
    std::vector<std::vector<uint8_t>> sources(kLibraryFrames, std::vector<uint8_t>(frameBytes, 0x5A));
    std::vector<std::vector<uint8_t>> targets(kBuffers, std::vector<uint8_t>(frameBytes));
    uint64_t frames = 0;
    for (auto _ : state) {
        std::memcpy(targets[frames % kBuffers].data(), sources[frames % kLibraryFrames].data(), frameBytes);
        benchmark::ClobberMemory();
        ++frames;
    }
    BytesPerSecond(state, frames, frameBytes);
}
BENCHMARK(BM_MemcpyFrames)->Arg(kCachedSide)->Arg(kFromMemorySide)->UseRealTime();

// The whole cyclic road: one acquisition throughout (the rate is the
// road's, not that of the stops and starts between acquisitions), the
// channel as fast as it goes. The simulated channel's walk of each frame's
// descriptors, one per page, on a thread of its own sets the rate.
void BM_GenTLCyclicRoad(benchmark::State& state) {
    const uint64_t frames = TakeFastFrames(state, false, true);
    if (frames == 0) return;
    BytesPerSecond(state, frames, kPayload);
}
BENCHMARK(BM_GenTLCyclicRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
