/*
 * Carries a frame stream from its allocation to its release, for board channels and for simulated
 * streams whose frames come from a clock. VNHW_DMAStreamAlloc prepares the section checker and the
 * queue manager or the clock, VNHW_DMAStreamStart starts the handler thread, and VNHW_DMAStart
 * sets the channel running; VNHW_DMAStop, VNHW_DMAStreamStop and VNHW_DMAFreeBuffer undo this in
 * turn. The calls share the device record's slot per DMA channel, where other code finds the
 * running stream, and the stream's atomic state and option bits, which tell whether a completed
 * frame still counts.
 */
#include "VNHWDmaStream.h"

#include <errno.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "DEVICE_INFO_DATA.h"
#include "DMAController.h"
#include "StreamFrameSectionChecker.h"
#include "StreamThreadHandler.h"
#include "SimulatedStreamClock.h"
#include "SystemController.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWDmaFacility.h"
#include "VNHWFrame.h"
#include "VNHWHandleCheck.h"
#include "VNHWLevelLog.h"
#include "VNHWSettingRead.h"
#include "VNHW_DMA_STATE.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "WD_Library.h"
#include "sgdma_dispatcher.h"
#include "statistics_util.h"
#include "vnhw_regs.h"

VNLOGGER_BIND_FILE();

// The DMA stop logs through a logger of its own under the hardware layer's,
// "LogLevel.VNHWLib$VNHW_DMAStop" (inheriting by default).
static VNPocoLogger* const g_dmaStopLogger = InitLogger("VNHWLib", "VNHW_DMAStop", VNLOG_LEVEL_INHERIT);

