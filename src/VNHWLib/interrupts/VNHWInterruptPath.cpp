/*
 * Carries a board's interrupts from the driver's signal to the threads and callbacks that consume
 * them. VNHW_InterruptHandler reads the pending word, disables interrupts, walks the 32 numbers
 * and enables them again. A number with a DMA channel is served at once; one with an interrupt
 * controller is served at once or disabled and passed through a pipe to the thread in
 * VNHW_InterruptAsyncHandler, which serves and re-enables it. On both routes MetaInterruptHandler
 * empties meta queues into stream-handler messages, broadcasts or callbacks. The handle record
 * holds the shared state, read and written atomically where signal context and threads meet.
 */
#include "VNHWInterruptPath.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "DEVICE_INFO_DATA.h"
#include "CommandController.h"
#include "DMAController.h"
#include "DriverRequest.h"
#include "GlobalInterruptsController.h"
#include "StreamFrameSectionChecker.h"
#include "StreamThreadHandler.h"
#include "SystemController.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWDmaStream.h"
#include "VNHWFrame.h"
#include "VNHWLevelLog.h"
#include "VNHWMessageDispatch.h"
#include "VNHWServiceBroadcast.h"
#include "VNHWSettingRead.h"
#include "VNHW_DMA_STATE.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "VNThreadScheduling.h"
#include "WD_Library.h"
#include "sgdma_dispatcher.h"
#include "vnhw_regs.h"

VNLOGGER_BIND_FILE();

// The meta-queue reader logs through a logger of its own under the hardware
// layer's, "LogLevel.VNHWLib$MetaInterruptHandler", error by default. It is
// bound when the library loads: the reader runs in signal context, where no
// logger may be created.
static VNPocoLogger* const g_metaInterruptHandlerLogger =
    InitLogger("VNHWLib", "MetaInterruptHandler", Poco::Message::PRIO_ERROR);

