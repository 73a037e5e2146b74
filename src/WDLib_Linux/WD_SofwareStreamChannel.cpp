#include "WD_SofwareStreamChannel.h"

#include "dma/SimDispatcherFetch.h"
#include "dma/SimFramePacer.h"
#include "dma/SimFrameSink.h"
#include "dma/SimFrameSource.h"
#include "interrupts/SimInterruptLine.h"
#include "interrupts/SimMetaQueue.h"
#include "board/SimPinnedMemory.h"

#include "VNLogger.h"
#include "VNSettings.h"

#include <sys/syscall.h>
#include <unistd.h>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

VNLOGGER_BIND_FILE();

namespace {

// The 64-byte descriptor as the dispatcher reads it from host memory: the
// extended descriptor of the dispatcher's published format, then the board's
// chaining fields.
struct Descriptor {
    uint32_t readAddressLow;
    uint32_t writeAddressLow;
    uint32_t length;
    uint16_t sequenceNumber;
    uint8_t readBurst;
    uint8_t writeBurst;
    uint16_t readStride;
    uint16_t writeStride;
    uint32_t readAddressHigh;
    uint32_t writeAddressHigh;
    uint32_t control;
    uint64_t nextDescriptor;
    uint8_t mode;
    uint8_t reserved[23];
};
static_assert(sizeof(Descriptor) == 64, "descriptors are 64 bytes");

constexpr uint32_t kControlGo = 1u << 31;
constexpr uint32_t kControlEndOfPacket = 1u << 9;
constexpr uint8_t kModeContinue = 1;
constexpr uint8_t kModeLast = 2;

struct ThreadSettings {
    uint32_t periodUs = 40000;
    uint32_t fill = 0;
    uint32_t advance = 1;
};

ThreadSettings ReadThreadSettings() {
    ThreadSettings settings;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                              "VNHWLib.Demo_Device.StreamThreadFramePeriod", settings.periodUs, 40000, true, nullptr);
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                              "VNHWLib.Demo_Device.FillBufferData.(Default)", settings.fill, 0, true,
                              "Legacy method of filling buffers of virtual grabber, to be removed after doing it in "
                              "CameraStartAcquire() is verified");
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                              "VNHWLib.Demo_Device.FillBufferData.AdvanceValue", settings.advance, 1, true, nullptr);
    return settings;
}

void Store(uint32_t* reg, uint32_t value) { __atomic_store_n(reg, value, __ATOMIC_SEQ_CST); }

constexpr unsigned kImageIdShift = 16;

// The board's time: 8 ns ticks of a steady clock.
uint64_t BoardTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) /
           WD_SofwareStreamChannel::kNanosecondsPerTick;
}

// The counting pattern of one frame, written at memory speed: a run of the
// pattern long enough for whole copies. Byte i of the frame is fill + i
// modulo 256, so the pattern repeats every 256 bytes and a piece at frame
// offset o starts at o modulo 256 in the run. A long stretch of contiguous
// memory (larger than the caches, so no reader finds it there anyway) is
// written with non-temporal stores: no read of the memory before its write,
// as a board's DMA engine does not read it either.
class FramePattern {
public:
    void Start(uint8_t fill) {
        for (size_t i = 0; i < sizeof m_run; ++i) m_run[i] = static_cast<uint8_t>(fill + i);
    }

    void Write(uint8_t* to, uint64_t bytes, uint64_t frameOffset) const {
#ifdef __SSE2__
        if (bytes >= kStreamFrom) return WriteStreaming(to, bytes, frameOffset);
#endif
        WriteCached(to, bytes, frameOffset);
    }

private:
    void WriteCached(uint8_t* to, uint64_t bytes, uint64_t frameOffset) const {
        while (bytes > 0) {
            const uint64_t piece = std::min<uint64_t>(bytes, kCopy);
            std::memcpy(to, m_run + frameOffset % kPeriod, piece);
            to += piece;
            frameOffset += piece;
            bytes -= piece;
        }
    }

#ifdef __SSE2__
    __attribute__((target("avx512f"))) void StreamBlocks512(uint8_t* to, uint64_t blocks, uint64_t frameOffset) const {
        for (; blocks > 0; --blocks, to += kStreamBlock, frameOffset += kStreamBlock)
            _mm512_stream_si512(reinterpret_cast<__m512i*>(to), _mm512_loadu_si512(m_run + frameOffset % kPeriod));
    }

