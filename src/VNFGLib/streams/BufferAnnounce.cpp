// Announcing frame buffers to a stream and revoking them.

#include <mutex>
#include <vector>

#include "VNFrameMemoryDescriptor.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/LibrarySettings.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "streams/BufferCalls.h"
#include "streams/FGSTREAM.h"

static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger("VNFGLib", "BufferAnnounce", VNLOG_LEVEL_INHERIT);

namespace {

// Logs a failed handle check under the name StreamCheckName gives it and hands the same status
// back, so a caller can refuse in one return statement.
FGSTATUS AnnounceRefused(FGSTATUS status) {
    VNFG_LOG_EXIT_ERROR(StreamCheckName(status), status);
    return status;
}

// The exact-size check of the public announce calls.
FGSTATUS CheckPayloadSize(STREAM_HANDLE stream, size_t offered) {
    size_t expected = 0;
    size_t size = sizeof expected;
    // This query can adopt a geometry change, which takes the stream's geometryLock. The check
    // must therefore run before BufferAnnounceChunks locks that mutex, never while it is held.
    const FGSTATUS status = VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &expected, &size, nullptr);
    if (status != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    // The setting waives only the comparison: the query above must still succeed. Without it the
    // sizes must be equal, as a larger buffer is refused too.
    if (VNFGLib_LoadSettings().allowBufferAnnounceSizeMismatch != 0 || offered == expected) return FGSTATUS_OK;
    VNLOG(Poco::Message::PRIO_ERROR, "Allocated buffer size %zu does not match the expected size %ld", offered,
          static_cast<long>(expected));
    // The status tells the caller the direction of the mismatch: with 1000 bytes expected, 900
    // gives FGSTATUS_BUFFER_TOO_SMALL and 1100 gives FGSTATUS_BUFFER_UNSUPPORTED_SIZE.
    const FGSTATUS refused = offered < expected ? FGSTATUS_BUFFER_TOO_SMALL : FGSTATUS_BUFFER_UNSUPPORTED_SIZE;
    VNFG_LOG_EXIT_ERROR(
        "(iSize < frameExpectedDataSize) ? FGSTATUS_BUFFER_TOO_SMALL : FGSTATUS_BUFFER_UNSUPPORTED_SIZE", refused);
    return refused;
}

// Only the value 1 counts as support. The exported announce and revoke calls ask this before they
// touch a buffer; the internal announce functions do not repeat the question.
FGSTATUS CheckQueuedBuffers(const ResolvedStream& resolved) {
    if (resolved.grabber->queuedBuffersSupported == 1) return FGSTATUS_OK;
    VNLOG(Poco::Message::PRIO_ERROR, "Returning FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED for grabber %u",
          resolved.grabberIndex);
    return FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED;
}

}  // namespace

// Compares the ranges by their first and last bytes, so neighbours do not overlap: 0x100 bytes at
// 0x1000 end at 0x10FF, and a block starting at 0x1100 passes. An empty range at the very start of
// another block does not overlap it, but one strictly inside it does.
bool IsMemoryOverlapped(const void* a, size_t aSize, const void* b, size_t bSize) {
    const int64_t first = reinterpret_cast<int64_t>(a);
    const int64_t second = reinterpret_cast<int64_t>(b);
    return first <= second + static_cast<int64_t>(bSize) - 1 && second <= first + static_cast<int64_t>(aSize) - 1;
}

// The common last step of the announce paths: it passes the chunks to the hardware layer and turns
// the id it gets back into a public handle. Sizes and overlaps are not tested here, so tests of
// that kind belong in the callers. It takes a plain handle and therefore resolves the stream
// again.
FGSTATUS BufferAnnounceChunks(STREAM_HANDLE handle, const _BUFFER_DATA_CHUNK* chunks, size_t count, void* pPrivate,
                              STREAM_BUFFER_HANDLE* pBufferHandle, uint32_t memoryKind) {
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return AnnounceRefused(check);
    FGSTREAM& stream = *resolved.stream;
    // The feature is read only on a grabber that supports the callback, and both must agree. The
    // answer is fixed for the buffer at announcement, so switching the feature later does not
    // reach the parameters already passed.
    const bool frameStart =
        resolved.grabber->frameStartCallbackSupported == 1 && GetGrabberValueBool(handle, "FrameStartCallbacks");
    uint64_t id = 0;
    VNHWSTATUS announced = HW_OK;
    {
        // A geometry change (a payload-size query adopts one) rebuilds the
        // layout under this lock: the buffer gets a whole layout, old or new.
        const std::lock_guard<std::mutex> geometry(stream.geometryLock);
        const VNHW_BufferAnnounceParams params{
            resolved.grabber->hwHandle, &stream.dmaStream, stream.layout, chunks, count, pPrivate, memoryKind,
            frameStart ? 1u : 0u};
        announced = VNHW_BufferAnnounce(params, &id);
    }
    // Any hardware failure is reported as FGSTATUS_MEMORY_ERROR; the precise code goes only to the
    // log. The caller's handle variable is left as it was.
    if (announced != HW_OK) {
        resolved.camera->lastErrorDescription = "Failed to pin frame to physical memory";
        VNLOG(Poco::Message::PRIO_ERROR, "Buffer hw announcment has failed with error: 0x%X", announced);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_MEMORY_ERROR", FGSTATUS_MEMORY_ERROR);
        return FGSTATUS_MEMORY_ERROR;
    }
    // The handle carries both the stream and the buffer id, which is how StreamOfBuffer and
    // BufferIdOf can later take it apart. A null pBufferHandle is accepted here because
    // VNFG_BufferSubmit does not ask for the handles.
    const STREAM_BUFFER_HANDLE buffer = MakeBufferHandle(handle, id);
    if (pBufferHandle != nullptr) *pBufferHandle = buffer;
    VNLOG(Poco::Message::PRIO_DEBUG, "Successfull buffer announcement with handle=0x%lx",
          static_cast<unsigned long>(buffer));
    return FGSTATUS_OK;
}

