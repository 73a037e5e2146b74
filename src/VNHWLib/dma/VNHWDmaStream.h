#pragma once

// DMA streams of the hardware layer. A VNHWDMA_STREAM is one acquisition (or
// transmission) stream: the DMA channel it runs on, the frame buffers
// announced on it, its queue of frames to the hardware, its state and its
// instant frame rate. The grabber library embeds one in each of its stream
// records and drives it in this order:
//
//   VNHW_DMAStreamAlloc                               when the stream is created
//   VNHW_DMACallbackRegister                          once per device
//   VNHW_BufferAnnounce, VNHW_DMAStreamFrameToQueue   for every buffer
//   VNHW_DMAStreamStart, VNHW_DMAReset, VNHW_DMAStart, VNHW_DMAStreamFrameFlush
//                                                     acquisition start
//   ... every completed frame reaches the frame callback on the stream-handler
//       thread; the callback queues the buffer again ...
//   VNHW_DMAStop, VNHW_DMAReset, VNHW_DMAStreamStop   acquisition stop
//   VNHW_DMAFreeBuffer                                when the stream is released
//
// Every call returns a VNHWSTATUS; nothing throws.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

class DMALayout_Abstract;
class SimulatedStreamClock;
class StreamFrameSectionChecker;
class StreamFrameQueueManager;
class StatRecievedStreamFrameCsv;
class VNFrameMemoryDescriptor;
struct _BUFFER_DATA_CHUNK;

struct VNHWDMA_STREAM {
public:
    enum State : uint32_t { STATE_STOPPED = 0, STATE_RUNNING = 1 };
    enum TimestampSource : uint32_t { TIMESTAMP_NONE = 0, TIMESTAMP_HW_TICKS = 1, TIMESTAMP_STEADY_MS = 2 };
    // Descriptor option bits this layer acts on; the others are the stream
    // layer's and only stored.
    static constexpr uint32_t OPTION_LINKED_CHAINS = 1u << 1;
    static constexpr uint32_t OPTION_NO_WRAP = 1u << 3;  // control bit 30, linked chains end
    static constexpr uint32_t OPTION_DISCARD_INTERRUPTS = 1u << 31;
    static constexpr double kHwTicksPerSecond = 125000000.0;
    static constexpr double kSteadyUnitsPerSecond = 1000.0;
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    VNHWDMA_STREAM();
    ~VNHWDMA_STREAM();
    VNHWDMA_STREAM(const VNHWDMA_STREAM&) = delete;
    VNHWDMA_STREAM& operator=(const VNHWDMA_STREAM&) = delete;

    // Back to the empty state: no buffers, no channel, stopped.
    void Reset();
    // Updates the instant frame rate from a frame completion; timestamp is in
    // hardware ticks, or 0 when the board gives none (the steady clock is used).
    void FrameCompleted(uint64_t timestamp);

    bool IsRunning() const { return state.load(std::memory_order_acquire) == STATE_RUNNING; }
    bool DiscardsInterrupts() const {
        return (descriptorOptions.load(std::memory_order_acquire) & OPTION_DISCARD_INTERRUPTS) != 0;
    }
    StreamFrameQueueManager* QueueManager() const;

    // The received-frame statistics ("statRecievedStreamFrame.Mode" 1). The
    // recorder writes files: it is fed on the stream-handler thread, from
    // the records the interrupt path and the simulated clock post there, and
    // replaced only with the lock held (null deletes it, which merges its
    // files).
    void ReplaceStatisticsWriter(std::unique_ptr<StatRecievedStreamFrameCsv> writer);
    // True while a recorder takes the stream's frames; safe in signal context.
    bool RecordsReceivedFrames() const { return recordsReceivedFrames.load(std::memory_order_acquire); }
    // Passes one received frame to the recorder, when there is one.
    void RecordReceivedFrame(uint32_t channel, uint32_t frameId, uint64_t timestamp);