    void WriteStreaming(uint8_t* to, uint64_t bytes, uint64_t frameOffset) const {
        const uint64_t head = (kStreamAlign - reinterpret_cast<uintptr_t>(to) % kStreamAlign) % kStreamAlign;
        WriteCached(to, head, frameOffset);
        to += head, frameOffset += head, bytes -= head;
        if (__builtin_cpu_supports("avx512f")) {
            StreamBlocks512(to, bytes / kStreamBlock, frameOffset);
            const uint64_t done = bytes / kStreamBlock * kStreamBlock;
            to += done, frameOffset += done, bytes -= done;
        }
        for (; bytes >= kStreamBlock; to += kStreamBlock, frameOffset += kStreamBlock, bytes -= kStreamBlock) {
            const uint8_t* from = m_run + frameOffset % kPeriod;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
        }
        // The frame's bytes are visible before its completion is.
        _mm_sfence();
        WriteCached(to, bytes, frameOffset);
    }
#endif

    static constexpr size_t kPeriod = 256;
    static constexpr size_t kCopy = 64 * 1024;
    static constexpr uint64_t kStreamFrom = 1 << 20;
    static constexpr uintptr_t kStreamAlign = 64;
    static constexpr uint64_t kStreamBlock = 64;
    uint8_t m_run[kCopy + kPeriod];
};

// Contiguous pieces of a frame gathered into one stretch, written at once.
class FrameStretch {
public:
    explicit FrameStretch(const FramePattern& pattern) : m_pattern(pattern) {}

    void Add(uint8_t* to, uint64_t bytes, uint64_t frameOffset) {
        if (m_to != nullptr && to == m_to + m_bytes) {
            m_bytes += bytes;
            return;
        }
        Flush();
        m_to = to, m_bytes = bytes, m_frameOffset = frameOffset;
    }

    void Flush() {
        if (m_to != nullptr) m_pattern.Write(m_to, m_bytes, m_frameOffset);
        m_to = nullptr, m_bytes = 0;
    }

private:
    const FramePattern& m_pattern;
    uint8_t* m_to = nullptr;
    uint64_t m_bytes = 0;
    uint64_t m_frameOffset = 0;
};

// How a frame's chain ended.
struct FrameResult {
    bool ok = false;
    uint16_t sequence = 0;
    uint64_t linkedChain = 0;  // the chain the last descriptor continues with, 0 for none
};

}  // namespace

struct WD_SofwareStreamChannel::Pimpl {
    Pimpl(SimInterruptLine& interruptLine, const void* ownerBoard, size_t channelPosition,
          const WD_SimDmaChannel& channelPlacement, const Registers& registers)
        : line(interruptLine),
          board(ownerBoard),
          position(channelPosition),
          placement(channelPlacement),
          sequenceRegister(registers.sequence),
          droppedFrames(registers.droppedFrames),
          frameCounter(registers.frameCounter) {}

    SimInterruptLine& line;
    const void* board;
    size_t position;
    WD_SimDmaChannel placement;
    uint32_t* sequenceRegister;
    uint32_t* droppedFrames;
    uint32_t* frameCounter;
    uint8_t fillValue = 0;
    const std::shared_ptr<SimDispatcherFetch> fetch = std::make_shared<SimDispatcherFetch>();
    std::shared_ptr<SimMetaQueue> meta;  // set before the channel runs
    std::shared_ptr<SimFrameSource> source;  // set before the channel runs
    std::shared_ptr<SimFrameSink> sink;      // set before the channel runs
    std::unique_ptr<FramePattern> pattern{new FramePattern};

    std::mutex mutex;  // guards running and thread
    std::condition_variable wake;
    bool running = false;
    std::thread thread;
    // Touched by the channel thread only.
    uint64_t linkedChain = 0;
    uint16_t imageId = 0;
    uint64_t lastTicks = 0;
    std::vector<uint8_t> frameBytes;  // the frame that arrived, or the one read for the sink

    void DmaThreadRoutine();
    // Sleeps up to `period`, or until `due`; false when the channel was stopped meanwhile.
    bool Pause(std::chrono::microseconds period);
    bool PauseUntil(SimFramePacer::Clock::time_point due);
    // Waits until a chain is there for the next frame; false when the channel
    // was stopped meanwhile.
    bool AwaitChain();
    bool TakeChain(uint64_t& first);
    // Walks the frame's chain from `first`: fills it with the counting
    // pattern (`fill`), writes the bytes of `in`, or appends what the buffers
    // hold to `out`.
    FrameResult WriteFrame(uint64_t first, bool fill, const std::vector<uint8_t>* in = nullptr,
                           std::vector<uint8_t>* out = nullptr);
    FrameResult Fail(const char* what, uint64_t address);
    void Queued();
    // The frame's element in the meta queue, when the board has one.
    void PushMeta(uint16_t sequence);
};