// The level is tested before the arguments are evaluated, so a disabled record costs only the
// test; an argument with a side effect would therefore run only at some log levels. `prio` is also
// a template argument and must be a compile-time constant.
#define VNLOG_DMA_STOP(prio, fmt, ...)                                                                  \
    do {                                                                                                \
        if (VNLogEnabled(g_dmaStopLogger, (prio)))                                                      \
            VNLOG_TO_PTR<(prio)>(g_dmaStopLogger, __FUNCTION__, "[%d]: " fmt, __LINE__, ##__VA_ARGS__); \
    } while (0)

namespace {

// Bounds the stream slots and their locks, and is also the modulus that maps an interrupt number
// to its empty-interrupt baseline.
constexpr uint32_t kMaxChannels = 16;
// Together with the pause below this bounds the wait for a dispatcher reset: 100 polls with 1 ms
// between them, so at least about 100 ms pass before HW_TIMEOUT.
constexpr uint32_t kResetPolls = 100;
constexpr long kResetPollPauseNs = 1000 * 1000;
constexpr uint32_t kProductWithoutResetWait = 0x240;
// Meta-queue enable register of a dispatcher (DMA capability "Meta").
constexpr uint64_t kMetaEnableOffset = 0x40;
// The three values written to the meta enable register: reset in VNHW_DMAReset, on right before
// the fetch starts in VNHW_DMAStart, off right before the fetch stops in VNHW_DMAStop.
constexpr uint32_t kMetaOff = 0;
constexpr uint32_t kMetaOn = 1;
constexpr uint32_t kMetaReset = 2;

// The steady clock never steps back when the system time is set, which the frame rate computed
// from two of these readings relies on.
uint64_t StreamClockMilliseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The steady clock in the 8 ns ticks of a board's time stamps.
uint64_t SteadyClockTicks() {
    // The integer division drops the remainder: 1000000007 ns become 125000000 ticks.
    return static_cast<uint64_t>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count()) /
           8;
}

// A signal that interrupts nanosleep leaves the unslept time in `remaining`, and the loop sleeps
// just that rest. Any other error ends the pause at once, which includes a value of a full second
// or more, because the argument goes into the nanosecond field alone.
void PauseStream(long nanoseconds) {
    timespec remaining{0, nanoseconds};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// Dereferences the board entry and its driver table unchecked, so the calls below use it only
// after VNHW_CheckDriverAccess has accepted the handle.
WD_Library& StreamDriver(VNHW_HANDLE_STRUCT& record) { return *record.boardEntry->driverTable; }

bool HasMeta(const VNHW_HANDLE_STRUCT& record) {
    return (record.dmaCapabilities & VNHW_DMA_STATE::DMA_CAPABILITY_META) != 0;
}

VNHWSTATUS WriteMetaEnable(VNHW_HANDLE_STRUCT& record, uint32_t base, uint32_t value) {
    return VNHW_RegisterWrite32(StreamDriver(record), record.driverDevice, SGDMA_DISPATCHER_BAR,
                                base + kMetaEnableOffset, value);
}

// A record without a system controller counts as not CLHS.
bool IsClhs(const VNHW_HANDLE_STRUCT& record) {
    return record.systemController && record.systemController->Protocol() == VORN::CLHS;
}

// The lock serialises this with other holders of the channel's stream lock. The store is atomic as
// well because readers such as SimulatedStreamOfChannel and VNHW_DMAStop load the slot without
// taking that lock.
void PutIntoSlot(VNHW_HANDLE_STRUCT& record, uint32_t channel, VNHWDMA_STREAM* stream) {
    std::lock_guard<VN_FlexMutex::FastMux> guard(record.streamLocks[channel]);
    VNHW_AtomicStore(record.dmaStreams[channel], stream);
}

// Arms the first-interrupt records of a DMA start and reads their levels.
void ArmFirstInterruptLogging(VNHW_HANDLE_STRUCT& record, uint32_t interruptNumber) {
    // The interrupt path of a running channel reads these levels: atomic
    // stores, and the flags armed after them.
    VNHW_AtomicStore(record.firstInterruptLogLevel,
                     VNHW_ReadSetting(VNSettings::FT_CONF, "LogLevel.Messages.FirstInterrupt", 7,
                                      "Log level of the record printed for FIRST interrupt overall and FIRST "
                                      "interrupts of each DMA channel after 'DMAStart'"));
    VNHW_AtomicStore(record.zeroStatusLogLevel,
                     VNHW_ReadSetting(VNSettings::FT_CONF, "LogLevel.Messages.ZeroMaskInterrupt", 8,
                                      "Log level of the record printed for interrupts with mask 0"));
    VNHW_AtomicStore(record.zeroStatusPeriodMs,
                     VNHW_ReadSetting(VNSettings::FT_CONF, "logInterruptZeroMask_Period", 2000,
                                      "If not 0, interrupts with zero mask will be logged no more often than once "
                                      "in the given ms period"));
    record.firstInterrupt.store(1);
    VNLOG_AT_LEVEL(record.firstInterruptLogLevel, "First Interrupt should be logged after this point");
    // Both the per-number flag array and the shift below need a number within range; a controller
    // with a larger number gets only the overall first-interrupt record.
    if (interruptNumber >= VNHW_HANDLE_STRUCT::kInterruptNumbers) return;
    // Remembers the running total of empty interrupts, which is never cleared here; VNHW_DMAStop
    // subtracts this baseline to report only those of the session. The index must be computed the
    // same way there.
    record.emptyPendingAtDmaStart[interruptNumber % kMaxChannels] = record.emptyPendingInterrupts.load();
    record.firstInterruptOfNumber[interruptNumber].store(1);
    // Marks the number as served, for example bit 3 (0x8) for interrupt 3. An atomic OR is needed
    // because channels started or stopped at the same time change other bits of the same word;
    // VNHW_DMAStop clears the bit.
    __atomic_fetch_or(&record.servedInterruptMask, 1u << interruptNumber, __ATOMIC_SEQ_CST);
    VNLOG_AT_LEVEL(record.firstInterruptLogLevel, "First Interrupt Specific %d should be logged after this point",
                   static_cast<int>(interruptNumber));
}

void LogLatestBuffers(VNHW_HANDLE_STRUCT& record, VNHWDMA_STREAM& stream) {
    if (record.timestampLatestInterrupt)
        for (const auto& entry : stream.buffers)
            VNLOG_DMA_STOP(Poco::Message::PRIO_INFORMATION, "LatestCallbackLatency: %ld",
                           static_cast<long>(entry.second->GetLatestCallbackLatency()));
}

// The DMA session's statistics of a channel: where its ring of interrupt
// times stands (then the ring starts again), and the buffers' last
// timestamps from the earliest to the latest, which must grow.
void LogDmaStatistics(VNHW_HANDLE_STRUCT& record, uint32_t channel, VNHWDMA_STREAM& stream, const char* context) {
    // The index and its time stamp are logged before both counters go back to zero, so the next
    // session's figures start afresh.
    const uint8_t index = record.interruptTimeRingIndexes[channel];
    VNLOG_DMA_STOP(Poco::Message::PRIO_INFORMATION, "NextIntTimeStampIndex of channel #%d: %u, counter: %u, %s",
                   static_cast<int>(channel), static_cast<unsigned>(index),
                   record.dma.interruptTimeCount[channel].load(), context);
    VNLOG_DMA_STOP(Poco::Message::PRIO_INFORMATION, "Interrupt timestamp #%02d: %lu", static_cast<int>(index),
                   static_cast<unsigned long>(record.interruptTimeRings[channel][index]));
    record.interruptTimeRingIndexes[channel] = 0;
    record.dma.interruptTimeCount[channel].store(0);

    VNLOG_DMA_STOP(Poco::Message::PRIO_INFORMATION, "Last timestamps in ticks (%f ticks in second)",
                   stream.unitsPerSecond.load());
    const size_t count = stream.buffers.size();
    if (count == 0) return;
    std::vector<const VNFrameMemoryDescriptor*> frames;
    frames.reserve(count);
    size_t latest = 0;
    for (const auto& entry : stream.buffers) {
        // Finds the buffer with the greatest time stamp. The comparison is strict, so of equal
        // stamps the first one wins, and when every stamp is 0 the index stays 0.
        if (entry.second->GetTimestamp() > (frames.empty() ? 0 : frames[latest]->GetTimestamp()))
            latest = frames.size();
        frames.push_back(entry.second.get());
    }
    VNLOG_DMA_STOP(Poco::Message::PRIO_INFORMATION, "latestDescriptorIdx = %zu", latest);
    // The buffer after the latest one is taken as the earliest, which holds when the buffers were
    // filled in the container's order. With 4 buffers and the latest at index 1, the log runs 2,
    // 3, 0, 1.
    const size_t earliest = (latest + 1) % count;
    VNLOG_DMA_STOP(Poco::Message::PRIO_INFORMATION, "earliestDescriptorIdx = %zu", earliest);
    for (size_t i = 0; i < count; ++i) {
        const VNFrameMemoryDescriptor& frame = *frames[(earliest + i) % count];
        const uint64_t timestamp = frame.GetTimestamp();
        VNLOG_DMA_STOP(Poco::Message::PRIO_INFORMATION, "last_read_timestamp = %lu growing %s, last_instantFPS = %f",
                       static_cast<unsigned long>(timestamp), timestamp != 0 ? "ok" : "NOT GROWING!!!",
                       frame.GetInstantFPS());
    }
}

// The stream of a channel's slot when it is simulated; null otherwise.
VNHWDMA_STREAM* SimulatedStreamOfChannel(VNHW_HANDLE_STRUCT& record, uint32_t channel) {
    // The bound is checked before the slot array is indexed, so callers may pass a channel number
    // they have not validated yet.
    if (channel >= kMaxChannels) return nullptr;
    VNHWDMA_STREAM* stream = VNHW_AtomicLoad(record.dmaStreams[channel]);
    return stream != nullptr && stream->simulated ? stream : nullptr;
}

// A simulated stream's frame, completed by its clock: posted to the stream's
// handler thread as the interrupt path posts a DMA channel's frame.
// With a statistics recorder on the stream, the frame's identifier and its
// completion time (8 ns ticks of the steady clock, the unit of a board's time
// stamps) go to the recorder first, on the same thread.
void CompleteSimulatedFrame(VNHW_HANDLE_STRUCT& record, VNHWDMA_STREAM& stream, uint64_t bufferId) {
    // A tick that arrives while the stream is being stopped is dropped here. The stops set the
    // discard bit before they stop the clock, so a completion that begins after that posts
    // nothing.
    if (!stream.IsRunning() || stream.DiscardsInterrupts()) return;
    // Passing 0 says that there is no hardware time stamp, so the rate is measured with the steady
    // millisecond clock.
    stream.FrameCompleted(0);
    const uint32_t channel = stream.dmaChannel;
    // Only the low 16 bits of the id fit the message's sequence field. Buffer 5 on channel 2 gives
    // 0x00050002, and id 65541 would give the same value.
    const uint32_t sequence = static_cast<uint32_t>(bufferId & 0xFFFF);
    const uint32_t message = (sequence << 16) | channel;
    // In single-thread mode no channel handler is started by VNHW_DMAStreamStart, so the frame has
    // to go to the shared handler or nobody would read it.
    const size_t handler = record.singleStreamHandler ? VNHW_DMA_STATE::kSingleHandler : channel;
    if (stream.RecordsReceivedFrames())
        record.dma.handlers[handler]->threadSendStatistics(channel, channel, sequence, SteadyClockTicks());
    record.dma.handlers[handler]->threadSendMsg(message, 0, nullptr);
}

// Starts a simulated stream's clock: queued buffers, or with linked chains
// the ring of every buffer from the one whose id is `startSegment`.
VNHWSTATUS StartSimulatedStream(VNHW_HANDLE_STRUCT& record, VNHWDMA_STREAM& stream, uint32_t channel,
                                uint32_t startSegment) {
    const uint32_t options = stream.descriptorOptions.load();
    std::vector<uint64_t> ring;
    if ((options & VNHWDMA_STREAM::OPTION_LINKED_CHAINS) != 0) {
        // The start buffer is looked up before any state changes, so a refused start leaves the
        // stream as it was.
        const auto start = stream.buffers.find(startSegment);
        if (start == stream.buffers.end()) {
            VNLOG(Poco::Message::PRIO_ERROR, "Returning HW_WRONG_PARAMETER, no buffer with id %u", startSegment);
            return HW_WRONG_PARAMETER;
        }
        // Rotates the container's order so that the start comes first: with ids 0, 1, 2, 3 and
        // start 2 the ring is 2, 3, 0, 1. Without linked chains the ring stays empty and the clock
        // works from queued buffers.
        for (auto it = start; it != stream.buffers.end(); ++it) ring.push_back(it->first);
        for (auto it = stream.buffers.begin(); it != start; ++it) ring.push_back(it->first);
    }
    // A zero reference makes the next completion pick its time source again and only set the
    // reference, so the idle time between two sessions never enters a rate.
    stream.rateTimestamp.store(0);
    stream.instantFrameRate.store(0.0);
    // The state, the cleared discard bit and the slot must be in place before the clock starts;
    // otherwise CompleteSimulatedFrame would drop the first frames.
    stream.state.store(VNHWDMA_STREAM::STATE_RUNNING);
    stream.descriptorOptions.fetch_and(~VNHWDMA_STREAM::OPTION_DISCARD_INTERRUPTS);
    PutIntoSlot(record, channel, &stream);
    // The period is in microseconds: the default of 40000 gives one frame every 40 ms, or 25 per
    // second.
    const uint32_t period = VNHW_ReadSetting(VNSettings::FT_CONF, "VNHWLib.Demo_Device.StreamThreadFramePeriod", 40000);
    stream.simulatedClock->Start(std::chrono::microseconds(period), std::move(ring),
                                 (options & VNHWDMA_STREAM::OPTION_NO_WRAP) == 0);
    return HW_OK;
}

}  // namespace

// ---- the stream record --------------------------------------------------------

VNHWDMA_STREAM::VNHWDMA_STREAM() {
    // The rate settings are read once per stream object and are not touched by Reset, so a changed
    // setting takes effect only for streams constructed later.
    rateOnCompletion = VNHW_ReadSetting(VNSettings::FT_DEBUG, "VNHWLib.InstantFPSOnFrameCompletion", 0) != 0;
    rateHysteresis = VNHW_ReadSetting(VNSettings::FT_DEBUG, "VNHWLib.InstantFPSUsePrivate", 0) != 0;
    hysteresisFactor = 1.1;
    Reset();
}

VNHWDMA_STREAM::~VNHWDMA_STREAM() { Reset(); }

// Null until VNHW_DMAStreamAlloc has created the checker, and for a simulated stream afterwards
// too, since that one gets a checker without a queue manager. Callers must test the result.
StreamFrameQueueManager* VNHWDMA_STREAM::QueueManager() const {
    return sectionChecker ? sectionChecker->queueManager.get() : nullptr;
}

// Returns the record to its unassigned state for the constructor, the destructor and
// VNHW_DMAFreeBuffer. The clock goes first because its callback holds a pointer to this stream and
// reads fields cleared below. The section checker, the alignment and the settings read by the
// constructor are kept; VNHW_DMAStreamAlloc replaces the checker.
void VNHWDMA_STREAM::Reset() {
    simulatedClock.reset();
    simulated = false;
    state.store(STATE_STOPPED);
    dmaChannel = kNone;
    streamLayerWord = kNone;
    latestSequenceNumber.store(kNone);
    channelList.clear();
    streamLayerValues[0] = streamLayerValues[1] = streamLayerValues[2] = 0;
    streamLayerByte = 0;
    streamLayerValue64 = 0;
    rateTimestamp.store(0);
    instantFrameRate.store(0.0);
    previousRawRate = 0.0;
    descriptorOptions.store(0);
    buffers.clear();
    ReplaceStatisticsWriter(nullptr);
}

// Passing null only removes the recorder. The flag is what posting code tests without the lock; it
// may be seen a moment late, which is harmless because RecordReceivedFrame looks at the pointer
// again under the lock.
void VNHWDMA_STREAM::ReplaceStatisticsWriter(std::unique_ptr<StatRecievedStreamFrameCsv> writer) {
    std::unique_ptr<StatRecievedStreamFrameCsv> old;
    std::lock_guard<std::mutex> guard(statisticsLock);
    recordsReceivedFrames.store(writer != nullptr, std::memory_order_release);
    old = std::move(statisticsWriter);
    statisticsWriter = std::move(writer);
    // The old recorder merges its files here, before a new one of the same
    // folder writes its own.
    old.reset();
}

// Runs under the same lock as the replacement, so a recorder cannot be destroyed in the middle of
// an add. A record that was posted before its recorder was removed is dropped here.
void VNHWDMA_STREAM::RecordReceivedFrame(uint32_t channel, uint32_t frameId, uint64_t timestamp) {
    std::lock_guard<std::mutex> guard(statisticsLock);
    if (statisticsWriter)
        statisticsWriter->add(static_cast<int>(channel), frameId, static_cast<unsigned long>(timestamp));
}

// Turns the distance between two completions into the instant rate. The first call after a start
// only chooses the time source and stores the reference, so no rate appears before the second
// frame. The source then stays fixed, because hardware ticks and milliseconds cannot be subtracted
// from each other. With 1000 units per second, completions at 5000 and 5040 give 1000 / 40 = 25.
void VNHWDMA_STREAM::FrameCompleted(uint64_t timestamp) {
    const uint64_t previous = rateTimestamp.load();
    if (previous == 0) {
        if (timestamp != 0) {
            timestampSource.store(TIMESTAMP_HW_TICKS);
            unitsPerSecond.store(kHwTicksPerSecond);
            rateTimestamp.store(timestamp);
        } else {
            timestampSource.store(TIMESTAMP_STEADY_MS);
            unitsPerSecond.store(kSteadyUnitsPerSecond);
            rateTimestamp.store(StreamClockMilliseconds());
        }
        return;
    }
    uint64_t now = 0;
    switch (timestampSource.load()) {
    // If a later frame brings no time stamp here, `now` is 0: the raw rate is 0 and the stored
    // reference becomes 0, so the following completion chooses the source anew.
    case TIMESTAMP_HW_TICKS: now = timestamp; break;
    case TIMESTAMP_STEADY_MS: now = StreamClockMilliseconds(); break;
    default: VNLOG(Poco::Message::PRIO_ERROR, "TimestampSource was not properly initialized"); return;
    }
    // Two completions at the same time give no finite rate: report 0.
    const double raw = now > previous ? unitsPerSecond.load() / static_cast<double>(now - previous) : 0.0;
    if (!rateHysteresis) {
        instantFrameRate.store(raw);
    } else {
        // Small changes are held back: the new rate is shown only when it differs from the
        // previous raw one by the factor, else the previous raw one is shown. With factor 1.1 and
        // a previous 100, a raw 105 shows 100 and a raw 112 shows 112. The comparison uses the
        // last raw rate, not the last one shown, so a slow drift follows one frame behind instead
        // of sticking. The initial 0 lets the first rate through.
        const double p = previousRawRate;
        const double f = hysteresisFactor;
        instantFrameRate.store((raw >= p * f || p >= f * raw) ? raw : p);
        previousRawRate = raw;
    }
    rateTimestamp.store(now);
}

// ---- stream calls -----------------------------------------------------------------

VNHWSTATUS VNHW_DMAStreamAlloc(VNHWHANDLE handle, VNHWDMA_STREAM* stream) {
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(handle, &found);
    if (status == HW_NOT_FOUND) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    if (status != HW_OK) return status;
    if (stream == nullptr) return HW_INCOMPATIBLE_BUFFER;
    VNHW_HANDLE_STRUCT& record = *found;
    if (stream->dmaChannel >= kMaxChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_CHANNEL (0x%X)", HW_WRONG_CHANNEL);
        return HW_WRONG_CHANNEL;
    }
    // A slot that already holds a stream is left alone here; VNHW_DMAStart stores its stream in
    // the slot unconditionally.
    if (VNHW_AtomicLoad(record.dmaStreams[stream->dmaChannel]) == nullptr)
        PutIntoSlot(record, stream->dmaChannel, stream);

    // Replacing the checker also drops the queue manager it held, so a repeated allocation starts
    // with a new pair. On a CLHS board the checker is built with the stream's channels.
    stream->sectionChecker.reset(IsClhs(record) ? new StreamFrameSectionChecker(stream->channelList)
                                                : new StreamFrameSectionChecker());
    stream->latestSequenceNumber.store(VNHWDMA_STREAM::kNone);
    // A simulated stream does no DMA: its channels need no dispatcher, its
    // clock completes its frames.
    if (stream->simulated) {
        // The callback captures bare pointers, so both the record and the stream must outlive the
        // clock.
        VNHW_HANDLE_STRUCT* owner = &record;
        stream->simulatedClock.reset(new SimulatedStreamClock(
            [owner, stream](uint64_t bufferId) { CompleteSimulatedFrame(*owner, *stream, bufferId); }));
        return HW_OK;
    }
    if (record.dmaControllers.size() < stream->channelList.size()) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot create StreamFrameQueueManager");
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_UNKNOWN_ERROR (0x%X)", HW_UNKNOWN_ERROR);
        return HW_UNKNOWN_ERROR;
    }
    // Every channel of the list needs its controller: the queue writes to its
    // dispatcher.
    for (uint32_t channel : stream->channelList) {
        if (channel >= record.dmaControllers.size() || !record.dmaControllers[channel]) {
            VNLOG(Poco::Message::PRIO_ERROR, "Channel %u of the stream has no DMA controller", channel);
            return HW_WRONG_CHANNEL;
        }
    }
    stream->sectionChecker->queueManager.reset(new StreamFrameQueueManager(
        stream->channelList, record.dmaControllers, record.boardEntry->driverTable, record.driverDevice));
    const bool unaligned =
        record.systemController && record.systemController->HasCapability(SYSTEM_CAPABILITY_DmaUnalignedAccess);
    // Without a system controller the stricter value 16 applies, as it does for a controller that
    // lacks the unaligned-access capability.
    stream->requiredAlignment = unaligned ? 1 : 16;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success HW_OK (0x%X)", HW_OK);
    return HW_OK;
}