// The level is tested first, so the arguments are evaluated only when the line is really logged.
// The priority is also a template argument and must therefore be a compile-time constant.
#define VNLOG_META(prio, fmt, ...)                                                                                   \
    do {                                                                                                             \
        if (VNLogEnabled(g_metaInterruptHandlerLogger, (prio)))                                                      \
            VNLOG_TO_PTR<(prio)>(g_metaInterruptHandlerLogger, __FUNCTION__, "[%d]: " fmt, __LINE__, ##__VA_ARGS__); \
    } while (0)

namespace {

constexpr uint32_t kInterrupts = 32;
constexpr uint32_t kSequenceMask = 0xFFFF;
constexpr unsigned kMessageSequenceShift = 16;
constexpr int64_t kNullRecordLogPeriodMs = 200;
constexpr int64_t kMissingStreamLogPeriodMs = 1000;
constexpr int64_t kStatusLogPeriodMs = 2000;
constexpr uint32_t kFlagMask = 0xFFFF;
// The command-channel interrupt of the Camera Link HS and 10GigE boards.
constexpr uint32_t kLinkCommandInterrupt = 3;

// Steady-clock milliseconds: good for differences between two calls, not as a time of day.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// True at most once per period for one process-wide time stamp.
bool Due(std::atomic<int64_t>& last, int64_t periodMs) {
    const int64_t now = NowMs();
    int64_t previous = last.load();
    // A stamp of 0 means never logged. With a period of 200 and a stamp of 1000, a call at 1150
    // returns false and one at 1200 may return true.
    if (previous != 0 && now - previous < periodMs) return false;
    // When several threads find the period over together, the exchange succeeds for one of them
    // and the others get false.
    return last.compare_exchange_strong(previous, now);
}

// These stamps belong to the process, not to a board: a message logged for one board also holds
// back the same message of another until the period is over.
std::atomic<int64_t> g_nullRecordLog{0};
std::atomic<int64_t> g_zeroStatusLog{0};
std::atomic<int64_t> g_counterLog{0};
std::atomic<int64_t> g_missingStreamLog{0};
std::atomic<int64_t> g_statusBitLog{0};
// Advances only inside the log statement of VNHW_InterruptHandler, so it numbers logged interrupts
// across the boards, not arrivals.
std::atomic<uint64_t> g_interruptRecords{0};

// Follows both pointers unchecked; VNHW_InterruptHandler returns before serving anything when
// either is null.
WD_Library& Driver(VNHW_HANDLE_STRUCT& record) { return *record.boardEntry->driverTable; }

// A period of 0 switches the limit off: each empty pending word is then reported.
bool ZeroStatusDue(const VNHW_HANDLE_STRUCT& record) {
    const uint32_t period = VNHW_AtomicLoad(record.zeroStatusPeriodMs);
    return period == 0 || Due(g_zeroStatusLog, period);
}

// Returns -1 unless the number is mapped, the channel lies inside the controller list and its
// controller exists, so callers may index dmaControllers with a result of 0 or more without
// further checks.
int32_t DmaChannelOf(const VNHW_HANDLE_STRUCT& record, uint32_t n) {
    if (n >= record.dmaChannelMap.size()) return -1;
    const int32_t channel = record.dmaChannelMap[n];
    if (channel < 0 || static_cast<size_t>(channel) >= record.dmaControllers.size() ||
        !record.dmaControllers[static_cast<size_t>(channel)])
        return -1;
    return channel;
}

// The pointer is borrowed from the record, which keeps ownership. Null stands for a number that is
// outside the map, unmapped or without a controller.
InterruptController* ControllerOf(const VNHW_HANDLE_STRUCT& record, uint32_t n) {
    if (n >= record.interruptMap.size()) return nullptr;
    const int32_t index = record.interruptMap[n];
    if (index < 0 || static_cast<size_t>(index) >= record.interruptControllers.size()) return nullptr;
    return record.interruptControllers[static_cast<size_t>(index)].get();
}

// The DMA controller of the number's channel first, else its interrupt controller.
InterruptController* AnyControllerOf(const VNHW_HANDLE_STRUCT& record, uint32_t n) {
    const int32_t channel = DmaChannelOf(record, n);
    if (channel >= 0) return record.dmaControllers[static_cast<size_t>(channel)].get();
    return ControllerOf(record, n);
}

// Called in signal context, so it does nothing but fill a fixed-size request and write it once. A
// full pipe makes the write fail, because the write end is non-blocking, and the failure is
// counted in failedPipeWrites. Without a pipe it returns false and counts nothing.
bool WriteAsyncRequest(VNHW_HANDLE_STRUCT& record, VNHW_HANDLE_STRUCT* requestRecord, uint32_t number, bool stop) {
    const int fd = VNHW_AtomicLoad(record.asyncPipeWrite);
    if (fd < 0) return false;
    InterruptAsyncRequest request{};
    request.record = requestRecord;
    request.interruptNumber = number;
    request.stop = stop ? 1 : 0;
    const bool written = write(fd, &request, sizeof(request)) == static_cast<ssize_t>(sizeof(request));
    if (!written) record.failedPipeWrites.fetch_add(1);
    return written;
}

// True for the one caller that turns the flag from 1 to 0; later calls return false until the flag
// is set to 1 again.
bool ClearFirst(std::atomic<uint64_t>& flag) {
    uint64_t armed = 1;
    return flag.compare_exchange_strong(armed, 0);
}

void SendFrame(VNHW_HANDLE_STRUCT& record, uint32_t channel, uint32_t sequence, uint16_t flags) {
    // One word carries both numbers: sequence 5 on channel 2 becomes 0x00050002. The channel must
    // stay below 65536, or it would spill into the sequence.
    VNHW_StreamHandlerOf(record, channel).threadSendMsg((sequence << kMessageSequenceShift) | channel, flags);
}

// The instant frame rate of a stream whose board gives no timestamps: the
// steady clock between two interrupts.
void UpdateNonMetaRate(VNHWDMA_STREAM& stream) {
    // The first interrupt finds a stamp of 0 and merely sets the unit, so a rate exists from the
    // second one on. At 1000 units per second, stamps 40 apart give 25 frames per second; two
    // interrupts within the same millisecond give 0.0 instead of a division by zero.
    const uint64_t now = static_cast<uint64_t>(NowMs());
    const uint64_t last = stream.rateTimestamp.load();
    if (last == 0) {
        stream.timestampSource.store(VNHWDMA_STREAM::TIMESTAMP_STEADY_MS);
        stream.unitsPerSecond.store(VNHWDMA_STREAM::kSteadyUnitsPerSecond);
    } else {
        stream.instantFrameRate.store(now != last ? stream.unitsPerSecond.load() / static_cast<double>(now - last)
                                                  : 0.0);
    }
    stream.rateTimestamp.store(now);
}

void ServeDmaInterrupt(VNHW_HANDLE_STRUCT& record, uint32_t n, uint32_t channel) {
    const GlobalInterruptsController& interrupts = *record.globalInterruptsController;
    const DMAController& controller = *record.dmaControllers[channel];
    WD_Library& driver = Driver(record);
    // The request is cleared before the sequence number or queue is read. In the reverse order, a
    // frame completed between the two steps could have its signal wiped without having been seen.
    clear_irq(driver, record.driverDevice, controller.dispatcherBase);
    if (record.logDmaStatistics && channel < VNHW_HANDLE_STRUCT::kDmaChannels) {
        // The index is cut to 8 bits, so slot 0 follows slot 255 and new stamps replace the
        // oldest. The count is raised after the stamp is stored, so a reader that sees the new
        // count also finds the stamp.
        const uint8_t index = record.interruptTimeRingIndexes[channel]++;
        record.interruptTimeRings[channel][index] = static_cast<uint64_t>(NowMs());
        record.dma.interruptTimeCount[channel].fetch_add(1);
    }
    // With the meta capability the queue elements carry the sequence numbers, so the dispatcher's
    // own sequence register is not read. As on the other ways out of this method,
    // ResetAllInterrupts comes last.
    if ((record.dmaCapabilities & VNHW_DMA_STATE::DMA_CAPABILITY_META) != 0) {
        MetaInterruptHandler(n, &record);
        interrupts.ResetAllInterrupts();
        return;
    }
    const uint32_t sequence =
        read_csr_write_sequence_number(driver, record.driverDevice, controller.dispatcherBase) & kSequenceMask;
    {
        // The slot reader lives only in this block and is gone before the message is sent; the
        // stream pointer must not be used after it.
        VNHW_StreamSlotReader reader(record, channel);
        VNHWDMA_STREAM* stream = reader.get();
        // Without a stream, or while it discards interrupts, nobody takes the
        // frame, whichever way the channel carries data: a receiving
        // channel's frame would only be dropped by its stream-handler thread
        // (an empty slot, or a stopped stream, gets no callback), after a pipe
        // write here and, once that thread has ended, an error record for a
        // write into its closed pipe.
        if (stream == nullptr || stream->DiscardsInterrupts()) {
            interrupts.ResetAllInterrupts();
            return;
        }
        if (g_VNHWSwitches.nonMetaInstantFPS) UpdateNonMetaRate(*stream);
    }
    SendFrame(record, channel, sequence, 0);
    interrupts.ResetAllInterrupts();
}

void ServeControllerInterrupt(VNHW_HANDLE_STRUCT& record, uint32_t n) {
    InterruptController* controller = ControllerOf(record, n);
    if (controller == nullptr) return;
    const GlobalInterruptsController& interrupts = *record.globalInterruptsController;
    // Both conditions are needed: a running pipe and a number marked for asynchronous handling by
    // StartInterruptAsyncHandler. Otherwise the controller is served right here, in signal
    // context.
    if (VNHW_AtomicLoad(record.asyncPipeWrite) >= 0 && VNHW_AtomicLoad(record.asyncHandling[n])) {
        // Disabled before the request is written, because the thread may serve it and call
        // InterruptEnable(true) at once. In the other order this call could land after the
        // thread's and leave the interrupt off.
        controller->InterruptEnable(false);
        WriteAsyncRequest(record, &record, n, false);
        interrupts.ResetAllInterrupts();
        return;
    }
    if (controller->meta)
        MetaInterruptHandler(n, &record);
    else
        controller->ProcessInterrupt(static_cast<int>(n));
    interrupts.ResetAllInterrupts();
}

void LogCounters(VNHW_HANDLE_STRUCT& record) {
    // The period is used up before the level is tested, so a level that is switched off still
    // moves the time stamp.
    if (record.counterLogPeriodMs == 0 || !Due(g_counterLog, record.counterLogPeriodMs)) return;
    if (!VNHW_LevelLogs(record.counterLogLevel)) return;
    char text[1024];
    int used = std::snprintf(text, sizeof(text), "InterruptCount ");
    // snprintf returns the length it would have needed, so the loop checks that length against the
    // buffer before the subtraction can wrap. A twenty-digit counter takes at most 26 characters,
    // so 32 entries and the heading stay below 850 of the 1024.
    for (uint32_t n = 0; n < kInterrupts && used > 0 && static_cast<size_t>(used) < sizeof(text); ++n)
        used += std::snprintf(text + used, sizeof(text) - static_cast<size_t>(used), "#%u=%lu, ", n,
                              static_cast<unsigned long>(VNHW_AtomicLoad(record.interruptCounters[n])));
    VNLOG_AT_LEVEL(record.counterLogLevel, "%s", text);
}

// ---- meta queue ---------------------------------------------------------------

struct MetaElement {
    // The queue loop fills first, status, depth and index, which serve the log lines; index counts
    // from 1. DispatchElement adds the channel, sequence, flags and timestamp, and does so for DMA
    // frames only.
    uint32_t channel;
    uint32_t sequence;
    uint32_t flags;
    uint64_t timestamp;
    bool first;
    uint32_t status;
    uint32_t depth;
    uint32_t index;
};

// Sends the frames of the complete section sets (or the one element without
// a section check). The message of the element's own frame carries
// `details`, its hardware-message record, which the stream-handler thread
// attaches to the frame's descriptor before the callbacks: written here, the
// record of a buffer that the board completes again while an earlier frame
// of it is still being delivered would replace the record that frame's
// callbacks read.
void DispatchFrame(VNHW_HANDLE_STRUCT& record, VNHWDMA_STREAM& stream, VNFrameMemoryDescriptor& frame,
                   const MetaElement& e, const VNHWMSG_DETAILS* details, StreamFrameSectionChecker* checker) {
    // Without a checker the loop body runs once for the element's own sequence. With one,
    // TakeComplete overwrites the sequence on each round and the loop goes on until it reports an
    // incomplete or unaligned set, so one element may release no frame or several.
    uint32_t sequence = e.sequence;
    for (;;) {
        if (checker != nullptr) {
            const StreamFrameSectionChecker::Result result = checker->TakeComplete(&sequence);
            if (result == StreamFrameSectionChecker::SECTIONS_INCOMPLETE) return;
            if (result == StreamFrameSectionChecker::SECTIONS_UNALIGNED) {
                VNLOG_META(Poco::Message::PRIO_ERROR, "streamFrameSectionChecker - Unalligned frame sequence %u",
                           sequence);
                return;
            }
        }
        // With rateOnCompletion a frame is counted here, once its sections are complete; otherwise
        // ServeFrameElement has already counted it when the element arrived.
        if (stream.rateOnCompletion) stream.FrameCompleted(e.timestamp);
        if (stream.rateOnCompletion || e.channel == stream.dmaChannel) {
            frame.SetInstantFPS(stream.instantFrameRate.load());
            if (record.timestampLatestInterrupt) frame.SetLatestInterruptTimePoint(NowMs());
        }
        const uint32_t message = (sequence << kMessageSequenceShift) | e.channel;
        // The details describe this element alone. If an element with sequence 7 releases frames 6
        // and 7, the message for 6 goes without details and the one for 7 carries them.
        const VNHWMSG_DETAILS* own = sequence == e.sequence ? details : nullptr;
        // The message goes to the handler of the stream's main channel, even if the element came
        // in on another channel; that channel stays readable in the low half of the message. The
        // single handler gets 0 in place of the flags.
        if (record.singleStreamHandler)
            record.dma.handlers[VNHW_DMA_STATE::kSingleHandler]->threadSendMsg(message, 0, own);
        else if (stream.dmaChannel < VNHW_DMA_STATE::kChannels)
            record.dma.handlers[stream.dmaChannel]->threadSendMsg(message, static_cast<uint16_t>(e.flags), own);
        if (checker == nullptr) return;
    }
}

void ServeFrameElement(VNHW_HANDLE_STRUCT& record, const VNHWMSG_DETAILS& details, const MetaElement& e) {
    // The reader is held to the end of the method, since the stream and its frame are used right
    // through DispatchFrame.
    VNHW_StreamSlotReader reader(record, e.channel);
    VNHWDMA_STREAM* stream = reader.get();
    if (stream == nullptr) {
        // Limited twice: the first element of a queue read may log, and that at most once a
        // second.
        if (e.first && Due(g_missingStreamLog, kMissingStreamLogPeriodMs))
            VNLOG_META(Poco::Message::PRIO_ERROR, "ThreadMessage will not be posted because nullptr == dmaBuffer");
        return;
    }
    if (stream->DiscardsInterrupts()) {
        // Clears the rate so that the last value measured does not linger while frames are being
        // discarded.
        stream->instantFrameRate.store(0.0);
        if (e.first)
            VNLOG_META(Poco::Message::PRIO_DEBUG,
                       "ThreadMessage will not be posted because stream is set to discard interrups");
        return;
    }
    const bool main = e.channel == stream->dmaChannel;
    // Counting ordinary elements of the main channel alone keeps a stream fed by several channels
    // from counting one frame several times.
    if (!stream->rateOnCompletion && main && e.flags == 0) stream->FrameCompleted(e.timestamp);
    const auto found = stream->buffers.find(e.sequence);
    if (found == stream->buffers.end()) {
        const bool linked = (stream->descriptorOptions.load() & VNHWDMA_STREAM::OPTION_LINKED_CHAINS) != 0;
        if (!linked && main) {
            // The counter belongs to the record, and only its first error prints the detailed
            // line; the short line below appears for each unknown sequence. Either way the element
            // is dropped, as there is no buffer to deliver.
            const int32_t errors = __atomic_add_fetch(&record.metaSequenceErrors, 1, __ATOMIC_RELAXED);
            if (errors <= 1)
                VNLOG_META(
                    Poco::Message::PRIO_ERROR,
                    "%s read_sequence_number=%d > frameDataPointers.size()=%d (%d-th MetaInterruptHandlerError), "
                    "queueDepth=%d, statusRegister=0x%X, iQueueElement=%d, read_timestamp=%ld",
                    "ThreadMessage will not be posted because", static_cast<int>(e.sequence),
                    static_cast<int>(stream->buffers.size()), errors, static_cast<int>(e.depth), e.status,
                    static_cast<int>(e.index), static_cast<long>(e.timestamp));
        }
        VNLOG_META(Poco::Message::PRIO_ERROR, "Exiting due to bad sequence_number %u", e.sequence);
        return;
    }
    VNFrameMemoryDescriptor& frame = *found->second;
    // An ordinary frame goes to the stream's statistics recorder, which
    // writes files: on the thread that delivers the stream's frames, ahead
    // of the frame itself.
    if (e.flags == 0 && stream->RecordsReceivedFrames() && stream->dmaChannel < VNHW_DMA_STATE::kChannels)
        VNHW_StreamHandlerOf(record, stream->dmaChannel)
            .threadSendStatistics(stream->dmaChannel, e.channel, e.sequence, e.timestamp);
    // The section check takes ordinary frames only; an element with flags is
    // dispatched on its own.
    StreamFrameSectionChecker* checker = stream->sectionChecker.get();
    // A checker takes part here only when it has a section map and is not marked checkOnThread; in
    // the other cases the element is sent on directly.
    const bool sectionCheck = e.flags == 0 && checker != nullptr && checker->HasSectionMap() && !checker->checkOnThread;
    // Added before DispatchFrame asks for complete sets, so that this element can itself complete
    // one.
    if (sectionCheck) checker->add(e.channel, e.sequence);
    DispatchFrame(record, *stream, frame, e, e.flags == 0 ? &details : nullptr, sectionCheck ? checker : nullptr);
}

// Routes one queue element by its controller's dispatch mode. The element has already been read
// from the queue, so a mode without a case, or a number without a DMA channel, drops it.
void DispatchElement(VNHW_HANDLE_STRUCT& record, const InterruptController& controller, VNHWMSG_DETAILS& details,
                     MetaElement& e) {
    switch (controller.dispatchMode) {
    case InterruptController::DISPATCH_BROADCAST:
        VNHW_PublishHwMessage(record, details);
        VNLOG_META(Poco::Message::PRIO_DEBUG, "Sent VNHWMSG_DETAILS with interrupt %d",
                   static_cast<int>(details.interruptNumber));
        break;
    case InterruptController::DISPATCH_HW_MESSAGE:
        VNHW_CallHwMessageCallbacks(record.hwMessageCallbacks, details);
        break;
    case InterruptController::DISPATCH_DMA_FRAME: {
        const int32_t channel = DmaChannelOf(record, details.interruptNumber);
        if (channel < 0) break;
        // The cast holds because AnyControllerOf prefers the DMA controller: when the number has a
        // channel, the controller passed in is the one of that channel.
        const DMAController& dma = static_cast<const DMAController&>(controller);
        e.channel = static_cast<uint32_t>(channel);
        // The half of word 0 that holds the sequence depends on the direction. From 0x00070003 a
        // channel on which the board writes to the host takes 3, and the opposite direction takes
        // 7.
        e.sequence = dma.channel.direction == StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST
                         ? details.element[0] & kSequenceMask
                         : details.element[0] >> kMessageSequenceShift;
        // The timestamp comes low word first: 0x10 in word 1 and 1 in word 2 give 0x100000010.
        e.timestamp = static_cast<uint64_t>(details.element[1]) | (static_cast<uint64_t>(details.element[2]) << 32);
        e.flags = details.element[3] & kFlagMask;
        ServeFrameElement(record, details, e);
        break;
    }
    default: break;
    }
}

}  // namespace

// Reads the status once, takes the queue's width and depth from it, then reads that many elements
// and dispatches each. It runs both in signal context and on the asynchronous thread, so nothing
// here may rely on being on either one. `data` must point to the handle record.
void MetaInterruptHandler(unsigned interruptNumber, void* data) {
    VNLOG_META(Poco::Message::PRIO_DEBUG, "Entry with interruptNumber=%d", static_cast<int>(interruptNumber));
    if (interruptNumber >= kInterrupts) {
        VNLOG_META(Poco::Message::PRIO_ERROR, "exiting - invalid interrupt number");
        return;
    }
    if (data == nullptr) {
        VNLOG_META(Poco::Message::PRIO_ERROR, "exiting due to pData == 0");
        return;
    }
    VNHW_HANDLE_STRUCT& record = *static_cast<VNHW_HANDLE_STRUCT*>(data);
    InterruptController* controller = AnyControllerOf(record, interruptNumber);
    if (controller == nullptr) {
        // The exchange returns 0 the first time only, so an unconfigured number is reported once
        // per record, not at each interrupt.
        if (record.dma.unconfiguredInterrupts[interruptNumber].exchange(1) == 0)
            VNLOG_META(Poco::Message::PRIO_ERROR, "Interrupt %d was not configured", static_cast<int>(interruptNumber));
        return;
    }
    WD_Library& driver = Driver(record);
    const uint32_t bar = controller->Bar();
    const uint64_t base = controller->BaseAddress();
    const uint32_t status = VNHW_RegisterRead32(driver, record.driverDevice, bar, base + META_STATUS_OFFSET);
    VNLOG_META(Poco::Message::PRIO_DEBUG, "statusRegister = 0x%X", status);
    // Stored before the checks, so the history printed below includes the status that failed.
    controller->PushStatus(status);
    if ((status & STATUS_BIT_IF) == 0) {
        if (Due(g_statusBitLog, kStatusLogPeriodMs)) {
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(
                g_metaInterruptHandlerLogger, "operator()",
                "[%d]: Interrupt %d exiting due to !((statusRegister=0x%X) & STATUS_BIT_IF)", __LINE__,
                static_cast<int>(interruptNumber), status);
            controller->LogStatusRegisterHistory();
        }
        return;
    }
    // The field is a power of two in bytes: 3 gives 8 bytes, 4 gives 16.
    const uint32_t width = 1u << ((status >> STATUS_WIDTH_SHIFT) & STATUS_WIDTH_MASK);
    VNLOG_META(Poco::Message::PRIO_DEBUG, "queueWidth = %d", static_cast<int>(width));
    // Protects the block read below: `element` has room for four words, so META_MAX_WIDTH must not
    // exceed 16.
    if (width > META_MAX_WIDTH) {
        VNLOG_META(Poco::Message::PRIO_ERROR, "Exiting due to bad queueWidth = 0x%x, status = 0x%x", width, status);
        return;
    }
    uint32_t depth = status >> STATUS_DEPTH_SHIFT;
    if ((status & STATUS_BIT_OVERFLOW) != 0) {
        VNLOG_META(Poco::Message::PRIO_WARNING, "Queue overflow, statusRegister=0x%X, orig queueDepth=%u", status,
                   depth);
        // After an overflow the depth field is not used; a fixed number of elements is read
        // instead.
        depth = META_OVERFLOW_DEPTH;
    }
    VNLOG_META(Poco::Message::PRIO_DEBUG, "queueDepth: %u", depth);

    VNHWMSG_DETAILS details;
    // The one structure serves the whole loop, with only its element words changing, so the fields
    // not set here reach the receivers as zero.
    std::memset(&details, 0, sizeof(details));
    details.interruptNumber = interruptNumber;
    details.elementWidth = width;
    const uint32_t words = width / 4;
    for (uint32_t i = 1; i <= depth; ++i) {
        // Zeroed for each element: a queue narrower than 16 bytes fills just the leading words,
        // and the rest must not keep values from the round before.
        uint32_t element[4] = {0, 0, 0, 0};
        if (words > 0)
            VNHW_RegisterRead_block(driver, record.driverDevice, bar, base + META_ELEMENT_OFFSET, element, words);
        std::memcpy(details.element, element, sizeof(element));
        for (uint32_t w = 0; w < words; ++w)
            VNLOG_META(Poco::Message::PRIO_DEBUG, "iQueueElement #%u, word #%u: 0x%08X", i, w, element[w]);
        // The test follows the read so that a skipped element still leaves the queue. In a queue
        // without a fourth word the flags are 0 and nothing is skipped.
        if (record.skipNonDefaultMetaInterrupt && (element[3] & kFlagMask) != 0) continue;
        MetaElement e{};
        e.first = i == 1;
        e.status = status;
        e.depth = depth;
        e.index = i;
        DispatchElement(record, *controller, details, e);
    }
    VNLOG_META(Poco::Message::PRIO_DEBUG, "Exiting due to exiting");
}

// The driver's interrupt entry, run in signal context: it must not block or wait for a lock held
// by the code it interrupted. `data` is the handle record.
void VNHW_InterruptHandler(void* data) {
    if (data == nullptr) {
        if (Due(g_nullRecordLog, kNullRecordLogPeriodMs))
            VNLOG(Poco::Message::PRIO_ERROR, "VNHW_InterruptHandler: NULL  VNHW_HANDLE_STRUCT* hwInfo");
        return;
    }
    VNHW_HANDLE_STRUCT& record = *static_cast<VNHW_HANDLE_STRUCT*>(data);
    if (VNHW_LevelLogs(record.eachInterruptLogLevel) &&
        VNLogEnabled(VNLOG_FILE_LOGGER, static_cast<int>(record.eachInterruptLogLevel)))
        VNLOG_AT_LEVEL(record.eachInterruptLogLevel, "Interrupt  %lu",
                       static_cast<unsigned long>(g_interruptRecords.fetch_add(1)));
    if (record.timestampLatestInterrupt)
        VNHW_AtomicStore(record.latestInterruptTimestamp, static_cast<uint64_t>(NowMs()));
    GlobalInterruptsController* interrupts = record.globalInterruptsController.get();
    if (interrupts == nullptr || record.boardEntry == nullptr || record.boardEntry->driverTable == nullptr) return;

    const uint32_t pending = interrupts->ReadInterrupts();
    if (pending == 0) {
        record.emptyPendingInterrupts.fetch_add(1);
        // With the thread running, even the log line is left to it: the marker kEmptyPendingWord
        // takes the place of an interrupt number and the record pointer stays null.
        if (VNHW_AtomicLoad(record.asyncPipeWrite) >= 0)
            WriteAsyncRequest(record, nullptr, kEmptyPendingWord, false);
        else if (ZeroStatusDue(record))
            VNLOG_AT_LEVEL(VNHW_AtomicLoad(record.zeroStatusLogLevel), "0 == thisInterruptMask");
        return;
    }
    // From here to EnableAllInterrupts at the end there is no return. One added in between would
    // leave the board's interrupts disabled.
    interrupts->DisableAllInterrupts();
    if (ClearFirst(record.firstInterrupt))
        VNLOG_AT_LEVEL(VNHW_AtomicLoad(record.firstInterruptLogLevel), "First Interrupt Overall: 0x%X", pending);
    const uint32_t served = VNHW_AtomicLoad(record.servedInterruptMask);
    for (uint32_t n = 0; n < kInterrupts; ++n) {
        const uint32_t bit = 1u << n;
        // With a pending word of 0x5 and a served mask of 0x7, numbers 0 and 2 are served, number
        // 1 causes only a reset, and the rest are passed over.
        if ((served & bit) == 0) continue;
        if ((pending & bit) == 0) {
            interrupts->ResetAllInterrupts();
            continue;
        }
        if (ClearFirst(record.firstInterruptOfNumber[n]))
            VNLOG_AT_LEVEL(VNHW_AtomicLoad(record.firstInterruptLogLevel), "First Interrupt Specific N %u", n);
        __atomic_fetch_add(&record.interruptCounters[n], 1, __ATOMIC_RELAXED);
        // A DMA channel takes precedence over an interrupt controller with the same number, and
        // its interrupt never goes through the pipe.
        const int32_t channel = DmaChannelOf(record, n);
        if (channel >= 0)
            ServeDmaInterrupt(record, n, static_cast<uint32_t>(channel));
        else
            ServeControllerInterrupt(record, n);
    }
    LogCounters(record);
    interrupts->EnableAllInterrupts();
}

// Body of the thread started by StartInterruptAsyncHandler. It blocks on the pipe and serves one
// request at a time, in the order written, until a stop request arrives or the pipe ends or fails.
unsigned VNHW_InterruptAsyncHandler(void* data) {
    VNHW_HANDLE_STRUCT& record = *static_cast<VNHW_HANDLE_STRUCT*>(data);
    VNLOG_SCOPE_MSG(scope, "Device m_vnhwHandle: 0x%X", record.handle);
    VNSetThreadSchedulingFromSettings("VNHW_InterruptAsyncHandler", VNLOG_FILE_LOGGER, __LINE__);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Starting for device m_vnhwHandle: 0x%X", record.handle);
    sigset_t block;
    sigemptyset(&block);
    // Blocked on this thread only: the signal handler then runs on another thread and cannot cut
    // into a controller's work that is half done here.
    sigaddset(&block, WD_INTERRUPT_SIGNAL);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);

    const int fd = VNHW_AtomicLoad(record.asyncPipeRead);
    for (;;) {
        // Set afresh each round so that a short read cannot leave fields of the previous request
        // in place.
        InterruptAsyncRequest request{nullptr, kEmptyPendingWord, 0, {0, 0, 0}};
        ssize_t n = -1;
        do {
            n = read(fd, &request, sizeof(request));
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(sizeof(request))) {
            VNLOG(Poco::Message::PRIO_ERROR, "pipe protocol error: %d bytes read", static_cast<int>(n));
            // The pipe is gone: nothing further can arrive.
            if (n <= 0) break;
        }
        if (request.stop != 0) {
            VNLOG(Poco::Message::PRIO_INFORMATION, "Received stop request");
            break;
        }
        if (request.interruptNumber == kEmptyPendingWord) {
            if (ZeroStatusDue(record))
                VNLOG_AT_LEVEL(VNHW_AtomicLoad(record.zeroStatusLogLevel), "0 == thisInterruptMask");
            continue;
        }
        InterruptController* controller = AnyControllerOf(record, request.interruptNumber);
        if (controller == nullptr) continue;
        if (controller->meta)
            MetaInterruptHandler(request.interruptNumber, request.record);
        else
            controller->ProcessInterrupt(static_cast<int>(request.interruptNumber));
        // Counterpart of InterruptEnable(false) in ServeControllerInterrupt. It comes after the
        // serving, so the same number is not handed over again while its work is still running.
        controller->InterruptEnable(true);
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning 0, Exiting for device m_vnhwHandle: 0x%X",
                     record.handle);
    return 0;
}