bool WD_SofwareStreamChannel::Pimpl::Pause(std::chrono::microseconds period) {
    std::unique_lock<std::mutex> lock(mutex);
    if (period.count() > 0) wake.wait_for(lock, period, [this] { return !running; });
    return running;
}

bool WD_SofwareStreamChannel::Pimpl::PauseUntil(SimFramePacer::Clock::time_point due) {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_until(lock, due, [this] { return !running; });
    return running;
}

bool WD_SofwareStreamChannel::Pimpl::AwaitChain() {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [this] { return !running || linkedChain != 0 || fetch->Queued() > 0; });
    return running;
}

bool WD_SofwareStreamChannel::Pimpl::TakeChain(uint64_t& first) {
    if (linkedChain != 0) {
        first = linkedChain;
        linkedChain = 0;
        return true;
    }
    return fetch->TakeChain(first);
}

// The queue got a chain: a channel waiting for one goes on. The empty
// critical section orders the wake-up after the waiter's check.
void WD_SofwareStreamChannel::Pimpl::Queued() {
    { std::lock_guard<std::mutex> lock(mutex); }
    wake.notify_all();
}

FrameResult WD_SofwareStreamChannel::Pimpl::Fail(const char* what, uint64_t address) {
    VNLOG(Poco::Message::PRIO_ERROR, "DMA channel %zu (dispatcher 0x%X) stops on error: %s at 0x%llX", position,
          placement.dispatcherBase, what, static_cast<unsigned long long>(address));
    fetch->Fault();
    return FrameResult{};
}

FrameResult WD_SofwareStreamChannel::Pimpl::WriteFrame(uint64_t first, bool fill, const std::vector<uint8_t>* in,
                                                       std::vector<uint8_t>* out) {
    // Memory stays pinned while the frame is written.
    const SimPinnedMemory::Access memory(board);
    if (fill) pattern->Start(fillValue);
    FrameStretch stretch(*pattern);
    uint64_t address = first;
    uint64_t frameOffset = 0;
    for (size_t n = 0; n < kMaxDescriptorsPerFrame; ++n) {
        const uint8_t* slot = memory.Resolve(address, sizeof(Descriptor));
        if (slot == nullptr) return stretch.Flush(), Fail("descriptor outside pinned memory", address);
        Descriptor d;
        std::memcpy(&d, slot, sizeof d);
        if ((d.control & kControlGo) == 0) return stretch.Flush(), Fail("descriptor without go bit", address);
        const uint64_t target = static_cast<uint64_t>(d.writeAddressHigh) << 32 | d.writeAddressLow;
        if (d.length > 0 && out != nullptr) {
            // Host memory to the board: the buffer is where the descriptor reads.
            const uint64_t origin = static_cast<uint64_t>(d.readAddressHigh) << 32 | d.readAddressLow;
            const uint8_t* from = memory.Resolve(origin, d.length);
            if (from == nullptr) return Fail("read outside pinned memory", origin);
            out->insert(out->end(), from, from + d.length);
        } else if (d.length > 0) {
            uint8_t* to = memory.Resolve(target, d.length);
            if (to == nullptr) return stretch.Flush(), Fail("write outside pinned memory", target);
            if (fill) stretch.Add(to, d.length, frameOffset);
            if (in != nullptr && frameOffset < in->size())
                std::memcpy(to, in->data() + frameOffset, std::min<uint64_t>(d.length, in->size() - frameOffset));
        }
        frameOffset += d.length;
        const bool endsFrame = (d.control & kControlEndOfPacket) != 0 || d.mode == kModeLast || d.nextDescriptor == 0;
        if (endsFrame) {
            stretch.Flush();
            FrameResult result;
            result.ok = true;
            result.sequence = d.sequenceNumber;
            if (d.mode == kModeContinue) result.linkedChain = d.nextDescriptor;
            return result;
        }
        address = d.nextDescriptor;
    }
    stretch.Flush();
    return Fail("chain without end", first);
}

