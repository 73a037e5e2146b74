#include "StreamThreadHandler.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "DEVICE_INFO_DATA.h"
#include "DMAController.h"
#include "StreamFrameQueueManager.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNHWEvents.h"
#include "peThreadMessages.h"
#include "VNHWThreadMessages.h"
#include "VNHWDmaFacility.h"
#include "VNHWDmaStream.h"
#include "VNHWHandleCheck.h"
#include "VNHWMessages.h"
#include "VNHW_DMA_STATE.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "VNThreadScheduling.h"
#include "sgdma_dispatcher.h"

VNLOGGER_BIND_FILE();

// The records of the stream-handler thread itself go to a logger of their
// own under the hardware layer's, "LogLevel.VNHWLib$DescriptorStreamHandler",
// error by default: a busy stream would otherwise flood the log.
static VNPocoLogger* const g_descriptorStreamHandlerLogger =
    InitLogger("VNHWLib", "DescriptorStreamHandler", Poco::Message::PRIO_ERROR);

#define VNLOG_STREAM_HANDLER(prio, fmt, ...)                                                            \
    do {                                                                                                \
        if (VNLogEnabled(g_descriptorStreamHandlerLogger, (prio)))                                      \
            VNLOG_TO_PTR<(prio)>(g_descriptorStreamHandlerLogger, __FUNCTION__, "[%d]: " fmt, __LINE__, \
                                 ##__VA_ARGS__);                                                        \
    } while (0)

namespace {

// A message posted before the new thread has its queue is refused, so the
// creator waits until the thread is ready. It is ready within microseconds on
// an idle machine; a busy one can take far longer than a frame time to run a
// new thread, which is no fault: only a thread that never gets ready is.
constexpr DWORD kReadinessWaitMs = 10000;
constexpr uint64_t kChannelMask = 0xFFFF;
constexpr unsigned kSequenceShift = 16;

// Channel whose frame this thread is delivering right now, so that a stream
// released from inside the frame callback does not wait for itself.
thread_local const VNHW_HANDLE_STRUCT* t_deliveringRecord = nullptr;
thread_local int t_deliveringChannel = -1;
// Set on a handler thread that stopped itself (a stop from its own frame
// callback): it was detached and its pipe closed, and the descriptor numbers
// may already belong to the pipe of the next handler thread.
thread_local bool t_stoppedItself = false;

// Reads one whole message; the byte count read (a signal does not cut it).
ssize_t ReadMessage(int fd, StreamThreadHandler::Message& message) {
    char* bytes = reinterpret_cast<char*>(&message);
    size_t done = 0;
    while (done < sizeof(message)) {
        const ssize_t n = read(fd, bytes + done, sizeof(message) - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : n;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

void CloseFd(std::atomic<int>& fd) {
    const int old = fd.exchange(-1);
    if (old >= 0) close(old);
}

bool BoardWritesHost(VNHW_HANDLE_STRUCT& record, uint32_t channel) {
    return channel < record.dmaControllers.size() && record.dmaControllers[channel] &&
           record.dmaControllers[channel]->channel.direction == StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST;
}

bool PacketAlignmentError(VNHW_HANDLE_STRUCT& record, uint32_t channel) {
    if (!BoardWritesHost(record, channel) || record.boardEntry == nullptr || record.boardEntry->driverTable == nullptr)
        return false;
    return read_packet_alignment(*record.boardEntry->driverTable, record.driverDevice,
                                 record.dmaControllers[channel]->dispatcherBase);
}

// Hands one completed frame to the frame callback; `details`, when given,
// is the frame's hardware-message record, attached to its descriptor first.
void DeliverFrame(VNHW_HANDLE_STRUCT& record, uint32_t channel, uint32_t sequence, const VNHWMSG_DETAILS* details) {
    VNHW_StreamSlotReader reader(record, channel);
    VNHWDMA_STREAM* stream = reader.get();
    if (stream == nullptr) return;  // released meanwhile: the frame has nobody to go to
    const auto found = stream->buffers.find(sequence);
    if (found == stream->buffers.end()) return;
    const std::shared_ptr<VNFrameMemoryDescriptor> frame = found->second;

    if (StreamFrameQueueManager* manager = stream->QueueManager()) {
        manager->ReturnCredit();
        // Frames queued beyond the hardware queue's room move in as room returns.
        if (manager->Waiting() > 0 && stream->IsRunning()) manager->flush();
    }
    const uint32_t mainChannel = stream->dmaChannel < VNHW_DMA_STATE::kChannels ? stream->dmaChannel : channel;
    if (PacketAlignmentError(record, mainChannel))
        VNLOG_STREAM_HANDLER(Poco::Message::PRIO_WARNING, "**** ignoring read_packet_alignment result 0x%X, channel %u",
                             1u, channel);
    // A stopped stream gets no frames, whatever the alignment check said.
    if (!stream->IsRunning()) return;

    // Only this thread writes the record, and the callbacks read it here:
    // it is the one of the frame being delivered.
    if (details != nullptr) frame->SetHwMsgDetails(*details);
    stream->latestSequenceNumber.store(sequence);
    frame->DmaCacheSynchronize();
    frame->SetInstantFPS(stream->instantFrameRate.load());

    const VNHW_DMA_CALLBACK callback = record.dma.frameCallback.load();
    if (callback != nullptr) {
        if (stream->flushBeforeCallback) VNHW_DMAStreamFrameFlush(stream);
        t_deliveringRecord = &record;
        t_deliveringChannel = static_cast<int>(channel);
        callback(DmaCallbackPapams{stream, sequence, record.dma.frameCallbackContext.load(), 0});
        t_deliveringChannel = -1;
        t_deliveringRecord = nullptr;
        // The callback may have released the stream.
        if (VNHW_AtomicLoad(record.dmaStreams[channel]) != stream) return;
        if (stream->flushAfterCallback) VNHW_DMAStreamFrameFlush(stream);
    }
    if (stream->IsRunning()) frame->DmaDataRefresh();
}

// A received-frame record: to the statistics recorder of the stream in the
// slot of the record's main channel.
void RecordReceivedFrame(VNHW_HANDLE_STRUCT& record, const StreamThreadHandler::Message& message) {
    const uint32_t mainChannel = static_cast<uint32_t>((message.value >> 32) & kChannelMask);
    if (mainChannel >= VNHW_DMA_STATE::kChannels) return;
    VNHW_StreamSlotReader reader(record, mainChannel);
    VNHWDMA_STREAM* stream = reader.get();
    if (stream == nullptr) return;
    stream->RecordReceivedFrame(static_cast<uint32_t>(message.value & kChannelMask),
                                static_cast<uint32_t>((message.value >> kSequenceShift) & kChannelMask),
                                message.Timestamp());
}

}  // namespace

bool VNHW_IsDeliveringOn(const VNHW_HANDLE_STRUCT& record, size_t channel) {
    return t_deliveringRecord == &record && t_deliveringChannel == static_cast<int>(channel);
}

StreamThreadHandler::StreamThreadHandler(VNHW_HANDLE_STRUCT& device) : m_device(device) {}

StreamThreadHandler::~StreamThreadHandler() {
    threadDelete();
    // A thread detached by a stop on itself may still be on its way out: the
    // handler it uses goes only after it ended (unless this is that thread).
    std::unique_lock<std::mutex> lock(m_liveLock);
    if (m_detachedThread != std::this_thread::get_id()) m_threadEnded.wait(lock, [this] { return m_liveThreads == 0; });
}

bool StreamThreadHandler::HasThread() const { return m_thread.joinable(); }

int StreamThreadHandler::LiveThreads() const {
    std::lock_guard<std::mutex> lock(m_liveLock);
    return m_liveThreads;
}

void StreamThreadHandler::SignalReady() {
    const uint32_t number = kMessageNumberBase + static_cast<uint32_t>(m_streamId);
    MSG message{};
    PeekMessage(&message, nullptr, number, number, PM_NOREMOVE);
    m_threadId.store(neosmart::peGetCurrentThreadId());
    std::lock_guard<std::mutex> lock(m_readinessLock);
    if (m_readinessEvent == nullptr) return;
    if (!SetEvent(m_readinessEvent)) {
        VNLOG_STREAM_HANDLER(Poco::Message::PRIO_ERROR, "cannot set readiness event");
        return;
    }
    VNLOG_STREAM_HANDLER(Poco::Message::PRIO_TRACE, "readiness event has been set");
}

int StreamThreadHandler::threadCreate(int streamId, ThreadFunction function) {
    if (m_thread.joinable()) {
        VNLOG(Poco::Message::PRIO_WARNING, "Thread is already runnning");
        return 0;
    }
    m_streamId = streamId;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Creating stream handler thread");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't create handler's pipe");
        return 0;
    }
    // The interrupt path writes from signal context: it must never block.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    m_pipeRead.store(fds[0]);
    m_pipeWrite.store(fds[1]);
    m_threadId.store(0);
    m_running.store(true);
    HANDLE readiness = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (readiness == nullptr)
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot create VNHW_DescriptorStreamHandler readiness event\n");
    VNLOG(Poco::Message::PRIO_DEBUG, "threadCreateEvent: %p", readiness);
    {
        std::lock_guard<std::mutex> lock(m_readinessLock);
        m_readinessEvent = readiness;
    }
    {
        std::lock_guard<std::mutex> lock(m_liveLock);
        ++m_liveThreads;
    }
    m_thread = std::thread([this, function] {
        function(this);
        std::lock_guard<std::mutex> lock(m_liveLock);
        --m_liveThreads;
        m_threadEnded.notify_all();
    });

    if (readiness == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "VNHW_DescriptorStreamHandler hasn't been tested for receive posted messages(loadDescriptorsEvent wasn't "
              "allocated properly)\n");
        return 0;
    }
    const DWORD waited = WaitForSingleObject(readiness, kReadinessWaitMs);
    {
        std::lock_guard<std::mutex> lock(m_readinessLock);
        m_readinessEvent = nullptr;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "ClosingHandle: %p", readiness);
    CloseHandle(readiness);
    if (waited != WAIT_OBJECT_0)
        VNLOG(Poco::Message::PRIO_ERROR, "VNHW_DescriptorStreamHandler is not ready to receive posted messages\n");
    return 0;
}

void StreamThreadHandler::Message::AttachDetails(const VNHWMSG_DETAILS& details) {
    static_assert(sizeof detailsHead + sizeof detailsTail == sizeof(VNHWMSG_DETAILS), "the record fits the message");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&details);
    std::memcpy(detailsHead, bytes, sizeof detailsHead);
    std::memcpy(detailsTail, bytes + sizeof detailsHead, sizeof detailsTail);
    detailsAttached = 1;
}