// ---- the record's asynchronous handler ---------------------------------------------

void VNHW_HANDLE_STRUCT::StartInterruptAsyncHandler() {
    if (!g_VNHWSwitches.asyncInterruptDefault) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Creating the asynchronous interrupt thread is blocked by VNHWLib.AsyncInterrupt.(Default)");
        return;
    }
    // An open write end means the thread already runs, so a second start changes nothing.
    if (VNHW_AtomicLoad(asyncPipeWrite) >= 0) return;
    // The link boards' command-channel callbacks only hand an arrival on, without a lock and with at most one
    // write(): their interrupt is served in the handler, which spares the answer a thread switch.
    const bool linkBoard =
        systemController && (systemController->Protocol() == VORN::CLHS || systemController->Protocol() == VORN::GigE);
    for (uint32_t n = 0; n < kInterrupts; ++n) {
        char name[64];
        // Number 3 reads the setting VNHWLib.AsyncInterrupt.03; the default of 1 means
        // asynchronous.
        std::snprintf(name, sizeof(name), "VNHWLib.AsyncInterrupt.%02u", n);
        const bool async =
            VNHW_ReadSetting(VNSettings::FT_DEBUG, name, 1, "Linux: process interrupt with number asyncroniously") != 0;
        // Command-channel interrupts take a mutex and may wait for it: they are
        // never served inside the signal handler, whatever the setting says.
        const bool command =
            commandController && ControllerOf(*this, n) == static_cast<InterruptController*>(commandController.get());
        // A command controller's number is asynchronous in every case. Otherwise the setting
        // decides, except that number 3 of a link board stays in the signal handler even when its
        // setting is on.
        VNHW_AtomicStore(asyncHandling[n], command || (async && !(linkBoard && n == kLinkCommandInterrupt)));
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't create interrupt handler's pipe");
        return;
    }
    // Written from signal context: a full pipe must fail, not block.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    // The read end is stored before the thread starts, since the thread loads it once at its
    // beginning. The write end follows after the table above is complete, because it switches the
    // hand-over on; requests written before the thread runs wait in the pipe.
    VNHW_AtomicStore(asyncPipeRead, fds[0]);
    VNHW_AtomicStore(asyncPipeWrite, fds[1]);
    // Assigning to a std::thread that is still joinable ends the process, so an earlier thread
    // must have been joined, as StopInterruptAsyncHandler does.
    dma.asyncThread = std::thread([this] { VNHW_InterruptAsyncHandler(this); });
}

