#include "WD_SofwareStreamChannel.h"

#include "SimDispatcherFetch.h"
#include "SimInterruptLine.h"

#include "VNLogger.h"
#include "VNSettings.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

VNLOGGER_BIND_FILE();

namespace {

// Pause instead of a frame when the buffer to fill is missing and no frame
// period is set, so that waiting for a buffer never spins.
constexpr std::chrono::microseconds kMissingBufferPause{1000};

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

}  // namespace

struct WD_SofwareStreamChannel::Pimpl {
    Pimpl(SimInterruptLine& interruptLine, const WD_DeviceOwner* deviceOwner, size_t channelPosition,
          const WD_SimDmaChannel& channelPlacement, uint32_t* sequenceWord, uint32_t* counterWord)
        : line(interruptLine),
          owner(deviceOwner),
          position(channelPosition),
          placement(channelPlacement),
          sequenceRegister(sequenceWord),
          frameCounter(counterWord) {}

    SimInterruptLine& line;
    const WD_DeviceOwner* owner;
    size_t position;
    WD_SimDmaChannel placement;
    uint32_t* sequenceRegister;
    uint32_t* frameCounter;
    uint8_t fillValue = 0;
    const std::shared_ptr<SimDispatcherFetch> fetch = std::make_shared<SimDispatcherFetch>();

    std::mutex mutex;  // guards running and thread
    std::condition_variable wake;
    bool running = false;
    std::thread thread;

    void DmaThreadRoutine();
    // Sleeps up to `period`; false when the channel was stopped meanwhile.
    bool Pause(std::chrono::microseconds period);
    bool FillFrame(uint16_t sequence, const ThreadSettings& settings);
};

bool WD_SofwareStreamChannel::Pimpl::Pause(std::chrono::microseconds period) {
    std::unique_lock<std::mutex> lock(mutex);
    if (period.count() > 0) wake.wait_for(lock, period, [this] { return !running; });
    return running;
}

// Writes the pattern into the buffer whose id is the sequence number; false
// when there is no such buffer.
bool WD_SofwareStreamChannel::Pimpl::FillFrame(uint16_t sequence, const ThreadSettings& settings) {
    WD_SimFrame frame{nullptr, 0};
    if (owner == nullptr || !owner->WD_SimStreamFrame(position, sequence, frame) || frame.data == nullptr) return false;
    uint8_t* bytes = static_cast<uint8_t*>(frame.data);
    for (uint64_t i = 0; i < frame.bytes; ++i) bytes[i] = static_cast<uint8_t>(fillValue + i);
    fillValue = static_cast<uint8_t>(fillValue + (settings.advance & 0xFF));
    return true;
}

void WD_SofwareStreamChannel::Pimpl::DmaThreadRoutine() {
    const ThreadSettings settings = ReadThreadSettings();
    const std::chrono::microseconds period{settings.periodUs};
    Store(frameCounter, 0);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", "DmaThreadRoutine",
                                     Poco::Message::PRIO_INFORMATION, "threadID: %lX",
                                     static_cast<unsigned long>(syscall(SYS_gettid)));

    // Sequence numbers are buffer ids: the frame layer numbers its buffers
    // from 0, so the channel does too and wraps after the last buffer.
    uint32_t sequence = 0;
    for (;;) {
        if (settings.fill != 0 && !FillFrame(static_cast<uint16_t>(sequence), settings)) {
            // No buffer for this sequence number yet: signal nothing, wait.
            if (!Pause(period.count() > 0 ? period : kMissingBufferPause)) break;
            continue;
        }
        // A lost frame never reaches the host: nothing tells the host of it.
        if (fetch->FrameProduced()) {
            // The sequence register is valid before the pending bit tells the
            // interrupt path to read it.
            Store(sequenceRegister, sequence << 16);
            __atomic_fetch_add(frameCounter, 1u, __ATOMIC_SEQ_CST);
            line.Raise(placement.interruptNumber);
        }

        const size_t frames = owner != nullptr ? owner->WD_SimStreamFrameCount(position) : 0;
        sequence = (sequence + 1 >= frames) ? 0 : sequence + 1;
        if (!Pause(period)) break;
    }
}

WD_SofwareStreamChannel::WD_SofwareStreamChannel(SimInterruptLine& line, const WD_DeviceOwner* owner, size_t position,
                                                 const WD_SimDmaChannel& placement, uint32_t* sequenceRegister,
                                                 uint32_t* frameCounter)
    : m_pimpl(new Pimpl(line, owner, position, placement, sequenceRegister, frameCounter)) {}

WD_SofwareStreamChannel::~WD_SofwareStreamChannel() { stop_dma(); }

uint32_t WD_SofwareStreamChannel::WriteAddrBlock(uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer) {
    if (bar != kDispatcherBar || buffer == nullptr) return 0;
    const uint64_t base = m_pimpl->placement.dispatcherBase;
    // The high word of a first-descriptor address queues the descriptor.
    const uint64_t queueWord = base + kFirstDescriptorHighRegister;
    if (offset <= queueWord && queueWord + 4 <= offset + bytes) m_pimpl->fetch->DescriptorQueued();
    if (offset != base + kControlRegister || bytes < 4) return 0;
    uint32_t value = 0;
    std::memcpy(&value, buffer, sizeof(value));
    // The board's reset bit clears itself, the simulated register keeps it:
    // only the reset write itself resets, not a later read-modify-write.
    if (value == kResetDispatcher) m_pimpl->fetch->Reset();
    if (value == kStartFetch) start_dma();
    if (value == kStopFetch) stop_dma();
    return 0;
}

void WD_SofwareStreamChannel::start_dma() {
    std::lock_guard<std::mutex> lock(m_pimpl->mutex);
    if (m_pimpl->running) return;
    // A thread that ended by itself is joined before the next one starts.
    if (m_pimpl->thread.joinable()) m_pimpl->thread.join();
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