// Readies the delivery side, while the channel itself starts in VNHW_DMAStart. The laziness value
// decides which call insists on the DMA facility: up to 2 this one refuses when it is disabled, at
// 3 this one passes and VNHW_DMAStart refuses, and from 4 on both go ahead.
VNHWSTATUS VNHW_DMAStreamStart(VNHWHANDLE handle, VNHWDMA_STREAM* stream) {
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(handle, &found);
    if (status != HW_OK) return status;
    if (stream == nullptr) return HW_INCOMPATIBLE_BUFFER;
    VNHW_HANDLE_STRUCT& record = *found;
    const bool facility = VNHW_DmaFacilityEnabled(record);
    if (record.interruptEnableLaziness == 2 && facility) VNHW_LazyInterruptEnable(record);
    if (record.interruptEnableLaziness <= 2 && !facility) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_FACILITY_DISABLED (0x%X)", HW_FACILITY_DISABLED);
        return HW_FACILITY_DISABLED;
    }
    stream->flushBeforeCallback = VNHW_ReadSetting(VNSettings::FT_CONF, "CallBackFlushQueueBefore", 0) != 0;
    stream->flushAfterCallback = VNHW_ReadSetting(VNSettings::FT_CONF, "CallBackFlushQueueAfter", 0) != 0;
    if (stream->sectionChecker) {
        // The checker is cleared before its queue manager starts, so nothing collected in an
        // earlier run is matched with new frames.
        stream->sectionChecker->Clear();
        if (stream->sectionChecker->queueManager) stream->sectionChecker->queueManager->Start();
    }
    // The shared handler thread is started elsewhere, so in this mode neither a thread nor a
    // statistics recorder is created here.
    if (record.singleStreamHandler) return HW_OK;
    if (stream->dmaChannel >= kMaxChannels) return HW_WRONG_CHANNEL;

    const uint32_t mode = VNHW_ReadSetting(VNSettings::FT_DEBUG, "statRecievedStreamFrame.Mode", 0);
    if (mode != 0) {
        // The new recorder below is constructed as an argument, before the call that would swap
        // out the old one. Removing the old one first lets it finish its files before the new one
        // is built. A mode other than 0 and 1 thus just removes the recorder, and mode 0 leaves it
        // as it is.
        stream->ReplaceStatisticsWriter(nullptr);
        if (mode == 1) {
            VORN::kcstring path;
            VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "statRecievedStreamFrame.Path", path,
                                  "", true, nullptr);
            VNLOG(Poco::Message::PRIO_INFORMATION, "statRecievedStreamFrame.Path = '%s'", path.c_str());
            std::vector<unsigned int> channels(stream->channelList.begin(), stream->channelList.end());
            stream->ReplaceStatisticsWriter(std::make_unique<StatRecievedStreamFrameCsv>(channels, path.c_str()));
        }
    }
    // The recorder is installed before the thread starts, so the thread finds it from its first
    // message on. A thread that already runs is kept, which makes a repeated start harmless to it.
    record.dma.handlers[stream->dmaChannel]->threadCreate(static_cast<int>(stream->dmaChannel),
                                                          VNHW_DescriptorStreamHandler);
    return HW_OK;
}