void VNHW_HANDLE_STRUCT::StopInterruptAsyncHandler() {
    const int writeEnd = VNHW_AtomicLoad(asyncPipeWrite);
    if (writeEnd < 0) return;
    InterruptAsyncRequest request{nullptr, kEmptyPendingWord, 1, {0, 0, 0}};
    // The stop request must arrive even when interrupts filled the pipe.
    ssize_t written = -1;
    // A full pipe is retried after a pause of 1 ms, so the thread gets about a second to make
    // room; other errors use up the attempts without a pause.
    for (int attempt = 0; attempt < 1000 && written != static_cast<ssize_t>(sizeof(request)); ++attempt) {
        written = write(writeEnd, &request, sizeof(request));
        if (written < 0 && errno == EAGAIN) usleep(1000);
    }
    // Withdrawn before the descriptor is closed, so that interrupts arriving from now on are not
    // written to a number the system may already have given to another file.
    VNHW_AtomicStore(asyncPipeWrite, -1);
    if (written != static_cast<ssize_t>(sizeof(request))) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed writing stop request to InterruptAssyncHandlerPipe");
        close(writeEnd);  // the thread then reads the end of the pipe
        if (dma.asyncThread.joinable()) dma.asyncThread.join();
    } else {
        if (dma.asyncThread.joinable()) dma.asyncThread.join();
        close(writeEnd);
    }
    // Closed last, after the join on both branches: the thread reads from its own copy of this
    // descriptor until it ends.
    const int readEnd = VNHW_AtomicLoad(asyncPipeRead);
    VNHW_AtomicStore(asyncPipeRead, -1);
    if (readEnd >= 0) close(readEnd);
}
