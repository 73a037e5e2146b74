// The frame road on the simulated board: frames per second from the channel
// thread to the frame callback with no frame period, and the latency from the
// interrupt to the callback's entry; each beside its floor, one pipe write
// and one thread wake-up, measured in the same run. With 1 MiB and 16 MiB
// frames the simulated board writes every frame's bytes through the
// descriptor chains: its byte rate stands beside memcpy of a frame.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../../tests/VNHWLib/VNHWTestBoard.h"
#include "DMAController.h"
#include "DMALayouts.h"
#include "GlobalInterruptsController.h"
#include "SystemController.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWDmaStream.h"
#include "VNHWInterruptPath.h"
#include "VNSettings.h"

namespace {

// Frames circulate on their own once a RunningStream exists: its constructor builds the board,
// announces and queues the buffers and starts the DMA, and the callback queues each buffer again
// after use. The benchmark thread therefore only watches the Sink, reading the frame counter over
// fixed intervals or waiting until enough latencies are stored. The callback writes to the Sink
// while the benchmark reads it, so the counters are atomic and the vector has a mutex. The floors
// need no board: they time a memcpy or a pipe between two threads.
constexpr size_t kBuffers = 8;
constexpr uint64_t kSmallFrame = 4096;
constexpr size_t kLatencySamples = 2000;

// The steady clock never goes backwards, so a stamp taken on one thread can be subtracted from one
// taken on another.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes the samples by value, so sorting leaves the caller's vector in arrival order. The index is
// cut down to a whole number: of 2000 samples, 0.5 picks index 999 and 0.99 picks index 1979. No
// samples give 0.
double Percentile(std::vector<int64_t> samples, double fraction) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    return static_cast<double>(samples[static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1))]);
}

// What the callbacks see.
struct Sink {
    std::atomic<uint64_t> frames{0};
    // Zero means that no interrupt has been stamped. Untimed runs leave it at zero, and the
    // callback then skips the latency part and its lock.
    std::atomic<int64_t> interruptAt{0};
    std::mutex mutex;
    // Guarded by the mutex: the callback appends while the benchmark thread polls the size.
    std::vector<int64_t> latencies;
    // Set before the callback is registered, because the callback needs it to queue buffers.
    VNHWHANDLE handle{};

    static void Callback(const DmaCallbackPapams& params) {
        Sink& sink = *static_cast<Sink*>(params.context);
        const int64_t raised = sink.interruptAt.load();
        if (raised != 0) {
            // The clock is read before the mutex is taken, so waiting for the lock does not count
            // as latency.
            const int64_t latency = NowNs() - raised;
            std::lock_guard<std::mutex> guard(sink.mutex);
            // The stream runs on after the last sample needed; the cap keeps the vector from
            // growing with it.
            if (sink.latencies.size() < kLatencySamples) sink.latencies.push_back(latency);
        }
        // Giving the buffer back keeps the stream supplied; otherwise it would have only the
        // kBuffers buffers queued by the constructor.
        auto found = params.stream->buffers.find(params.sequence);
        if (found != params.stream->buffers.end())
            VNHW_DMAStreamFrameToQueue(sink.handle, params.stream, found->second);
        sink.frames.fetch_add(1);
    }
};

// The interrupt handler receives only the board record, so the sink reaches it through this
// global.
Sink* g_timedSink = nullptr;

// Stands in front of the interrupt handler to note when the board raised.
void TimedInterruptHandler(void* record) {
    // The stamp is taken before the library's handler runs, so the handler's own time is part of
    // the latency. Each interrupt overwrites the stamp of the one before.
    if (g_timedSink != nullptr) g_timedSink->interruptAt.store(NowNs());
    VNHW_InterruptHandler(record);
}

