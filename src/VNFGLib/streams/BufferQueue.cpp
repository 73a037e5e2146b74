// Sending announced buffers to their stream's queues.

#include <atomic>

#include "VNFlexMutex.h"
#include "VNFrameMemoryDescriptor.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/LibrarySettings.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "streams/BufferCalls.h"
#include "streams/FGSTREAM.h"

static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger("VNFGLib", "VNFG_BufferToQueue", VNLOG_LEVEL_INHERIT);

namespace {

// One process-wide lock over every transition of every stream.
VN_FlexMutex& QueueLock() {
    // Built on first use, so the lock type is read from the settings once and stays the same for
    // the life of the process.
    static VN_FlexMutex s_lock(static_cast<VN_FlexMutex::Impl>(VNFGLib_InitSettings().buffersQueueLockType),
                               "BuffersQueue");
    return s_lock;
}

// Refusals that repeat are logged the first time in the process only.
std::atomic<bool> s_stopLogged{false};
std::atomic<bool> s_inputLogged{false};
std::atomic<bool> s_autoLogged{false};
std::atomic<bool> s_modeChangeLogged{false};

// The exchange sets the mark and returns its old value in one step, so of several threads arriving
// together exactly one gets true. The marks are shared by all streams and are not reset here.
bool First(std::atomic<bool>& mark) { return !mark.exchange(true); }

FGSTATUS QueueRefused(FGSTATUS status) {
    VNFG_LOG_EXIT_ERROR(StreamCheckName(status), status);
    return status;
}

// Decides by the buffer's flags whether it may be queued, updates them and hands the buffer to the
// hardware layer. All of this happens under one lock; otherwise two threads could both find the
// buffer free and append it twice.
FGSTATUS Transition(const ResolvedStream& resolved, STREAM_BUFFER_HANDLE handle, VN_ACQ_QUEUE_TYPE destination,
                    bool internal) {
    FGSTREAM& stream = *resolved.stream;
    std::lock_guard<VN_FlexMutex> guard(QueueLock());
    const std::shared_ptr<VNFrameMemoryDescriptor> frame = FindBuffer(stream, BufferIdOf(handle));
    if (!frame) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unknown streamBufferHandle 0x%lX", static_cast<unsigned long>(handle));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // A copy taken under the lock: the tests below judge the state on entry, not the changes made
    // afterwards.
    const uint32_t flags = frame->GetFlags();
    switch (destination) {
    case VN_ACQ_QUEUE_INPUT:
        if ((flags & BUFFER_FLAG_QUEUED) != 0) {
            if (First(s_inputLogged))
                VNLOG(Poco::Message::PRIO_ERROR,
                      "Returning error FGSTATUS_BUFFER_ALREADY_IN_INPUT_QUEUE, streamBufferHandle 0x%lX",
                      static_cast<unsigned long>(handle));
            return FGSTATUS_BUFFER_ALREADY_IN_INPUT_QUEUE;
        }
        // A buffer can carry the automatic mark without waiting in the queue. Queuing it as INPUT
        // makes it an ordinary one, going from AUTO alone to QUEUED alone. If the mark stayed, a
        // later request for AUTO would be refused even while the buffer was idle.
        if ((flags & BUFFER_FLAG_AUTO) != 0) {
            if (First(s_modeChangeLogged))
                VNLOG(Poco::Message::PRIO_WARNING,
                      "Change frame queue mode from VN_ACQ_QUEUE_AUTO to VN_ACQ_QUEUE_INPUT, streamBufferHandle 0x%lX",
                      static_cast<unsigned long>(handle));
            frame->RemoveFlags(BUFFER_FLAG_AUTO);
        }
        // The flag is set before the hand-over, so the buffer is already marked as waiting when
        // the hardware layer receives it.
        frame->AddFlags(BUFFER_FLAG_QUEUED);
        VNHW_DMAStreamFrameToQueue(resolved.grabber->hwHandle, &stream.dmaStream, frame);
        return FGSTATUS_OK;
    // The frame path's re-queue skips the refusal below because its buffer still carries the AUTO
    // mark from the first time. Without that exemption an automatic buffer could not go round
    // again. An application's request is refused if either mark is set.
    case VN_ACQ_QUEUE_AUTO:
        // A buffer that already waits (as INPUT or AUTO) is not appended twice.
        if (!internal && (flags & (BUFFER_FLAG_AUTO | BUFFER_FLAG_QUEUED)) != 0) {
            if (First(s_autoLogged))
                VNLOG(Poco::Message::PRIO_ERROR,
                      "Returning error FGSTATUS_BUFFER_ALREADY_IN_INPUT_QUEUE, streamBufferHandle 0x%lX",
                      static_cast<unsigned long>(handle));
            return FGSTATUS_BUFFER_ALREADY_IN_INPUT_QUEUE;
        }
        frame->AddFlags(BUFFER_FLAG_QUEUED | BUFFER_FLAG_AUTO);
        VNHW_DMAStreamFrameToQueue(resolved.grabber->hwHandle, &stream.dmaStream, frame);
        return FGSTATUS_OK;
    // These are known queue types but not places a caller can send a buffer to, so they get a
    // status of their own, apart from the unknown values handled by default.
    case VN_ACQ_QUEUE_OUTPUT:
    case VN_ACQ_QUEUE_UNQUEUED:
        VNLOG(Poco::Message::PRIO_ERROR, "(%s) for streamBufferHandle 0x%lX",
              destination == VN_ACQ_QUEUE_OUTPUT ? "VN_ACQ_QUEUE_OUTPUT" : "VN_ACQ_QUEUE_UNQUEUED",
              static_cast<unsigned long>(handle));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_DESTINATION_QUEUE_NOT_SUPPORTED", FGSTATUS_DESTINATION_QUEUE_NOT_SUPPORTED);
        return FGSTATUS_DESTINATION_QUEUE_NOT_SUPPORTED;
    default:
        VNLOG(Poco::Message::PRIO_ERROR, "(%d) for streamBufferHandle 0x%lX", static_cast<int>(destination),
              static_cast<unsigned long>(handle));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
}

}  // namespace

// Finds the stream from the buffer handle itself, then continues in the overload that takes a
// resolved stream.
FGSTATUS BufferToQueue(STREAM_BUFFER_HANDLE handle, VN_ACQ_QUEUE_TYPE destination, bool internal) {
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(StreamOfBuffer(handle), true, &resolved);
    if (check != FGSTATUS_OK) return QueueRefused(check);
    return BufferToQueue(resolved, handle, destination, internal);
}

FGSTATUS BufferToQueue(const ResolvedStream& resolved, STREAM_BUFFER_HANDLE handle, VN_ACQ_QUEUE_TYPE destination,
                       bool internal) {
    // The camera may have closed or lost its link since the stream was
    // resolved: the handle check's camera tests, again.
    if (!resolved.camera->opened.load()) return QueueRefused(FGSTATUS_CAMERA_NOT_OPENED);
    if (resolved.camera->connectionLost.load() != 0) return QueueRefused(FGSTATUS_CAMERA_NOT_CONNECTED);
    // While a stop is running no buffer is added, whether the request comes from the application
    // or the frame path. Callers may repeat this for each frame, so it is logged once.
    if (resolved.camera->stopInProgress.load()) {
        if (First(s_stopLogged))
            VNLOG(Poco::Message::PRIO_ERROR,
                  "Stop in progress, cannot put buffer to queue, streamBufferHandle 0x%lX, Returning error "
                  "FGSTATUS_BUSY (0x3003)",
                  static_cast<unsigned long>(handle));
        return FGSTATUS_BUSY;
    }
    return Transition(resolved, handle, destination, internal);
}

FGSTATUS VNFG_BufferToQueue(STREAM_BUFFER_HANDLE handle, VN_ACQ_QUEUE_TYPE dstQueue) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "streamBufferHandle=0x%lx, dstQueue=%d", static_cast<unsigned long>(handle),
                    static_cast<int>(dstQueue));
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(StreamOfBuffer(handle), true, &resolved);
    if (check != FGSTATUS_OK) return QueueRefused(check);
    // Support for queued buffers is asked only in the exported calls; the frame path reaches
    // BufferToQueue without this test.
    if (resolved.grabber->queuedBuffersSupported != 1) return FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED;
    // The stream just resolved is the buffer's: a consumer queues a buffer per frame.
    return BufferToQueue(resolved, handle, dstQueue, false);
}