void WD_SofwareStreamChannel::Pimpl::PushMeta(uint16_t sequence) {
    if (!meta) return;
    // Two frames never end in the same tick.
    const uint64_t ticks = std::max(BoardTicks(), lastTicks + 1);
    lastTicks = ticks;
    meta->Push({sequence, static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32),
                static_cast<uint32_t>(imageId) << kImageIdShift});
}

void WD_SofwareStreamChannel::Pimpl::DmaThreadRoutine() {
    const ThreadSettings settings = ReadThreadSettings();
    const std::chrono::microseconds ownPeriod{settings.periodUs};
    Store(frameCounter, 0);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", "DmaThreadRoutine",
                                     Poco::Message::PRIO_INFORMATION, "threadID: %lX",
                                     static_cast<unsigned long>(syscall(SYS_gettid)));
    linkedChain = 0;
    SimFramePacer pacer(ownPeriod);
    bool cameraRuns = false;
    while (cameraRuns ? Pause(std::chrono::microseconds{0}) : AwaitChain()) {
        // The frames the channel makes come at the period of what is
        // plugged in when that has a rate of its own, else at the board's.
        const std::chrono::microseconds period = source ? source->OwnFramePeriod().value_or(ownPeriod) : ownPeriod;
        pacer.SetPeriod(period);
        // A channel that waits for its sink to accept looks again this often.
        const std::chrono::microseconds idle = std::max(period, std::chrono::microseconds{1000});
        // The camera's own frames come every period once the first chain is
        // queued, whether or not a chain waits for them; frames that arrive
        // from a source, and frames as fast as chains come (no period), wait
        // for one.
        const bool paced = period.count() > 0 && !sink;
        SimFrameSource::Feed feed = SimFrameSource::Feed::Own;
        if (source) feed = source->Take(frameBytes);
        // The source waited a little already; the next round checks again
        // that the channel still runs.
        if (feed == SimFrameSource::Feed::Waiting) continue;
        if (feed == SimFrameSource::Feed::Lost) {
            // The sender's frame never arrived whole: it takes no chain, is
            // counted as a dropped frame and spends its image id.
            ++imageId;
            fetch->FrameDropped();
            __atomic_fetch_add(droppedFrames, 1u, __ATOMIC_SEQ_CST);
            continue;
        }
        cameraRuns = paced && feed == SimFrameSource::Feed::Own;
        if (sink && !sink->Accepting()) {
            if (!Pause(idle)) break;
            continue;
        }
        ++imageId;
        if (feed == SimFrameSource::Feed::Frame && source->ImageIdOfFrame() >= 0)
            imageId = static_cast<uint16_t>(source->ImageIdOfFrame());
        const SimFramePacer::Clock::time_point made = SimFramePacer::Clock::now();
        // A lost frame never reaches the host: it takes no chain, and
        // nothing tells the host of it.
        if (fetch->FrameSurvives()) {
            uint64_t first = 0;
            if (!TakeChain(first)) {
                // No buffer waits: the board drops the frame and counts it;
                // its image id is spent, so the host sees the gap.
                fetch->FrameDropped();
                __atomic_fetch_add(droppedFrames, 1u, __ATOMIC_SEQ_CST);
                if (!PauseUntil(pacer.FrameMade(made))) break;
                continue;
            }
            const bool own = feed == SimFrameSource::Feed::Own && !sink;
            if (sink) frameBytes.clear();
            const FrameResult frame =
                WriteFrame(first, own && settings.fill != 0, feed == SimFrameSource::Feed::Frame ? &frameBytes : nullptr,
                           sink ? &frameBytes : nullptr);
            if (!frame.ok) break;
            if (sink) sink->Send(frameBytes);
            linkedChain = frame.linkedChain;
            if (settings.fill != 0) fillValue = static_cast<uint8_t>(fillValue + (settings.advance & 0xFF));
            // The sequence register is valid before the pending bit tells the
            // interrupt path to read it.
            Store(sequenceRegister, static_cast<uint32_t>(frame.sequence) << 16);
            PushMeta(frame.sequence);
            __atomic_fetch_add(frameCounter, 1u, __ATOMIC_SEQ_CST);
            line.Raise(placement.interruptNumber);
        }
        // Frames that arrive are paced by their sender.
        if (feed == SimFrameSource::Feed::Frame) continue;
        if (period.count() > 0 && !PauseUntil(pacer.FrameMade(made))) break;
    }
    // A channel stopped by an error is not running any more.
    std::lock_guard<std::mutex> lock(mutex);
    running = false;
}