bool StreamThreadHandler::Message::DetachDetails(VNHWMSG_DETAILS& details) const {
    if (detailsAttached != 1) return false;
    auto* bytes = reinterpret_cast<unsigned char*>(&details);
    std::memcpy(bytes, detailsHead, sizeof detailsHead);
    std::memcpy(bytes + sizeof detailsHead, detailsTail, sizeof detailsTail);
    return true;
}

void StreamThreadHandler::Message::SetTimestamp(uint64_t timestamp) {
    static_assert(sizeof detailsHead == sizeof timestamp, "the time stamp fits the record's head");
    std::memcpy(detailsHead, &timestamp, sizeof timestamp);
}

uint64_t StreamThreadHandler::Message::Timestamp() const {
    uint64_t timestamp = 0;
    std::memcpy(&timestamp, detailsHead, sizeof timestamp);
    return timestamp;
}

bool StreamThreadHandler::WriteMessage(uint64_t value, uint64_t kind, const VNHWMSG_DETAILS* details,
                                       uint64_t timestamp) {
    const int fd = m_pipeWrite.load();
    if (fd < 0) return false;
    Message message{};
    message.number = kMessageNumberBase + static_cast<uint32_t>(m_streamId);
    message.value = value;
    message.kind = kind;
    if (details != nullptr) message.AttachDetails(*details);
    if (kind == KIND_STATISTICS) message.SetTimestamp(timestamp);
    // Messages are shorter than PIPE_BUF, so a write is all or nothing.
    return write(fd, &message, sizeof(message)) == static_cast<ssize_t>(sizeof(message));
}