// A simulated board with DMA channel 0 running a stream of kBuffers buffers.
class RunningStream {
public:
    RunningStream(uint32_t framePeriodUs, bool timed, uint64_t frameBytes = kSmallFrame) : m_board(0) {
        // Both settings are global and outlive the stream, so each construction writes them again.
        // After a 16 MiB run has set the fill to 1, a run with 4096-byte frames sets it back to 0.
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                  "VNHWLib.Demo_Device.StreamThreadFramePeriod", framePeriodUs, nullptr);
        // Large frames are written byte for byte by the simulated board.
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                  "VNHWLib.Demo_Device.FillBufferData.(Default)", frameBytes > kSmallFrame ? 1 : 0,
                                  nullptr);
        VNHW_HANDLE_STRUCT& record = m_board.Record();
        record.systemController = std::make_shared<SystemController>(record);
        record.systemController->Init();
        record.systemController->SetEnabledFacilities();
        Json::Value section;
        section["bar"] = 2;
        section["base_address"] = "0x10000";  // the simulated board's first dispatcher
        auto controller = std::make_shared<DMAController>(record, section);
        controller->channel.direction = StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST;
        controller->SetInterrupt(0);
        record.dmaControllers.push_back(controller);
        // Maps a channel number to an index in dmaControllers, with -1 for channels that have
        // none. Channel 0 points to the controller just added.
        record.dmaChannelMap.assign(32, -1);
        record.dmaChannelMap[0] = 0;
        record.globalInterruptsController = std::make_shared<GlobalInterruptsController>(record, false, Json::Value());

        sink.handle = m_board.Handle();
        // The timed handler is put in place before the DMA starts, and the sink is published
        // before the handler can look for it.
        if (timed) {
            g_timedSink = &sink;
            m_board.Driver().WDC_IntEnable(record.driverDevice, nullptr, 0, 0, TimedInterruptHandler, &record, 0);
        }
        stream.dmaChannel = 0;
        stream.channelList = {0};
        VNHW_DMAStreamAlloc(m_board.Handle(), &stream);
        VNHW_DMACallbackRegister(m_board.Handle(), &Sink::Callback, nullptr, &sink);
        for (size_t i = 0; i < kBuffers; ++i) {
            // The chunk carries a length but no address; the library-owned flag below goes with
            // that null pointer.
            _BUFFER_DATA_CHUNK chunk{nullptr, frameBytes};
            VNHW_BufferAnnounceParams params{
                m_board.Handle(),
                &stream,
                std::make_shared<DMALayout_Normal>(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST),
                &chunk,
                1,
                nullptr,
                VNFrameMemoryDescriptor::FLAG_LIBRARY_OWNED,
                0};
            uint64_t id = 0;
            VNHW_BufferAnnounce(params, &id);
        }
        // All buffers are queued before the channel starts, so the first frames already have
        // somewhere to go.
        for (auto& entry : stream.buffers) VNHW_DMAStreamFrameToQueue(m_board.Handle(), &stream, entry.second);
        VNHW_DMAStreamStart(m_board.Handle(), &stream);
        VNHW_DMAReset(m_board.Handle(), 0);
        VNHW_DMAStart(m_board.Handle(), &stream, 0, 0, 0);
        VNHW_DMAStreamFrameFlush(&stream);
    }

    // Channel and stream are stopped before the buffers are freed, because the board writes into
    // them. The global sink is cleared last, after the interrupts are disabled, since the handler
    // reads it.
    ~RunningStream() {
        VNHW_DMAStop(m_board.Handle(), 0);
        VNHW_DMAReset(m_board.Handle(), 0);
        VNHW_DMAStreamStop(m_board.Handle(), &stream);
        VNHW_DMAFreeBuffer(m_board.Handle(), &stream);
        m_board.Record().globalInterruptsController->DeviceDisable();
        g_timedSink = nullptr;
    }

    Sink sink;
    VNHWDMA_STREAM stream;

private:
    // Declared last, so it is destroyed first: the sink and the stream, to which the board's side
    // holds pointers, are still there while it goes.
    VNHWTestBoard m_board;
};

// ---- frames per second ------------------------------------------------------------