// Stops the channel's dispatcher, resets it and waits until it no longer reports the reset. The
// simulated case is tested before the controller lookup because such a channel may have no
// controller at all.
VNHWSTATUS VNHW_DMAReset(VNHWHANDLE handle, uint32_t channel) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Entry, vnhw_handle=%x, channel=%u...", handle.value(), channel);
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(handle, &found);
    if (status == HW_NOT_FOUND)
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", HW_NOT_FOUND);
    if (status != HW_OK) return status;
    VNHW_HANDLE_STRUCT& record = *found;
    if (!VNHW_DmaFacilityEnabled(record)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_FACILITY_DISABLED (0x%X)", HW_FACILITY_DISABLED);
        return HW_FACILITY_DISABLED;
    }
    // A simulated stream's channel has no dispatcher to reset.
    if (SimulatedStreamOfChannel(record, channel) != nullptr) return HW_OK;
    if (channel >= record.dmaControllers.size() || !record.dmaControllers[channel]) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_CHANNEL (0x%X)", HW_WRONG_CHANNEL);
        return HW_WRONG_CHANNEL;
    }
    WD_Library& driver = StreamDriver(record);
    const uint32_t base = record.dmaControllers[channel]->dispatcherBase;
    if (HasMeta(record)) WriteMetaEnable(record, base, kMetaReset);
    VNLOG(Poco::Message::PRIO_DEBUG, "Stop_dispatcher, vnhw_handle=%x, channel=%u...", handle.value(), channel);
    stop_dispatcher(driver, record.driverDevice, base);
    VNLOG(Poco::Message::PRIO_DEBUG, "Reset_dispatcher, vnhw_handle=%x, channel=%u...", handle.value(), channel);
    reset_dispatcher(driver, record.driverDevice, base);
    VNLOG(Poco::Message::PRIO_DEBUG, "Read_resetting, vnhw_handle=%x, channel=%u...", handle.value(), channel);
    // For this product the call returns right after the reset was requested, without reading the
    // resetting state.
    if (record.productId == kProductWithoutResetWait) return HW_OK;
    for (uint32_t poll = 0; poll < kResetPolls; ++poll) {
        // Reads before pausing, so a reset that is already complete costs no delay.
        if (!read_resetting(driver, record.driverDevice, base)) return HW_OK;
        PauseStream(kResetPollPauseNs);
    }
    VNLOG(Poco::Message::PRIO_ERROR, "Return HW_TIMEOUT, vnhw_handle=%x, channel=%u...", handle.value(), channel);
    VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_TIMEOUT (0x%X)", HW_TIMEOUT);
    return HW_TIMEOUT;
}