    // A simulated stream (a camera that no board link carries) uses no DMA
    // channel of the board: its buffers are announced and queued as any
    // stream's, and its clock completes them one per frame period
    // ("VNHWLib.Demo_Device.StreamThreadFramePeriod") through the stream's
    // handler thread, leaving their pixels as they are.
    bool simulated = false;
    std::unique_ptr<SimulatedStreamClock> simulatedClock;  // made by VNHW_DMAStreamAlloc
    uint32_t streamLayerWord = kNone;
    std::atomic<uint32_t> state{STATE_STOPPED};
    uint32_t dmaChannel = kNone;        // the main channel
    std::vector<uint32_t> channelList;  // one channel per segment section, section 0 first
    uint32_t streamLayerValues[3] = {0, 0, 0};
    uint8_t streamLayerByte = 0;
    uint64_t streamLayerValue64 = 0;
    std::atomic<uint32_t> latestSequenceNumber{kNone};
    std::atomic<uint64_t> rateTimestamp{0};
    std::atomic<uint32_t> timestampSource{TIMESTAMP_NONE};
    std::atomic<double> unitsPerSecond{0.0};
    std::atomic<double> instantFrameRate{0.0};
    // Announced buffers by buffer id. Changed only while the stream does not run.
    std::map<uint64_t, std::shared_ptr<VNFrameMemoryDescriptor>> buffers;
    uint32_t requiredAlignment = 16;
    uint64_t deviceAddress = 0;
    std::atomic<uint32_t> descriptorOptions{0};
    std::unique_ptr<StreamFrameSectionChecker> sectionChecker;
    std::unique_ptr<StatRecievedStreamFrameCsv> statisticsWriter;  // see ReplaceStatisticsWriter
    std::mutex statisticsLock;
    std::atomic<bool> recordsReceivedFrames{false};
    // Set by each start; read by the handler thread, which may still deliver
    // the previous acquisition's last frame while the next start runs.
    std::atomic<bool> flushBeforeCallback{false};
    std::atomic<bool> flushAfterCallback{false};
    bool rateOnCompletion = false;  // "VNHWLib.InstantFPSOnFrameCompletion"
    bool rateHysteresis = false;    // "VNHWLib.InstantFPSUsePrivate"
    double previousRawRate = 0.0;
    double hysteresisFactor = 1.1;
};

// The record handed to the frame callback.
struct DmaCallbackPapams {
    VNHWDMA_STREAM* stream;
    uint32_t sequence;  // the buffer id
    void* context;      // as given to VNHW_DMACallbackRegister
    uint16_t reserved;  // 0
};
typedef void (*VNHW_DMA_CALLBACK)(const DmaCallbackPapams& params);
// Accepted by VNHW_DMACallbackRegister and not read.
struct HOST_DMA_CALLBACK_DETAILS {
    uint32_t reserved;
};

VNHWSTATUS VNHW_DMAStreamAlloc(VNHWHANDLE handle, VNHWDMA_STREAM* stream);
VNHWSTATUS VNHW_DMAStreamStart(VNHWHANDLE handle, VNHWDMA_STREAM* stream);
VNHWSTATUS VNHW_DMAReset(VNHWHANDLE handle, uint32_t channel);
VNHWSTATUS VNHW_DMAStart(VNHWHANDLE handle, VNHWDMA_STREAM* stream, uint32_t dmaChannel, uint32_t startSegment,
                         uint32_t section);
VNHWSTATUS VNHW_DMAStop(VNHWHANDLE handle, uint32_t channel);
VNHWSTATUS VNHW_DMAStreamStop(VNHWHANDLE handle, VNHWDMA_STREAM* stream);
VNHWSTATUS VNHW_DMAFreeBuffer(VNHWHANDLE handle, VNHWDMA_STREAM* stream);
// The channel's count of frames that found no buffer queued and were dropped
// (a 32-bit count that wraps; callers take differences). A simulated
// stream's channel drops nothing: 0.
VNHWSTATUS VNHW_DMADroppedFrames(VNHWHANDLE handle, uint32_t channel, uint32_t* count);

// The device's one frame callback (a null callback stops delivery); it runs
// on the stream-handler thread of the frame's channel.
VNHWSTATUS VNHW_DMACallbackRegister(VNHWHANDLE handle, VNHW_DMA_CALLBACK callback, HOST_DMA_CALLBACK_DETAILS* details,
                                    void* context);

// ---- frame queues -----------------------------------------------------------

struct VNHW_BufferAnnounceParams {
    VNHWHANDLE handle;
    VNHWDMA_STREAM* stream;
    std::shared_ptr<DMALayout_Abstract> layout;
    const _BUFFER_DATA_CHUNK* chunks;
    uint64_t chunkCount;
    void* privateData;
    uint32_t flags;           // bit 0 library-owned memory, bit 1 physical memory
    uint32_t frameStartWord;  // bit 0: a frame-start interrupt on every buffer
};

// Pins the buffer, builds its descriptor chains and gives it the smallest
// free id. HW_MEMORY_ERROR when the buffer cannot be set up, HW_ALLOCATION_FAILED when all
// 65,536 ids are in use (nothing is announced then).
VNHWSTATUS VNHW_BufferAnnounce(const VNHW_BufferAnnounceParams& params, uint64_t* bufferId);
VNHWSTATUS VNHW_BufferRevoke(VNHWDMA_STREAM* stream, std::shared_ptr<VNFrameMemoryDescriptor> frame);
// Appends the frame to the stream's software queue; flushes while running.
VNHWSTATUS VNHW_DMAStreamFrameToQueue(VNHWHANDLE handle, VNHWDMA_STREAM* stream,
                                      std::shared_ptr<VNFrameMemoryDescriptor> frame);
// Moves queued frames to the hardware while it has room.
VNHWSTATUS VNHW_DMAStreamFrameFlush(VNHWDMA_STREAM* stream);
// Links every buffer's chains behind each other, the last to the first.
VNHWSTATUS VNHW_DMAStreamLinkFrameContinuously(VNHWHANDLE handle, VNHWDMA_STREAM* stream);