WD_SofwareStreamChannel::WD_SofwareStreamChannel(SimInterruptLine& line, const void* board, size_t position,
                                                 const WD_SimDmaChannel& placement, const Registers& registers)
    : m_pimpl(new Pimpl(line, board, position, placement, registers)) {}

WD_SofwareStreamChannel::~WD_SofwareStreamChannel() { stop_dma(); }

static_assert(WD_SofwareStreamChannel::kControlRegister < WD_SofwareStreamChannel::kMetaEnableRegister &&
                  WD_SofwareStreamChannel::kFirstDescriptorLowRegister < WD_SofwareStreamChannel::kMetaEnableRegister &&
                  WD_SofwareStreamChannel::kFirstDescriptorHighRegister < WD_SofwareStreamChannel::kMetaEnableRegister,
              "the meta enable register is the last register a write acts on");

uint32_t WD_SofwareStreamChannel::WriteAddrBlock(uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer) {
    if (bar != kDispatcherBar || buffer == nullptr) return 0;
    const uint64_t base = m_pimpl->placement.dispatcherBase;
    // The registers below lie between the base and the meta enable register: other writes pass by.
    if (offset + bytes <= base || offset >= base + kMetaEnableRegister + 4) return 0;
    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    auto wordAt = [&](uint64_t reg, uint32_t& value) {
        const uint64_t at = base + reg;
        if (at < offset || at + 4 > offset + bytes) return false;
        std::memcpy(&value, data + (at - offset), sizeof value);
        return true;
    };
    uint32_t value = 0;
    if (wordAt(kFirstDescriptorLowRegister, value)) m_pimpl->fetch->FirstDescriptorLow(value);
    if (wordAt(kFirstDescriptorHighRegister, value)) {
        m_pimpl->fetch->FirstDescriptorHigh(value);
        m_pimpl->Queued();
    }
    if (m_pimpl->meta && wordAt(kMetaEnableRegister, value) && value == kMetaReset) m_pimpl->meta->Clear();
    if (!wordAt(kControlRegister, value)) return 0;
    // The board's reset bit clears itself, the simulated register keeps it:
    // only the reset write itself resets, not a later read-modify-write.
    if (value == kResetDispatcher) m_pimpl->fetch->Reset();
    if (value == kStartFetch) start_dma();
    if (value == kStopFetch) stop_dma();
    return 0;
}

void WD_SofwareStreamChannel::start_dma() {
    // A thread that ended by itself (stopped from its own handler, or by an
    // error) is joined before the next one starts, outside the lock that it
    // takes on its way out.
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m_pimpl->mutex);
        if (m_pimpl->running) return;
        // Started again from its own handler: the thread goes on.
        if (m_pimpl->thread.get_id() == std::this_thread::get_id()) {
            m_pimpl->running = true;
            return;
        }
        finished = std::move(m_pimpl->thread);
    }
    if (finished.joinable()) finished.join();
    std::lock_guard<std::mutex> lock(m_pimpl->mutex);
    if (m_pimpl->running) return;
    if (m_pimpl->source) m_pimpl->source->DropWaiting();
    m_pimpl->running = true;
    m_pimpl->thread = std::thread([this] { m_pimpl->DmaThreadRoutine(); });
}

void WD_SofwareStreamChannel::stop_dma() {
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m_pimpl->mutex);
        m_pimpl->running = false;
        // Stopping from the channel's own thread (its interrupt handler) only
        // asks it to end; it is joined by the next start, stop or destruction.
        if (m_pimpl->thread.get_id() == std::this_thread::get_id()) return;
        finished = std::move(m_pimpl->thread);
    }
    m_pimpl->wake.notify_all();
    if (finished.joinable()) finished.join();
}

bool WD_SofwareStreamChannel::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_pimpl->mutex);
    return m_pimpl->running;
}

const WD_SimDmaChannel& WD_SofwareStreamChannel::Placement() const { return m_pimpl->placement; }

const std::shared_ptr<SimDispatcherFetch>& WD_SofwareStreamChannel::Fetch() const { return m_pimpl->fetch; }

void WD_SofwareStreamChannel::UseMetaQueue(std::shared_ptr<SimMetaQueue> queue) { m_pimpl->meta = std::move(queue); }

void WD_SofwareStreamChannel::UseFrameSource(std::shared_ptr<SimFrameSource> source) {
    m_pimpl->source = std::move(source);
}

void WD_SofwareStreamChannel::UseFrameSink(std::shared_ptr<SimFrameSink> sink) { m_pimpl->sink = std::move(sink); }