// `count` is written only when the call returns HW_OK. A simulated stream reports 0, as there is
// no dispatcher counter to read.
VNHWSTATUS VNHW_DMADroppedFrames(VNHWHANDLE handle, uint32_t channel, uint32_t* count) {
    if (count == nullptr) return HW_WRONG_PARAMETER;
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(handle, &found);
    if (status != HW_OK) return status;
    VNHW_HANDLE_STRUCT& record = *found;
    if (SimulatedStreamOfChannel(record, channel) != nullptr) {
        *count = 0;
        return HW_OK;
    }
    if (channel >= record.dmaControllers.size() || !record.dmaControllers[channel]) return HW_WRONG_CHANNEL;
    const uint32_t base = record.dmaControllers[channel]->dispatcherBase;
    *count = read_dropped_frames(StreamDriver(record), record.driverDevice, base);
    return HW_OK;
}

// Starts one channel of the stream. `startSegment` and `section` choose the descriptor chain for
// linked chains, while for queued buffers the start segment is only checked against the buffer
// count. The software side is made ready first and the fetch is started last, so an interrupt
// finds a running stream.
VNHWSTATUS VNHW_DMAStart(VNHWHANDLE handle, VNHWDMA_STREAM* stream, uint32_t dmaChannel, uint32_t startSegment,
                         uint32_t section) {
    VNLOG_SCOPE_MSG(scope, "vnhw_handle: 0x%X, dmaChannel: %i", handle.value(), static_cast<int>(dmaChannel));
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(handle, &found);
    if (status != HW_OK) return status;
    if (stream == nullptr) return HW_INCOMPATIBLE_BUFFER;
    VNHW_HANDLE_STRUCT& record = *found;
    const bool facility = VNHW_DmaFacilityEnabled(record);
    if (!facility && record.interruptEnableLaziness < 4) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning error HW_FACILITY_DISABLED (0x%X)", HW_FACILITY_DISABLED);
        return HW_FACILITY_DISABLED;
    }
    if (facility && record.interruptEnableLaziness == 3) VNHW_LazyInterruptEnable(record);
    if (stream->simulated) {
        if (dmaChannel >= kMaxChannels || !stream->simulatedClock) return HW_WRONG_CHANNEL;
        return StartSimulatedStream(record, *stream, dmaChannel, startSegment);
    }
    if (dmaChannel >= record.dmaControllers.size() || dmaChannel >= kMaxChannels || !record.dmaControllers[dmaChannel])
        return HW_WRONG_CHANNEL;
    if (startSegment >= stream->buffers.size()) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "Returning HW_WRONG_PARAMETER, 'startSegment'(%u) >= frameDataPointers.size()(%zu)", startSegment,
              stream->buffers.size());
        return HW_WRONG_PARAMETER;
    }
    const bool linked = (stream->descriptorOptions.load() & VNHWDMA_STREAM::OPTION_LINKED_CHAINS) != 0;
    // Linked chains start at the buffer whose id is startSegment; an id left
    // free by a revoke has nothing to start from.
    const auto start = stream->buffers.find(startSegment);
    if (linked && start == stream->buffers.end()) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning HW_WRONG_PARAMETER, no buffer with id %u", startSegment);
        return HW_WRONG_PARAMETER;
    }

    WD_Library& driver = StreamDriver(record);
    const DMAController& controller = *record.dmaControllers[dmaChannel];
    const uint32_t base = controller.dispatcherBase;
    // State, discard bit and slot are set before interrupts are enabled: a completion that met the
    // old values would be taken for one of a stopped stream.
    stream->state.store(VNHWDMA_STREAM::STATE_RUNNING);
    stream->descriptorOptions.fetch_and(~VNHWDMA_STREAM::OPTION_DISCARD_INTERRUPTS);
    PutIntoSlot(record, dmaChannel, stream);

    // Every buffer is handed over to the board before it may write to it, because the CPU may have
    // used any of them since the last session.
    for (auto& entry : stream->buffers) entry.second->DmaDataRefresh();
    clear_status(driver, record.driverDevice, base);
    enable_global_interrupt_mask(driver, record.driverDevice, base);
    LOG_HW_FIFO_STATUS(driver, "Before flush", record, base);
    // Only linked chains need a first descriptor written here, since each chain then leads to the
    // next one. Queued buffers reach the dispatcher through the stream's queue manager.
    if (linked) {
        uint64_t address = 0;
        if (start->second->GetSegmentSectionFirstDescriptorPhysicalAddr(section, address) == 0)
            write_first_descriptor(driver, record.driverDevice, base, address);
    }
    LOG_HW_FIFO_STATUS(driver, "After flush", record, base);
    // Messages left from an earlier session would refer to old frames. They are emptied before the
    // fetch starts, so no message of the new session can be lost with them.
    VNHW_ResetStreamHandlerMessages(record, dmaChannel);

    ArmFirstInterruptLogging(record, controller.interruptNumber);
    stream->rateTimestamp.store(0);
    stream->instantFrameRate.store(0.0);
    // The error counters are cleared at the start and not at the stop, so that VNHW_DMAStop and
    // later readers still see the figures of the last session.
    record.dma.overQueueErrors.store(0);
    VNHW_AtomicStore(record.metaSequenceErrors, 0);

    // The meta queue is switched on before the fetch, so that the very first frame already has its
    // record.
    if (HasMeta(record)) {
        const VNHWSTATUS meta = WriteMetaEnable(record, base, kMetaOn);
        if (meta != HW_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Returning error status (0x%X)", meta);
            return meta;
        }
    }
    start_fetch(driver, record.driverDevice, base);
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "Returning success HW_OK (0x%X)", HW_OK);
    return HW_OK;
}