// Announces one contiguous block. It adds the overlap and size-step tests, then wraps the block in
// a single chunk for BufferAnnounceChunks. The payload size is not compared here; that is left to
// the exported calls.
FGSTATUS BufferAnnounce(STREAM_HANDLE handle, void* memory, size_t size, void* pPrivate,
                        STREAM_BUFFER_HANDLE* pBufferHandle, uint32_t memoryKind) {
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return AnnounceRefused(check);
    FGSTREAM& stream = *resolved.stream;
    VNLOG(Poco::Message::PRIO_DEBUG, "streamHandle: 0x%X, pFrameMemory: 0x%p, iSize: %zu", handle, memory, size);
    // The new block is compared with each buffer of this stream only, not with those of other
    // streams. The scan is linear, so announcing 16 buffers costs 0 + 1 + ... + 15 = 120
    // comparisons.
    for (const auto& entry : stream.dmaStream.buffers) {
        const VNFrameMemoryDescriptor& other = *entry.second;
        if (!IsMemoryOverlapped(memory, size, other.GetBufferPtr(), other.GetBufferSize())) continue;
        VNLOG(Poco::Message::PRIO_ERROR, "memory ovelap with previously announced buffer pFrameMemory: 0x%p, iSize: %d",
              other.GetBufferPtr(), static_cast<int>(other.GetBufferSize()));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_BUFFER_MEMORY_OVERLAP", FGSTATUS_BUFFER_MEMORY_OVERLAP);
        return FGSTATUS_BUFFER_MEMORY_OVERLAP;
    }
    // An alignment of 0 means no constraint; using 1 instead avoids a division by zero and accepts
    // every size. With 4096, a size of 8192 passes, while 10000 leaves 1808 and is refused. The
    // test covers the size, not the start address.
    const uint64_t increment = stream.dmaStream.requiredAlignment != 0 ? stream.dmaStream.requiredAlignment : 1;
    if (size % increment != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Buffer size %lu is not divisibile by %lu", static_cast<unsigned long>(size),
              static_cast<unsigned long>(increment));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_BUFFER_UNSUPPORTED_SIZE", FGSTATUS_BUFFER_UNSUPPORTED_SIZE);
        return FGSTATUS_BUFFER_UNSUPPORTED_SIZE;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Buffer details: streamHandle 0x%X size %d", handle, static_cast<int>(size));
    const _BUFFER_DATA_CHUNK chunk{memory, size};
    return BufferAnnounceChunks(handle, &chunk, 1, pPrivate, pBufferHandle, memoryKind);
}