bool StreamThreadHandler::threadSendMsg(uint32_t value, uint16_t flags, const VNHWMSG_DETAILS* details) {
    (void)flags;
    if (WriteMessage(value, KIND_FRAME, details)) return true;
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) VNLOG(Poco::Message::PRIO_ERROR, "Writing to pipe's end #1");
    return false;
}

bool StreamThreadHandler::threadSendStatistics(uint32_t mainChannel, uint32_t channel, uint32_t frameId,
                                               uint64_t timestamp) {
    const uint64_t value = (uint64_t{mainChannel & kChannelMask} << 32) |
                           (uint64_t{frameId & kChannelMask} << kSequenceShift) | (channel & kChannelMask);
    return WriteMessage(value, KIND_STATISTICS, nullptr, timestamp);
}

int StreamThreadHandler::threadDelete() {
    m_running.store(false);
    if (!m_thread.joinable()) {
        CloseThreadStopEvent();
        return 0;
    }
    // The thread leaves its loop after the message it reads next; the stop
    // message wakes it when its pipe is empty.
    if (!WriteMessage(0, KIND_STOP) && errno != EAGAIN) {
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true)) VNLOG(Poco::Message::PRIO_ERROR, "Writing to pipe's end #1");
    }
    if (m_thread.get_id() == std::this_thread::get_id()) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Call in the context of descriptorStreamHandlerThread itself %p of DMA channel %d",
              static_cast<void*>(this), m_streamId);
        {
            std::lock_guard<std::mutex> lock(m_liveLock);
            m_detachedThread = m_thread.get_id();
        }
        m_thread.detach();
        CloseThreadStopEvent();
        t_stoppedItself = true;
        return 0;
    }
    m_thread.join();
    m_threadId.store(0);
    CloseThreadStopEvent();
    return 0;
}