VNHWSTATUS VNHW_DMAStop(VNHWHANDLE handle, uint32_t channel) {
    VNLoggerScopeHandler<char> scope(g_dmaStopLogger, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_INFORMATION, "VNHWHANDLE: 0x%X, channel: %d", handle.value(),
                                     static_cast<int>(channel));
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(handle, &found);
    if (status != HW_OK) return status;
    VNHW_HANDLE_STRUCT& record = *found;
    const int32_t overQueue = record.dma.overQueueErrors.load();
    if (overQueue != 0)
        VNLOG_DMA_STOP(Poco::Message::PRIO_WARNING, "%d Over queue errors were detected in last DMA session",
                       overQueue);
    // The discard bit is set before the clock stops, so a tick already under way posts no more
    // frames. The clock object and its slot are kept, and VNHW_DMAStart can start it again.
    if (VNHWDMA_STREAM* simulated = SimulatedStreamOfChannel(record, channel)) {
        simulated->descriptorOptions.fetch_or(VNHWDMA_STREAM::OPTION_DISCARD_INTERRUPTS);
        if (simulated->simulatedClock) simulated->simulatedClock->Stop();
        simulated->state.store(VNHWDMA_STREAM::STATE_STOPPED);
        return HW_OK;
    }
    char context[64];
    std::snprintf(context, sizeof context, "VNHWHANDLE: 0x%X, channel: %d", handle.value(), static_cast<int>(channel));
    if (channel >= record.dmaControllers.size() || channel >= kMaxChannels || !record.dmaControllers[channel]) {
        VNLOG_DMA_STOP(Poco::Message::PRIO_ERROR, "Returning HW_WRONG_CHANNEL, %s", context);
        return HW_WRONG_CHANNEL;
    }
    WD_Library& driver = StreamDriver(record);
    const DMAController& controller = *record.dmaControllers[channel];
    const uint32_t base = controller.dispatcherBase;
    VNHWDMA_STREAM* stream = VNHW_AtomicLoad(record.dmaStreams[channel]);
    // Set before the hardware is touched: interrupts that still arrive while the channel winds
    // down are then discarded instead of being delivered as frames.
    if (stream != nullptr) stream->descriptorOptions.fetch_or(VNHWDMA_STREAM::OPTION_DISCARD_INTERRUPTS);
    if (controller.interruptNumber < VNHW_HANDLE_STRUCT::kInterruptNumbers)
        __atomic_fetch_and(&record.servedInterruptMask, ~(1u << controller.interruptNumber), __ATOMIC_SEQ_CST);
    if (HasMeta(record)) WriteMetaEnable(record, base, kMetaOff);
    VNLOG_DMA_STOP(Poco::Message::PRIO_DEBUG, "Stop_fetch, %s", context);
    stop_fetch(driver, record.driverDevice, base);
    if (stream != nullptr) stream->state.store(VNHWDMA_STREAM::STATE_STOPPED);
    VNLOG_DMA_STOP(Poco::Message::PRIO_DEBUG, "VNHW_DMAStop - ResetThreadMsgQueue, vnhw_handle=%x, channel=%u...\n",
                   handle.value(), channel);
    VNHW_ResetStreamHandlerMessages(record, channel);

    // Reads and clears in one step, so a failure counted at this moment is either reported now or
    // left for the next stop, never lost. The counter belongs to the device, so it can include
    // failures from other channels.
    const uint64_t failedWrites = record.failedPipeWrites.exchange(0);
    if (failedWrites != 0)
        VNLOG_DMA_STOP(Poco::Message::PRIO_ERROR, "Failed Pipe Writes detected : %lu",
                       static_cast<unsigned long>(failedWrites));
    // Uses the same slot as ArmFirstInterruptLogging. A total of 12 at the start and 15 now gives
    // 3 empty interrupts for this session; as the total is shared by the device, those of other
    // channels are counted too.
    const uint32_t number = controller.interruptNumber % kMaxChannels;
    const uint64_t zero = record.emptyPendingInterrupts.load() - record.emptyPendingAtDmaStart[number];
    if (zero == 0)
        VNLOG_DMA_STOP(Poco::Message::PRIO_DEBUG, "Zero Interrupts detected : %lu, %s", 0ul, context);
    else
        VNLOG_DMA_STOP(Poco::Message::PRIO_ERROR, "Zero Interrupts detected : %lu, %s",
                       static_cast<unsigned long>(zero), context);
    if (stream != nullptr) {
        LogLatestBuffers(record, *stream);
        if (record.logDmaStatistics) LogDmaStatistics(record, channel, *stream, context);
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning HW_OK, %s", context);
    return HW_OK;
}

// Takes down the delivery side from the source of messages to their users: clock, handler thread,
// recorder, queue manager. It does not set the stream's state, which VNHW_DMAStop does for each
// channel.
VNHWSTATUS VNHW_DMAStreamStop(VNHWHANDLE handle, VNHWDMA_STREAM* stream) {
    VNLOG_SCOPE_MSG(scope, "VNHWHANDLE: 0x%X, masterDmaChanne: %d", handle.value(),
                    stream != nullptr ? static_cast<int>(stream->dmaChannel) : -1);
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(handle, &found);
    if (status != HW_OK) return status;
    if (stream == nullptr) return HW_INCOMPATIBLE_BUFFER;
    VNHW_HANDLE_STRUCT& record = *found;
    char context[64];
    std::snprintf(context, sizeof context, "VNHWHANDLE: 0x%X, masterDmaChanne: %d", handle.value(),
                  static_cast<int>(stream->dmaChannel));
    if (!VNHW_DmaFacilityEnabled(record)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning HW_FACILITY_DISABLED, Returning error HW_FACILITY_DISABLED for %s",
              context);
        return HW_FACILITY_DISABLED;
    }
    stream->descriptorOptions.fetch_or(VNHWDMA_STREAM::OPTION_DISCARD_INTERRUPTS);
    // A simulated stream's clock ends before the handler thread it posts to;
    // its queue empties as the board's does.
    if (stream->simulatedClock) {
        stream->simulatedClock->Stop();
        stream->simulatedClock->Clear();
    }
    if (!record.singleStreamHandler) {
        // The thread is ended before the recorder it writes to is removed. When this call comes
        // from the handler thread itself, for example from a frame callback, the thread is
        // detached instead of joined, since it cannot wait for itself.
        if (stream->dmaChannel < kMaxChannels) record.dma.handlers[stream->dmaChannel]->threadDelete();
    } else {
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Not stopping per stream handler thread because running in single stream handler thread mode");
    }
    // In single-thread mode the handler is still running at this point, and the recorder's lock is
    // what keeps it from using a recorder that is going away.
    stream->ReplaceStatisticsWriter(nullptr);
    if (StreamFrameQueueManager* manager = stream->QueueManager()) manager->Stop();
    if (stream->simulated) return HW_OK;
    // Everything above has already been stopped when this test fails, so HW_WRONG_CHANNEL tells
    // only that the channel has no controller whose state could be logged.
    if (stream->dmaChannel < record.dmaControllers.size() && record.dmaControllers[stream->dmaChannel]) {
        LOG_HW_FIFO_STATUS(StreamDriver(record), "After stream stopped", record,
                           record.dmaControllers[stream->dmaChannel]->dispatcherBase);
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning HW_OK, %s", context);
        return HW_OK;
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning HW_WRONG_CHANNEL, %s", context);
    return HW_WRONG_CHANNEL;
}

// Releases the stream's buffers but not the stream object, which stays with the caller and comes
// back empty through Reset. It has to be allocated again, with its channel set anew, before
// another start.
VNHWSTATUS VNHW_DMAFreeBuffer(VNHWHANDLE handle, VNHWDMA_STREAM* stream) {
    VNHW_HANDLE_STRUCT* found = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(handle, &found);
    if (status != HW_OK) return status;
    if (stream == nullptr) return HW_INCOMPATIBLE_BUFFER;
    if (stream->IsRunning() && VNHW_DMAStop(handle, stream->dmaChannel) == HW_TIMEOUT) return HW_BUSY;
    // The stream leaves the device record before its buffers are released, so code that looks up
    // the slot no longer reaches descriptors whose memory is being unpinned.
    VNHW_DetachStream(*found, stream);
    // Uninit is called explicitly because the entries may be shared: clearing the container alone
    // would keep the memory pinned for as long as someone else holds a descriptor.
    for (auto& entry : stream->buffers) entry.second->Uninit();
    stream->buffers.clear();
    stream->Reset();
    return HW_OK;
}