// Tries each buffer of the stream in turn. The returned status covers the stream and the grabber,
// not the single buffers: if one of four already waits, the other three are queued and the result
// is still FGSTATUS_OK.
FGSTATUS VNFG_BufferQueueAll(STREAM_HANDLE handle, VN_ACQ_QUEUE_TYPE srcQueue, VN_ACQ_QUEUE_TYPE dstQueue) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG(Poco::Message::PRIO_DEBUG, "Entry streamHandle=0x%x, srcQueue=%d, dstQueue=%d", handle,
          static_cast<int>(srcQueue), static_cast<int>(dstQueue));
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return QueueRefused(check);
    if (resolved.grabber->queuedBuffersSupported != 1) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED for grabber %u",
              resolved.grabberIndex);
        return FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED;
    }
    // The ids are copied first, so the queuing calls do not run inside an iteration over the
    // stream's own container. Each call resolves the handle again and so notices a camera that
    // closes halfway through.
    std::vector<uint64_t> ids;
    for (const auto& entry : resolved.stream->dmaStream.buffers) ids.push_back(entry.first);
    for (uint64_t id : ids) BufferToQueue(MakeBufferHandle(handle, id), dstQueue, false);
    return FGSTATUS_OK;
}

// Links the buffers the stream holds at the time of the call; a hardware failure of any kind is
// reported as FGSTATUS_UNKNOWN_ERROR.
FGSTATUS VNFG_StreamLinkFramesContinuously(STREAM_HANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "stream 0x%X", handle);
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return QueueRefused(check);
    if (VNHW_DMAStreamLinkFrameContinuously(resolved.grabber->hwHandle, &resolved.stream->dmaStream) != HW_OK) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
        return FGSTATUS_UNKNOWN_ERROR;
    }
    return FGSTATUS_OK;
}