void StreamThreadHandler::CloseThreadStopEvent() {
    CloseFd(m_pipeWrite);
    CloseFd(m_pipeRead);
}

uint32_t VNHW_DescriptorStreamHandler(void* argument) {
    StreamThreadHandler& handler = *static_cast<StreamThreadHandler*>(argument);
    VNHW_HANDLE_STRUCT& record = handler.Device();
    VNSetThreadSchedulingFromSettings("VNHW_DescriptorStreamHandler", g_descriptorStreamHandlerLogger, __LINE__);
    const uint32_t number = StreamThreadHandler::kMessageNumberBase + static_cast<uint32_t>(handler.StreamId());
    const long tid = syscall(SYS_gettid);
    VNLoggerScopeHandler<char> scope(
        g_descriptorStreamHandlerLogger, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, Poco::Message::PRIO_INFORMATION,
        "threadMsgEventNumber: %u, device N : %zu, threadStreamId: %u, threadID: %u (0x%X)", number,
        static_cast<size_t>(record.boardIndex), static_cast<unsigned>(handler.StreamId()), static_cast<unsigned>(tid),
        static_cast<unsigned>(tid));
    const int fd = handler.ReadEnd();
    handler.SignalReady();

    while (handler.IsRunning()) {
        StreamThreadHandler::Message message{};
        const ssize_t n = ReadMessage(fd, message);
        if (n != static_cast<ssize_t>(sizeof(message))) {
            VNLOG_STREAM_HANDLER(Poco::Message::PRIO_ERROR, "pipe protocol error: %d bytes read", static_cast<int>(n));
            break;
        }
        if (message.kind == StreamThreadHandler::KIND_STOP) {
            VNLOG_STREAM_HANDLER(Poco::Message::PRIO_DEBUG, "Received stop event for Thread %u", number);
            // The pipe is closed by threadDelete once the thread has ended.
            MSG cleared{};
            while (PeekMessage(&cleared, reinterpret_cast<HWND>(-1), number, number, PM_REMOVE)) {
            }
            VNLOG_STREAM_HANDLER(
                Poco::Message::PRIO_DEBUG,
                "Finished while(PeekMessage(&msgClear, (HWND)-1, threadMsgEventNumber, threadMsgEventNumber, "
                "PM_REMOVE)){}, thread %u",
                number);
            break;
        }
        if (message.kind == StreamThreadHandler::KIND_STATISTICS) {
            RecordReceivedFrame(record, message);
            continue;
        }
        if (message.kind != StreamThreadHandler::KIND_FRAME) {
            VNLOG_STREAM_HANDLER(Poco::Message::PRIO_ERROR, "pipe protocol error %d", static_cast<int>(n));
            break;
        }
        const uint32_t channel = static_cast<uint32_t>(message.value & kChannelMask);
        const uint32_t sequence = static_cast<uint32_t>((message.value >> kSequenceShift) & kChannelMask);
        if (channel >= VNHW_DMA_STATE::kChannels) {
            VNLOG_STREAM_HANDLER(Poco::Message::PRIO_ERROR, "Msg from wrong dma channel %u has arrived, thread %u",
                                 channel, number);
            continue;
        }
        VNHWMSG_DETAILS details;
        DeliverFrame(record, channel, sequence, message.DetachDetails(details) ? &details : nullptr);
        // Reading on would take the messages of the next handler thread.
        if (t_stoppedItself) break;
    }
    // The thread ends at once: a stop joins it (and only then closes its
    // pipe), so nothing it still reads or writes needs a grace period.
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Thread for stream has ended: %u", number);
    return 0;
}