void BM_FramesToCallback(benchmark::State& state) {
    const uint64_t frameBytes = static_cast<uint64_t>(state.range(0));
    RunningStream running(0, false, frameBytes);
    uint64_t counted = 0;
    for (auto _ : state) {
        // Only the difference over the sleep is counted, which leaves out frames delivered during
        // setup and between iterations.
        const uint64_t before = running.sink.frames.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        counted += running.sink.frames.load() - before;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(counted * frameBytes));
}
// The benchmark thread mostly sleeps, so rates must be taken over real time, not its CPU time. Ten
// iterations of 100 ms make about one second: 5000 frames counted would show as about 5000
// frames/s.
BENCHMARK(BM_FramesToCallback)
    ->ArgName("frame_bytes")
    ->Arg(kSmallFrame)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The floor of the large frames: memcpy of one frame between two buffers
// that are already resident.
void BM_MemcpyFrameFloor(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    auto* from = static_cast<uint8_t*>(std::aligned_alloc(4096, bytes));
    auto* to = static_cast<uint8_t*>(std::aligned_alloc(4096, bytes));
    // Writing both buffers brings their pages in, so the timed copies take no first-touch page
    // faults.
    std::memset(from, 0x5A, bytes);
    std::memset(to, 0, bytes);
    for (auto _ : state) {
        std::memcpy(to, from, bytes);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    std::free(from);
    std::free(to);
}
BENCHMARK(BM_MemcpyFrameFloor)->ArgName("frame_bytes")->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// The floor: 56-byte messages through a pipe to a thread that reads them.
void BM_PipeMessagesFloor(benchmark::State& state) {
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    std::atomic<uint64_t> received{0};
    // The reader leaves its loop at the first short read, which is the end of file once the write
    // end is closed.
    std::thread reader([&] {
        char message[56];
        while (read(fds[0], message, sizeof(message)) == static_cast<ssize_t>(sizeof(message))) received.fetch_add(1);
    });
    char message[56] = {};
    for (auto _ : state) benchmark::DoNotOptimize(write(fds[1], message, sizeof(message)));
    // The order matters: closing the write end lets the reader drain the pipe and finish, and only
    // after the join is the count final.
    close(fds[1]);
    reader.join();
    close(fds[0]);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(received.load()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PipeMessagesFloor)->UseRealTime();

// ---- latency ------------------------------------------------------------------------

void BM_InterruptToCallbackLatency(benchmark::State& state) {
    // With a frame period of 500 us, 2000 samples take about one second.
    RunningStream running(500, true);
    for (auto _ : state) {
        for (;;) {
            {
                // The lock covers only the size check and is released before the sleep, so the
                // callback is not held up for 10 ms.
                std::lock_guard<std::mutex> guard(running.sink.mutex);
                if (running.sink.latencies.size() >= kLatencySamples) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The stream is still running here, so the lock is needed. Declared after the stream, the
    // guard is released before the stream's destructor stops the DMA.
    std::lock_guard<std::mutex> guard(running.sink.mutex);
    state.counters["median_us"] = Percentile(running.sink.latencies, 0.5) / 1000.0;
    state.counters["p99_us"] = Percentile(running.sink.latencies, 0.99) / 1000.0;
}
// One iteration is enough: a second would find the samples complete and end at once.
BENCHMARK(BM_InterruptToCallbackLatency)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: one pipe write and the wake-up of the thread blocked reading it.
void BM_PipeWakeUpFloor(benchmark::State& state) {
    int fds[2];
    if (pipe(fds) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    // Only the reader touches this vector until the join, so it needs no lock.
    std::vector<int64_t> latencies;
    latencies.reserve(kLatencySamples);
    std::thread reader([&] {
        int64_t sent = 0;
        while (read(fds[0], &sent, sizeof(sent)) == static_cast<ssize_t>(sizeof(sent)))
            if (latencies.size() < kLatencySamples) latencies.push_back(NowNs() - sent);
    });
    for (auto _ : state) {
        for (size_t i = 0; i < kLatencySamples; ++i) {
            const int64_t now = NowNs();
            benchmark::DoNotOptimize(write(fds[1], &now, sizeof(now)));
            // The pause gives the reader time to block in read again, so that the next write has
            // to wake it.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    close(fds[1]);
    reader.join();
    close(fds[0]);
    state.counters["median_us"] = Percentile(latencies, 0.5) / 1000.0;
    state.counters["p99_us"] = Percentile(latencies, 0.99) / 1000.0;
}
BENCHMARK(BM_PipeWakeUpFloor)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