// Announces a buffer whose memory the library provides, by passing a chunk with a null address. No
// overlap scan is needed, as the memory does not exist yet.
FGSTATUS BufferAllocAndAnnounce(STREAM_HANDLE handle, size_t size, void* pPrivate, STREAM_BUFFER_HANDLE* pBufferHandle,
                                bool /*unused*/) {
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return AnnounceRefused(check);
    FGSTREAM& stream = *resolved.stream;
    const uint64_t increment = stream.dmaStream.requiredAlignment != 0 ? stream.dmaStream.requiredAlignment : 1;
    // A size of 0 passes this test, since 0 is a multiple of everything, and is replaced by the
    // stream's frame size below.
    if (size % increment != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Buffer size %lu is not divisibile by %lu", static_cast<unsigned long>(size),
              static_cast<unsigned long>(increment));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_BUFFER_UNSUPPORTED_SIZE", FGSTATUS_BUFFER_UNSUPPORTED_SIZE);
        return FGSTATUS_BUFFER_UNSUPPORTED_SIZE;
    }
    // A size that differs from the frame size only draws a warning at this level and is still
    // used. The strict comparison is made by VNFG_BufferAllocAndAnnounce before it calls here.
    const size_t payload = stream.frameSize;
    if (size != 0 && size != payload)
        VNLOG(Poco::Message::PRIO_WARNING, "Effective allocation size %zu doesn't match stream configuration %zu", size,
              payload);
    // The hardware layer allocates library memory itself (page-aligned) when
    // the chunk has no address, and frees it with the buffer.
    const size_t allocation = size != 0 ? size : payload;
    const _BUFFER_DATA_CHUNK chunk{nullptr, allocation};
    return BufferAnnounceChunks(handle, &chunk, 1, pPrivate, pBufferHandle, MEMORY_LIBRARY);
}

// The tests run from the handle to the grabber, the pointers and the size, and the first failure
// decides the status. The overlap and alignment tests follow in BufferAnnounce.
FGSTATUS VNFG_BufferAnnounce(STREAM_HANDLE handle, void* pFrameMemory, size_t size, void* pPrivate,
                             STREAM_BUFFER_HANDLE* pBufferHandle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "streamHandle 0x%X, pFrameMemory %p, size %zu, pBufferHandle %p", handle, pFrameMemory, size,
                    static_cast<void*>(pBufferHandle));
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return AnnounceRefused(check);
    if (CheckQueuedBuffers(resolved) != FGSTATUS_OK) return FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED;
    // A null address must stop here, because further down it would ask the hardware layer to
    // allocate memory of its own. The output pointer is required, since the application needs the
    // handle to queue or revoke the buffer.
    if (pBufferHandle == nullptr || pFrameMemory == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    const FGSTATUS size_ok = CheckPayloadSize(handle, size);
    if (size_ok != FGSTATUS_OK) return size_ok;
    return BufferAnnounce(handle, pFrameMemory, size, pPrivate, pBufferHandle, MEMORY_APPLICATION);
}

FGSTATUS VNFG_BufferAnnounceChunks(STREAM_HANDLE handle, const _BUFFER_DATA_CHUNK* pDataChunkArr, size_t nChunks,
                                   void* pPrivate, STREAM_BUFFER_HANDLE* pBufferHandle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "streamHandle 0x%X, pDataChunkArr %p, nChunks %zu, pBufferHandle %p", handle,
                    static_cast<const void*>(pDataChunkArr), nChunks, static_cast<void*>(pBufferHandle));
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return AnnounceRefused(check);
    if (CheckQueuedBuffers(resolved) != FGSTATUS_OK) return FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED;
    // A null array is accepted only together with a count of 0. The total is then 0, and the size
    // check decides.
    if (pBufferHandle == nullptr || (pDataChunkArr == nullptr && nChunks != 0)) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    size_t total = 0;
    // Only the sum has to match the payload: chunks of 4096 and 2048 bytes count as one buffer of
    // 6144.
    for (size_t i = 0; i < nChunks; ++i) total += pDataChunkArr[i].size;
    const FGSTATUS size_ok = CheckPayloadSize(handle, total);
    if (size_ok != FGSTATUS_OK) return size_ok;
    return BufferAnnounceChunks(handle, pDataChunkArr, nChunks, pPrivate, pBufferHandle, MEMORY_APPLICATION);
}

// A size of 0 gets past the size check only if mismatches are allowed or the expected size is
// itself 0; BufferAllocAndAnnounce then picks the frame size. A null pBufferHandle is accepted,
// unlike in the other two exported announce calls.
FGSTATUS VNFG_BufferAllocAndAnnounce(STREAM_HANDLE handle, size_t size, void* pPrivate,
                                     STREAM_BUFFER_HANDLE* pBufferHandle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return AnnounceRefused(check);
    if (CheckQueuedBuffers(resolved) != FGSTATUS_OK) return FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED;
    const FGSTATUS size_ok = CheckPayloadSize(handle, size);
    if (size_ok != FGSTATUS_OK) return size_ok;
    return BufferAllocAndAnnounce(handle, size, pPrivate, pBufferHandle, false);
}