StreamThreadHandler& VNHW_StreamHandlerOf(VNHW_HANDLE_STRUCT& record, uint32_t channel) {
    if (record.singleStreamHandler || channel >= VNHW_DMA_STATE::kChannels)
        return *record.dma.handlers[VNHW_DMA_STATE::kSingleHandler];
    return *record.dma.handlers[channel];
}

BOOL VN_PostThreadMessage(std::thread& thread, StreamThreadHandler& handler, uint32_t message, uint64_t wParam,
                          int64_t lParam) {
    (void)thread;
    const DWORD id = handler.ThreadId();
    return id != 0 ? PostThreadMessage(id, message, wParam, lParam) : FALSE;
}

void VNHW_ResetStreamHandlerMessages(VNHW_HANDLE_STRUCT& record, uint32_t channel) {
    const DWORD id = VNHW_StreamHandlerOf(record, channel).ThreadId();
    if (id != 0) ResetThreadMsgQueue(id);
}

void VNHW_StartSingleStreamHandler(VNHW_HANDLE_STRUCT& record) {
    record.dma.handlers[VNHW_DMA_STATE::kSingleHandler]->threadCreate(static_cast<int>(VNHW_DMA_STATE::kSingleHandler),
                                                                      VNHW_DescriptorStreamHandler);
}

void VNHW_StopSingleStreamHandler(VNHW_HANDLE_STRUCT& record) {
    record.dma.handlers[VNHW_DMA_STATE::kSingleHandler]->threadDelete();
}

VNHWSTATUS VNHW_DMACallbackRegister(VNHWHANDLE handle, VNHW_DMA_CALLBACK callback, HOST_DMA_CALLBACK_DETAILS* details,
                                    void* context) {
    (void)details;
    if (!VNHW_IsHandleInRange(handle)) return HW_NOT_FOUND;
    VNHW_HANDLE_STRUCT& record = VNHW_RecordOf(handle);
    const bool facility = VNHW_DmaFacilityEnabled(record);
    if (record.interruptEnableLaziness == 1) {
        if (!facility) {
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_FACILITY_DISABLED (0x%X)", HW_FACILITY_DISABLED);
            return HW_FACILITY_DISABLED;
        }
        VNHW_LazyInterruptEnable(record);
    }
    if (record.interruptEnableLaziness < 2 && !facility) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_FACILITY_DISABLED (0x%X)", HW_FACILITY_DISABLED);
        return HW_FACILITY_DISABLED;
    }
    record.dma.frameCallbackContext.store(context);
    record.dma.frameCallback.store(callback);
    return HW_OK;
}