// Sets up a whole stream in one call: it creates the stream, announces the caller's buffers and
// links them continuously. The result is all or nothing, as a failure on the way deletes the
// stream again.
FGSTATUS VNFG_BufferSubmit(CAMHANDLE camera, STREAM_HANDLE* pStreamHandle, void** buffers, uint32_t frames,
                           uint32_t bufferSize, int mode) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    ResolvedStream resolved;
    // No stream exists yet, so the check goes through the camera handle.
    const FGSTATUS check = ResolveStreamCamera(camera, true, &resolved);
    if (check != FGSTATUS_OK) return AnnounceRefused(check);
    if (mode != 1 || pStreamHandle == nullptr || buffers == nullptr) return FGSTATUS_INVALID_VALUE;
    // From here on this call must clean up after itself: a later failure has to reach the
    // StreamDelete at the end, so do not add an early return below.
    const FGSTATUS created = StreamCreate(camera, pStreamHandle, 0);
    if (created != FGSTATUS_OK) return created;
    const STREAM_HANDLE handle = *pStreamHandle;
    uint32_t count = frames;
    if (count != 0) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Using passed value of 'frames' %d", count);
    } else {
        // With frames at 0 the count comes from the feature, so the caller's array must hold that
        // many pointers: a value of 32 reads buffers[0] to buffers[31]. An unreadable or
        // non-positive value falls back to 16.
        const int64_t value = GetGrabberValueInt(camera, "FramesPerStream");
        if (value == INT64_MAX || value <= 0) {
            count = 16;
            VNLOG(Poco::Message::PRIO_WARNING, "Couldn't read cameara parameter '%s', using default value %d",
                  "FramesPerStream", count);
        } else {
            count = static_cast<uint32_t>(value);
            VNLOG(Poco::Message::PRIO_INFORMATION, "Using camera's parameter '%s' %d", "FramesPerStream", count);
        }
    }
    // The caller's buffers are application memory, pinned by the hardware
    // layer: their addresses are never handed to the board as physical ones.
    // The first that cannot be announced fails the call.
    FGSTATUS status = FGSTATUS_OK;
    // The individual buffer handles are not reported; the caller gets only the stream handle. Each
    // buffer also sees those announced before it, so passing the same pointer twice fails with an
    // overlap.
    for (uint32_t i = 0; i < count && status == FGSTATUS_OK; ++i)
        status = BufferAnnounce(handle, buffers[i], bufferSize, nullptr, nullptr, MEMORY_APPLICATION);
    // Linking acts on the stream's whole set of buffers and so has to follow the last
    // announcement. The stream is resolved afresh because the first lookup was made before it was
    // created.
    ResolvedStream stream;
    if (status == FGSTATUS_OK && ResolveStream(handle, false, &stream) == FGSTATUS_OK &&
        VNHW_DMAStreamLinkFrameContinuously(stream.grabber->hwHandle, &stream.stream->dmaStream) != HW_OK)
        status = FGSTATUS_UNKNOWN_ERROR;
    // The caller's variable keeps the value of the deleted stream, so only the returned status
    // tells whether the handle can be used.
    if (status != FGSTATUS_OK) StreamDelete(handle);
    return status;
}

FGSTATUS VNFG_BufferRevoke(STREAM_HANDLE handle, STREAM_BUFFER_HANDLE buffer) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "streamHandle 0x%X, streamBufferHandle 0x%lX", handle, static_cast<unsigned long>(buffer));
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return AnnounceRefused(check);
    // Buffer ids are looked up within one stream. Without this test, a handle from another stream
    // could match a buffer here that happens to have the same id.
    if (StreamOfBuffer(buffer) != handle) {
        VNLOG(Poco::Message::PRIO_ERROR, "streamBufferHandle 0x%lXis not assosiated with streamHandle 0x%X",
              static_cast<unsigned long>(buffer), handle);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_HANDLE_DOES_NOT_MATCH_CONFIG", FGSTATUS_HANDLE_DOES_NOT_MATCH_CONFIG);
        return FGSTATUS_HANDLE_DOES_NOT_MATCH_CONFIG;
    }
    if (CheckQueuedBuffers(resolved) != FGSTATUS_OK) return FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED;
    FGSTREAM& stream = *resolved.stream;
    // Buffers of a locked stream stay announced; the caller has to wait until the stream is
    // unlocked and try again.
    if (stream.IsLocked()) {
        VNLOG(Poco::Message::PRIO_ERROR, "streamHandle 0x%X", handle);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_STREAM_IS_LOCKED", FGSTATUS_STREAM_IS_LOCKED);
        return FGSTATUS_STREAM_IS_LOCKED;
    }
    // The local shared pointer keeps the descriptor alive until this function returns, even when
    // the stream drops its own reference during the revoke.
    std::shared_ptr<VNFrameMemoryDescriptor> frame = FindBuffer(stream, BufferIdOf(buffer));
    if (!frame) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unknown streamBufferHandle 0x%lX", static_cast<unsigned long>(buffer));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    VNHW_BufferRevoke(&stream.dmaStream, frame);
    return FGSTATUS_OK;
}
