// The data stream calls: buffer announce, queue, revoke and information,
// queue operations, acquisition start and stop, stream information and close.

#include <cstdint>
#include <cstring>

#include "CallImplementations.h"
#include "BufferModule.h"
#include "CameraModule.h"
#include "EventModule.h"
#include "HandleChecks.h"
#include "InfoCalls.h"
#include "InterfaceModule.h"
#include "ModuleDescriptions.h"
#include "ProducerState.h"
#include "StreamModule.h"
#include "VNFGLib.h"
#include "VNLogger.h"
#include "streams/BufferCalls.h"

VNLOGGER_BIND_FILE();

namespace {

// The logger of the announce calls, a child of this file's logger.
VNPocoLogger* AnnounceLogger() {
    // The initializer runs once, on the first announce call, and C++ makes other threads wait for
    // it. Setting the level inside it means that a level given to this logger later is not
    // overwritten by the next call.
    static VNPocoLogger* logger = [] {
        VNPocoLogger& child = VNPocoLogger::get(VNLOG_FILE_LOGGER->name() + ".DSAnnounceBuffer");
        child.setLevel(Poco::Message::PRIO_DEBUG);
        return &child;
    }();
    return logger;
}

// The priority is tested first, so the arguments, Hex() conversions included, are not evaluated
// for a line that is not logged. The priority is also a template argument and must be a
// compile-time constant, and the format must be a string literal because the line prefix is joined
// to it. The do/while turns the macro into a single statement.
#define ANNOUNCE_LOG(prio, fmt, ...)                                                                     \
    do {                                                                                                 \
        if (VNLogEnabled(AnnounceLogger(), (prio)))                                                      \
            VNLOG_TO_PTR<(prio)>(AnnounceLogger(), __FUNCTION__, "[%d]: " fmt, __LINE__, ##__VA_ARGS__); \
    } while (0)

// The answer a consumer gets for the library's queue call. A buffer that
// already waits in the library's input queue is where the consumer wants it:
// the queue operations that discard buffers (DSFlushQueue) move them here but
// cannot take them out of the library's queue. A consumer may queue a buffer
// at any time, also while the library ends an acquisition (the last frame of
// a counted one, or a stop): the buffer waits in the input pool as every
// buffer queued before the stop does once the library has let go of them,
// and the next queue call hands it to the library again.
GC_ERROR QueueResult(FGSTATUS status) {
    // DSQueueBuffer puts a buffer back into its earlier pool for each answer other than
    // GC_ERR_SUCCESS. Moving a status into or out of the success group therefore also decides
    // whether the buffer stays in the input pool.
    switch (status) {
    case FGSTATUS_OK:
    case FGSTATUS_BUSY:
    case FGSTATUS_BUFFER_ALREADY_IN_INPUT_QUEUE: return GC_ERR_SUCCESS;
    case FGSTATUS_UNKNOWN_HANDLE: return GC_ERR_INVALID_HANDLE;
    case FGSTATUS_CAMERA_NOT_OPENED:
    case FGSTATUS_CAMERA_NOT_CONNECTED: return GC_ERR_NOT_AVAILABLE;
    case FGSTATUS_QUEUED_BUFFERS_NOT_SUPPORTED: return GC_ERR_NOT_IMPLEMENTED;
    default: return GC_ERR_ERROR;
    }
}

InfoAnswer StreamInfo(const StreamModule& stream, STREAM_INFO_CMD command) {
    // The number given to get_stream_info is the stream module's own selector and not the value of
    // the command, so the pairs here have to be kept in step with that method by hand. The data
    // type chosen beside it decides how many bytes the consumer receives, so changing one changes
    // the interface. A command without a case yields a default InfoAnswer and leaves the error
    // code to WriteInfo.
    switch (command) {
    case STREAM_INFO_ID: return InfoAnswer::String(stream.GetModuleId());
    case STREAM_INFO_NUM_DELIVERED: return InfoAnswer::Number(INFO_DATATYPE_UINT64, stream.get_stream_info(0));
    case STREAM_INFO_NUM_UNDERRUN: return InfoAnswer::Number(INFO_DATATYPE_UINT64, stream.get_stream_info(1));
    case STREAM_INFO_NUM_ANNOUNCED: return InfoAnswer::Number(INFO_DATATYPE_SIZET, stream.get_stream_info(2));
    case STREAM_INFO_NUM_QUEUED: return InfoAnswer::Number(INFO_DATATYPE_SIZET, stream.get_stream_info(3));
    case STREAM_INFO_NUM_AWAIT_DELIVERY: return InfoAnswer::Number(INFO_DATATYPE_SIZET, stream.get_stream_info(4));
    case STREAM_INFO_NUM_STARTED: return InfoAnswer::Number(INFO_DATATYPE_UINT64, stream.get_stream_info(5));
    case STREAM_INFO_PAYLOAD_SIZE: return InfoAnswer::Number(INFO_DATATYPE_SIZET, stream.get_stream_info(6));
    // Compared with 0 so that the one-byte answer is exactly 0 or 1; a value like 256 cut to a
    // byte would read as false.
    case STREAM_INFO_IS_GRABBING: return InfoAnswer::Number(INFO_DATATYPE_BOOL8, stream.get_stream_info(7) != 0);
    // Tells the consumer to take the payload size from this stream, through
    // STREAM_INFO_PAYLOAD_SIZE, and not from the remote device.
    case STREAM_INFO_DEFINES_PAYLOADSIZE: return InfoAnswer::Number(INFO_DATATYPE_BOOL8, 1);
    case STREAM_INFO_TLTYPE:
        // The transport layer belongs to the grabber, so it is looked up by the index of the
        // interface above this stream.
        return InfoAnswer::String(GrabberGetTransportLayer(InterfaceOfStream(&stream)->get_index()));
    // No chunk data is delivered; this agrees with BUFFER_INFO_CONTAINS_CHUNKDATA and with
    // DSGetBufferChunkData, and the three have to change together.
    case STREAM_INFO_NUM_CHUNKS_MAX: return InfoAnswer::Number(INFO_DATATYPE_SIZET, 0);
    case STREAM_INFO_BUF_ANNOUNCE_MIN: return InfoAnswer::Number(INFO_DATATYPE_SIZET, stream.get_stream_info(10));
    case STREAM_INFO_BUF_ALIGNMENT: return InfoAnswer::Number(INFO_DATATYPE_SIZET, stream.get_stream_info(11));
    default: return InfoAnswer();
    }
}

InfoAnswer BufferInfo(const BufferModule& buffer, BUFFER_INFO_CMD command) {
    // Two separate records describe where a buffer stands. This fill state answers the new-data,
    // acquiring and incomplete questions, while the queue type answers whether the buffer is
    // queued. Setting one does not touch the other, so code that moves a buffer must keep both up
    // to date.
    const uint32_t state = buffer.get_buffer_state();
    auto size = [](uint64_t v) { return InfoAnswer::Number(INFO_DATATYPE_SIZET, v); };
    auto flag = [](bool v) { return InfoAnswer::Number(INFO_DATATYPE_BOOL8, v ? 1 : 0); };
    switch (command) {
    case BUFFER_INFO_BASE: return InfoAnswer::Pointer(buffer.get_bufferPtr());
    case BUFFER_INFO_SIZE: return size(buffer.get_buffer_info(BUFFER_INFO_TYPE_SIZE));
    case BUFFER_INFO_USER_PTR: return InfoAnswer::Pointer(buffer.get_privatePtr());
    case BUFFER_INFO_TIMESTAMP:
    // Both commands return the one stored number, with no conversion between them.
    case BUFFER_INFO_TIMESTAMP_NS: return InfoAnswer::Number(INFO_DATATYPE_UINT64, buffer.getAcquisitionTimeStamp());
    case BUFFER_INFO_NEW_DATA:
    // A frame that arrived incomplete answers false to both and shows up under
    // BUFFER_INFO_IS_INCOMPLETE instead.
    case BUFFER_INFO_IMAGEPRESENT: return flag(state == BUFFER_STATE_FILLED);
    // Buffers in the output pool or the general pool count as not queued.
    case BUFFER_INFO_IS_QUEUED: return flag(buffer.get_buffer_queue_type() == BUFFER_QUEUE_TYPE::INPUT);
    case BUFFER_INFO_IS_ACQUIRING: return flag(state == BUFFER_STATE_FILLING);
    case BUFFER_INFO_IS_INCOMPLETE: return flag(state == BUFFER_STATE_INCOMPLETE);
    case BUFFER_INFO_TLTYPE:
        return InfoAnswer::String(GrabberGetTransportLayer(InterfaceOfStream(buffer.get_parent())->get_index()));
    case BUFFER_INFO_SIZE_FILLED:
    // This is the size given at announce: the constructor sets the filled size to it and the
    // module has no method that changes it.
    case BUFFER_INFO_DATA_SIZE: return size(buffer.get_buffer_info(BUFFER_INFO_TYPE_FILLED_SIZE));
    case BUFFER_INFO_WIDTH: return size(buffer.get_buffer_info(BUFFER_INFO_TYPE_WIDTH));
    case BUFFER_INFO_HEIGHT: return size(buffer.get_buffer_info(BUFFER_INFO_TYPE_HEIGHT));
    case BUFFER_INFO_XOFFSET: return size(buffer.get_buffer_info(BUFFER_INFO_TYPE_XOFFSET));
    case BUFFER_INFO_YOFFSET: return size(buffer.get_buffer_info(BUFFER_INFO_TYPE_YOFFSET));
    case BUFFER_INFO_XPADDING:
    case BUFFER_INFO_YPADDING:
    // The image starts at the buffer's base address and has no padding, so a consumer finds a row
    // from the width and pixel format alone.
    case BUFFER_INFO_IMAGEOFFSET: return size(0);
    case BUFFER_INFO_FRAMEID: return InfoAnswer::Number(INFO_DATATYPE_UINT64, buffer.get_FrameId());
    case BUFFER_INFO_PAYLOADTYPE: return size(PAYLOAD_TYPE_IMAGE);
    case BUFFER_INFO_PIXELFORMAT:
        return InfoAnswer::Number(INFO_DATATYPE_UINT64, buffer.get_buffer_info(BUFFER_INFO_TYPE_PIXELFORMAT));
    case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
        return InfoAnswer::Number(INFO_DATATYPE_UINT64, buffer.get_buffer_info(BUFFER_INFO_TYPE_PIXELFORMAT_NAMESPACE));
    // Equals the height unless the delivered-height setting overrides it, in which case the two
    // answers differ.
    case BUFFER_INFO_DELIVERED_IMAGEHEIGHT: return size(buffer.get_buffer_info(BUFFER_INFO_TYPE_DELIVERED_HEIGHT));
    case BUFFER_INFO_PIXEL_ENDIANNESS: return InfoAnswer::Number(INFO_DATATYPE_INT32, PIXELENDIANNESS_LITTLE);
    case BUFFER_INFO_DATA_LARGER_THAN_BUFFER:
        // Strictly greater: a frame that fills the buffer to the last byte, such as 4096 of 4096,
        // still fits.
        return flag(buffer.get_buffer_info(BUFFER_INFO_TYPE_FILLED_SIZE) >
                    buffer.get_buffer_info(BUFFER_INFO_TYPE_SIZE));
    case BUFFER_INFO_CONTAINS_CHUNKDATA: return flag(false);
    default: return InfoAnswer();
    }
}

// A buffer holds one part, the image: each part answer is the buffer's own
// answer to the matching buffer command.
InfoAnswer BufferPartInfo(const BufferModule& buffer, BUFFER_PART_INFO_CMD command) {
    // Going through BufferInfo keeps both calls in agreement on the data type as well as the
    // value: the part's format, for example, comes back as a UINT64 just like the buffer's. The
    // data type and the source id have no buffer command to borrow from and are fixed here.
    switch (command) {
    case BUFFER_PART_INFO_BASE: return BufferInfo(buffer, BUFFER_INFO_BASE);
    case BUFFER_PART_INFO_DATA_SIZE: return BufferInfo(buffer, BUFFER_INFO_DATA_SIZE);
    case BUFFER_PART_INFO_DATA_TYPE: return InfoAnswer::Number(INFO_DATATYPE_SIZET, PART_DATATYPE_2D_IMAGE);
    case BUFFER_PART_INFO_DATA_FORMAT: return BufferInfo(buffer, BUFFER_INFO_PIXELFORMAT);
    case BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE: return BufferInfo(buffer, BUFFER_INFO_PIXELFORMAT_NAMESPACE);
    case BUFFER_PART_INFO_WIDTH: return BufferInfo(buffer, BUFFER_INFO_WIDTH);
    case BUFFER_PART_INFO_HEIGHT: return BufferInfo(buffer, BUFFER_INFO_HEIGHT);
    case BUFFER_PART_INFO_XOFFSET: return BufferInfo(buffer, BUFFER_INFO_XOFFSET);
    case BUFFER_PART_INFO_YOFFSET: return BufferInfo(buffer, BUFFER_INFO_YOFFSET);
    case BUFFER_PART_INFO_XPADDING: return BufferInfo(buffer, BUFFER_INFO_XPADDING);
    case BUFFER_PART_INFO_SOURCE_ID: return InfoAnswer::Number(INFO_DATATYPE_UINT64, 0);
    case BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT: return BufferInfo(buffer, BUFFER_INFO_DELIVERED_IMAGEHEIGHT);
    default: return InfoAnswer();
    }
}

// DSGetBufferPartInfo accepts part index 0 and nothing else, so raising this count means changing
// that test and BufferPartInfo too.
constexpr uint32_t kImageParts = 1;

// A handle or pointer as the log lines print it after their own "0x".
unsigned long long Hex(const void* pointer) {
    // Goes through uintptr_t and then widens, so that the argument matches the %llX format
    // whatever the pointer size.
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
}

// The line an information call logs for the number it wrote, by the
// number's type, at priority P under the call's name.
template <int P>
void LogInfoValue(const char* function, const InfoAnswer& answer) {
    // The caller passes its own name because __FUNCTION__ in here would give this helper's; the
    // line number printed is still the one in this helper. String answers have no case and are not
    // logged.
    const unsigned long long value = answer.number;
    switch (answer.type) {
    case INFO_DATATYPE_SIZET:
        VNLOG_TO_PTR<P>(VNLOG_FILE_LOGGER, function, "[%d]: Type INFO_DATATYPE_SIZET: value=%llu", __LINE__, value);
        break;
    case INFO_DATATYPE_UINT64:
        VNLOG_TO_PTR<P>(VNLOG_FILE_LOGGER, function, "[%d]: Type INFO_DATATYPE_UINT64: value=%llu", __LINE__, value);
        break;
    case INFO_DATATYPE_INT32:
        // Casting back to 32 bits restores the sign, so a stored -1 prints as -1 and not as a huge
        // unsigned number.
        VNLOG_TO_PTR<P>(VNLOG_FILE_LOGGER, function, "[%d]: Type INFO_DATATYPE_INT32: value=%d", __LINE__,
                        static_cast<int32_t>(value));
        break;
    case INFO_DATATYPE_BOOL8:
        VNLOG_TO_PTR<P>(VNLOG_FILE_LOGGER, function, "[%d]: Type INFO_DATATYPE_BOOL8: value=%d", __LINE__,
                        static_cast<int>(value));
        break;
    case INFO_DATATYPE_PTR:
        VNLOG_TO_PTR<P>(VNLOG_FILE_LOGGER, function, "[%d]: Type INFO_DATATYPE_PTR: value=0x%llX", __LINE__, value);
        break;
    default: break;
    }
}

// DSGetBufferInfo's trace line for a numeric answer that did not fit: the
// type and the size the caller now gets.
void LogBufferInfoTooSmall(INFO_DATATYPE type, size_t size) {
    const char* name = nullptr;
    switch (type) {
    case INFO_DATATYPE_SIZET: name = "INFO_DATATYPE_SIZET"; break;
    case INFO_DATATYPE_UINT64: name = "INFO_DATATYPE_UINT64"; break;
    case INFO_DATATYPE_INT32: name = "INFO_DATATYPE_INT32"; break;
    case INFO_DATATYPE_BOOL8: name = "INFO_DATATYPE_BOOL8"; break;
    case INFO_DATATYPE_PTR: name = "INFO_DATATYPE_PTR"; break;
    // String answers and unknown types leave no line, since name would still be null for the %s
    // below.
    default: return;
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(VNLOG_FILE_LOGGER, "DSGetBufferInfo",
                                            "[%d]: DSGetBufferInfo - GC_ERR_BUFFER_TOO_SMALL: %s type, new size=%zu",
                                            __LINE__, name, size);
}

}  // namespace

namespace gentl_impl {

GC_ERROR DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer) {
    ANNOUNCE_LOG(Poco::Message::PRIO_DEBUG,
                 "Enter with stream handle=%p, requested buffer=0x%llX, size=%zu, private=%p, phBuffer=%p", hDataStream,
                 Hex(pBuffer), iSize, pPrivate, static_cast<void*>(phBuffer));
    // The entry line is logged before this test, so a call refused for a missing initialization
    // still leaves a trace of its arguments.
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_stream_handle(hDataStream, "DSAnnounceBuffer", true);
    if (check != GC_ERR_SUCCESS) return check;
    // A null pBuffer has to be refused here: passed on, null memory is the request to allocate
    // that DSAllocAndAnnounceBuffer makes, and the consumer would get a buffer it did not supply.
    if (!IsValidPointer(pBuffer) || !IsValidPointer(phBuffer)) return GC_ERR_INVALID_PARAMETER;
    // The result is used without a null test and relies on check_stream_handle having accepted the
    // handle just above. The other stream calls follow the same order.
    StreamModule* stream = FindStream(hDataStream);
    *phBuffer = stream->new_buffer(pBuffer, iSize, pPrivate);
    // On failure the caller's handle has already been overwritten with null. Whatever the cause,
    // the consumer sees GC_ERR_RESOURCE_IN_USE.
    if (*phBuffer == nullptr) {
        ANNOUNCE_LOG(Poco::Message::PRIO_ERROR,
                     "Wasn't able to create buffer=0x%llX with size=%zu, for stream handle=0x%X", Hex(pBuffer), iSize,
                     stream->get_handle());
        ANNOUNCE_LOG(Poco::Message::PRIO_ERROR, "Exit, Returning error GC_ERR_RESOURCE_IN_USE (0x%X)",
                     static_cast<unsigned>(GC_ERR_RESOURCE_IN_USE));
        return GC_ERR_RESOURCE_IN_USE;
    }
    ANNOUNCE_LOG(Poco::Message::PRIO_DEBUG, "Exit DSAnnounceBuffer, buffer handle=0x%llX", Hex(*phBuffer));
    return GC_ERR_SUCCESS;
}

// Shares new_buffer with DSAnnounceBuffer but passes null memory, which makes the BufferModule
// allocate the bytes and own them. They live as long as the module does, so the consumer must not
// free them or use them after the buffer is revoked.
GC_ERROR DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer) {
    ANNOUNCE_LOG(Poco::Message::PRIO_DEBUG, "Enter with stream handle=%p, size=%zu, private=%p, phBuffer=%p",
                 hDataStream, iSize, pPrivate, static_cast<void*>(phBuffer));
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_stream_handle(hDataStream, "DSAllocAndAnnounceBuffer", true);
    if (check != GC_ERR_SUCCESS) return check;
    if (!IsValidPointer(phBuffer)) return GC_ERR_INVALID_PARAMETER;
    StreamModule* stream = FindStream(hDataStream);
    *phBuffer = stream->new_buffer(nullptr, iSize, pPrivate);
    if (*phBuffer == nullptr) {
        ANNOUNCE_LOG(Poco::Message::PRIO_ERROR, "Wasn't able to alllocate buffer with size=%zu, for stream handle=0x%X",
                     iSize, stream->get_handle());
        ANNOUNCE_LOG(Poco::Message::PRIO_ERROR, "Exit, Returning error GC_ERR_RESOURCE_IN_USE (0x%X)",
                     static_cast<unsigned>(GC_ERR_RESOURCE_IN_USE));
        return GC_ERR_RESOURCE_IN_USE;
    }
    ANNOUNCE_LOG(Poco::Message::PRIO_DEBUG, "Exit DSAllocAndAnnounceBuffer, buffer handle=0x%llX", Hex(*phBuffer));
    return GC_ERR_SUCCESS;
}

GC_ERROR DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** ppBuffer, void** ppPrivate) {
    // The consumer's pointer is read for the log before any other check, hence the test of
    // ppBuffer inside the argument.
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "Enter DSRevokeBuffer, stream handle=0x%llX, buffer handle=0x%llX, user buffer=0x%llX", Hex(hDataStream),
          Hex(hBuffer), Hex(IsValidPointer(ppBuffer) ? *ppBuffer : nullptr));
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_stream_handle(hDataStream, "DSRevokeBuffer", true);
    if (check != GC_ERR_SUCCESS) return check;
    StreamModule* stream = FindStream(hDataStream);
    // A buffer handle is the address of its BufferModule. The cast below is valid because this
    // stream has just confirmed that the handle is one of its own; a buffer announced on another
    // stream is refused.
    if (!stream->check_valid_buffer(hBuffer)) GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    BufferModule* buffer = static_cast<BufferModule*>(hBuffer);
    // Both pointers are copied out first, because a successful revoke destroys the module that
    // holds them.
    void* memory = buffer->get_bufferPtr();
    void* privatePtr = buffer->get_privatePtr();
    const GC_ERROR revoked = stream->revoke_buffer(buffer);
    // The buffer stays announced, and the outputs are not written. The consumer has to get it out
    // of the acquisition pools, for example with DSFlushQueue, before revoking it again.
    if (revoked == GC_ERR_RESOURCE_IN_USE) {
        VNLOG(Poco::Message::PRIO_ERROR, "buffer 0x%llX is in one of the acquisition pools", Hex(hBuffer));
        GENTL_EXIT_ERROR(GC_ERR_RESOURCE_IN_USE);
    }
    if (revoked != GC_ERR_SUCCESS) {
        VNLOG(Poco::Message::PRIO_ERROR, "buffer 0x%llX wasn't found in buffer pool", Hex(hBuffer));
        GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    }
    // Memory that the producer allocated itself is gone with the buffer.
    if (IsValidPointer(ppBuffer)) *ppBuffer = memory;
    // The outputs are optional and independent: a consumer that wants just one of them passes null
    // for the other.
    if (IsValidPointer(ppPrivate)) *ppPrivate = privatePtr;
    VNLOG(Poco::Message::PRIO_DEBUG, "Exit DSRevokeBuffer");
    return GC_ERR_SUCCESS;
}

GC_ERROR DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer) {
    // Queueing happens for each frame of a running acquisition, so entry and exit are logged at
    // trace priority, while the calls made once per session use a higher one.
    VNLOG(Poco::Message::PRIO_TRACE, "Enter DSQueueBuffer, stream handle=0x%llX, buffer handle=0x%llX",
          Hex(hDataStream), Hex(hBuffer));
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_stream_handle(hDataStream, "DSQueueBuffer", true);
    if (check != GC_ERR_SUCCESS) return check;
    StreamModule* stream = FindStream(hDataStream);
    if (!stream->check_valid_buffer(hBuffer)) {
        VNLOG(Poco::Message::PRIO_ERROR, "DSQueueBuffer - GC_ERR_INVALID_HANDLE: invalid buffer handle");
        return GC_ERR_INVALID_HANDLE;
    }
    BufferModule* buffer = static_cast<BufferModule*>(hBuffer);
    // Remembered before queue_to_input, which can change the pool, so that a refused buffer
    // returns to where it was. A buffer that was in the output pool, for instance, is not left
    // looking queued when the library does not have it.
    const BUFFER_QUEUE_TYPE before = buffer->get_buffer_queue_type();
    const FGSTATUS status = stream->queue_to_input(buffer);
    const GC_ERROR result = QueueResult(status);
    if (result != GC_ERR_SUCCESS) {
        // The library did not take it: no delivery moves it meanwhile.
        buffer->set_buffer_queue_type(before);
        // Logs the library's own status, since QueueResult folds several of them into one GenTL
        // code.
        VNLOG(Poco::Message::PRIO_ERROR, "DSQueueBuffer - VNFG_BufferToQueue returned 0x%X for buffer handle=0x%llX",
              static_cast<unsigned>(status), Hex(hBuffer));
        return result;
    }
    VNLOG(Poco::Message::PRIO_TRACE, "Exit DSQueueBuffer");
    return GC_ERR_SUCCESS;
}

GC_ERROR DSFlushQueue(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Enter DSFlushQueue, stream handle=0x%llX, operation=%d", Hex(hDataStream),
          iOperation);
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_stream_handle(hDataStream, "DSFlushQueue", true);
    if (check != GC_ERR_SUCCESS) return check;
    // A false result is read as an operation the stream does not know, not as a failure while
    // moving buffers, hence GC_ERR_NOT_IMPLEMENTED.
    if (!FindStream(hDataStream)->buffer_operation(iOperation)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unsupported buffer operation= %d", iOperation);
        GENTL_EXIT_ERROR(GC_ERR_NOT_IMPLEMENTED);
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Exit DSFlushQueue");
    return GC_ERR_SUCCESS;
}

GC_ERROR DSStartAcquisition(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags, uint64_t iNumToAcquire) {
    // The frame count is narrowed for the log, so GENTL_INFINITE appears as -1. The start flags
    // are logged but do not influence the start.
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DSStartAcquisition, stream handle=0x%llX, flags=0x%X, frames=%d",
          Hex(hDataStream), static_cast<unsigned>(iStartFlags), static_cast<int>(iNumToAcquire));
    GENTL_REQUIRE_INIT();
    // Zero must not get through, because 0 is what the library is given below for an acquisition
    // without a limit: a request for no frames would run until stopped.
    if (iNumToAcquire == 0) return GC_ERR_INVALID_PARAMETER;
    const GC_ERROR check = check_stream_handle(hDataStream, "DSStartAcquisition", true);
    if (check != GC_ERR_SUCCESS) return check;
    StreamModule* stream = FindStream(hDataStream);
    // Counts announced buffers, not queued ones: a consumer may start first and queue afterwards.
    if (stream->get_buffer_count() == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "No buffers in stream=0x%llX", Hex(hDataStream));
        GENTL_EXIT_ERROR(GC_ERR_INVALID_BUFFER);
    }
    // Translates between the two conventions: GENTL_INFINITE becomes 0, and a count such as 10 is
    // passed on as 10.
    const uint32_t frames = iNumToAcquire == GENTL_INFINITE ? 0 : static_cast<uint32_t>(iNumToAcquire);
    // The flag is up before the first frame can arrive.
    stream->set_acqisition_state(true);
    if (VNFG_CameraStartAcquire_GenTL(stream->get_parent()->get_handle(), stream->get_handle(), frames) !=
        FGSTATUS_OK) {
        // Takes back the flag raised above; otherwise the stream would go on reporting an
        // acquisition that did not start.
        stream->set_acqisition_state(false);
        return GC_ERR_RESOURCE_IN_USE;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DSStartAcquisition");
    return GC_ERR_SUCCESS;
}

GC_ERROR DSStopAcquisition(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DSStopAcquisition, flags=0x%X", static_cast<unsigned>(iStopFlags));
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_stream_handle(hDataStream, "DSStopAcquisition", true);
    if (check != GC_ERR_SUCCESS) return check;
    StreamModule* stream = FindStream(hDataStream);
    // Lowered before the library is told to stop, so that the stream already counts as idle while
    // the last frames are being wound up. The stop flags are logged and do not select a different
    // kind of stop.
    stream->set_acqisition_state(false);
    VNFG_CameraStopAcquire_GenTL(stream->get_parent()->get_handle());
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DSStopAcquisition");
    return GC_ERR_SUCCESS;
}

GC_ERROR DSGetInfo(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                   size_t* piSize) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Enter DSGetInfo, stream handle=0x%llX, iInfoCmd=%d", Hex(hDataStream), iInfoCmd);
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_stream_handle(hDataStream, "DSGetInfo", true);
    if (check != GC_ERR_SUCCESS) return check;
    // A null pBuffer is a question for the size alone, and then the incoming *piSize does not
    // matter. With a buffer, *piSize is its capacity and 0 is refused. The pointer tests come
    // first in the chain because the last one dereferences piSize.
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || (pBuffer != nullptr && *piSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    // The answer is built in full before WriteInfo touches the caller's memory, so StreamInfo
    // knows nothing of sizes and buffers.
    const InfoAnswer answer = StreamInfo(*FindStream(hDataStream), iInfoCmd);
    const GC_ERROR result = WriteInfo("DSGetInfo", answer, piType, pBuffer, piSize);
    if (result != GC_ERR_SUCCESS) GENTL_INFO_FAILURE(result, iInfoCmd, answer);
    // After a size query no value was handed over, so none is logged.
    if (pBuffer != nullptr) LogInfoValue<Poco::Message::PRIO_DEBUG>(__FUNCTION__, answer);
    VNLOG(Poco::Message::PRIO_DEBUG, "Exit DSGetInfo");
    return GC_ERR_SUCCESS;
}

GC_ERROR DSGetBufferID(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE* phBuffer) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DSGetBufferID");
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_stream_handle(hDataStream, "DSGetBufferID", true);
    if (check != GC_ERR_SUCCESS) return check;
    if (!IsValidPointer(phBuffer)) return GC_ERR_INVALID_PARAMETER;
    *phBuffer = FindStream(hDataStream)->get_buffer(iIndex);
    // An index without a buffer gives null, and that null has already been written to the caller's
    // handle when the error is returned.
    if (*phBuffer == nullptr) return GC_ERR_INVALID_INDEX;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DSGetBufferID");
    return GC_ERR_SUCCESS;
}

GC_ERROR DSClose(DS_HANDLE hDataStream) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DSClose");
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_stream_handle(hDataStream, "DSClose", true);
    if (check != GC_ERR_SUCCESS) return check;
    // The same close() runs when the device itself is closed, through
    // CameraModule::set_open_state, so it has to cope with both ways in.
    if (!FindStream(hDataStream)->close()) return GC_ERR_ERROR;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit DSClose");
    return GC_ERR_SUCCESS;
}

GC_ERROR DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pBuffer, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_TRACE, "Enter DSGetBufferInfo, info=%d, stream handle=0x%llX, buffer handle=0x%llX",
          iInfoCmd, Hex(hDataStream), Hex(hBuffer));
    GENTL_REQUIRE_INIT();
    // Tested before the stream handle, the other way round from DSGetInfo: a call that has both a
    // bad handle and a missing pointer gets GC_ERR_INVALID_PARAMETER here and the handle error
    // there.
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || (pBuffer != nullptr && *piSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const GC_ERROR check = check_stream_handle(hDataStream, "DSGetBufferInfo", true);
    if (check != GC_ERR_SUCCESS) return check;
    StreamModule* stream = FindStream(hDataStream);
    // Must come before the cast below, which trusts the handle to be the address of a live
    // BufferModule of this stream.
    if (!stream->check_valid_buffer(hBuffer)) {
        VNLOG(Poco::Message::PRIO_ERROR, "invalid buffer handle %p", hBuffer);
        GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    }
    const InfoAnswer answer = BufferInfo(*static_cast<BufferModule*>(hBuffer), iInfoCmd);
    const GC_ERROR result = WriteInfo("DSGetBufferInfo", answer, piType, pBuffer, piSize);
    // Placed ahead of the general failure handling, which ends the call. *piSize no longer holds
    // the caller's capacity at this point but the size that is needed.
    if (result == GC_ERR_BUFFER_TOO_SMALL) LogBufferInfoTooSmall(answer.type, *piSize);
    if (result != GC_ERR_SUCCESS) GENTL_INFO_FAILURE(result, iInfoCmd, answer);
    // Trace priority, unlike the debug line of DSGetInfo, since consumers commonly ask for buffer
    // details with each frame.
    if (pBuffer != nullptr) LogInfoValue<Poco::Message::PRIO_TRACE>(__FUNCTION__, answer);
    VNLOG(Poco::Message::PRIO_TRACE, "Exit DSGetBufferInfo");
    return GC_ERR_SUCCESS;
}

GC_ERROR DSGetNumBufferParts(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t* piNumParts) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Enter DSGetNumBufferParts");
    GENTL_REQUIRE_INIT();
    const GC_ERROR check = check_stream_handle(hDataStream, "DSGetNumBufferParts", true);
    if (check != GC_ERR_SUCCESS) return check;
    if (!IsValidPointer(piNumParts)) return GC_ERR_INVALID_PARAMETER;
    // The count is the same for each buffer, but a handle that is not this stream's still gets an
    // error and leaves *piNumParts untouched.
    if (!FindStream(hDataStream)->check_valid_buffer(hBuffer)) {
        VNLOG(Poco::Message::PRIO_ERROR, "invalid buffer handle %p", hBuffer);
        GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    }
    // Every buffer carries an image, the one part.
    *piNumParts = kImageParts;
    VNLOG(Poco::Message::PRIO_DEBUG, "Exit DSGetNumBufferParts");
    return GC_ERR_SUCCESS;
}

GC_ERROR DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t iPartIndex,
                             BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Enter DSGetBufferPartInfo");
    GENTL_REQUIRE_INIT();
    // The type and size pointers are the caller's to give; refused when missing.
    if (!IsValidPointer(piType) || !IsValidPointer(piSize)) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    GC_ERROR check = check_stream_handle(hDataStream, "DSGetBufferPartInfo", true);
    if (check != GC_ERR_SUCCESS) return check;
    // The handle is checked twice: here on its own, and further down for belonging to this
    // particular stream. The part index is tested in between, so a wrong index is reported before
    // a buffer of another stream.
    check = check_buffer_handle(hBuffer, "DSGetBufferPartInfo", false);
    if (check != GC_ERR_SUCCESS) return check;
    // The index counts from 0 and there is one part, so 1 is already out of range.
    if (iPartIndex != 0) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    if (!FindStream(hDataStream)->check_valid_buffer(hBuffer)) {
        VNLOG(Poco::Message::PRIO_ERROR, "buffer %p is not one of the stream's", hBuffer);
        GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    }
    const InfoAnswer answer = BufferPartInfo(*static_cast<BufferModule*>(hBuffer), iInfoCmd);
    const GC_ERROR result = WriteInfo("DSGetBufferPartInfo", answer, piType, pBuffer, piSize);
    // A command that BufferPartInfo has no case for ends here. Its number is logged because the
    // error code alone does not say which command was asked.
    if (result == GC_ERR_NOT_IMPLEMENTED) {
        VNLOG(Poco::Message::PRIO_ERROR, "info= %d", iInfoCmd);
        GENTL_EXIT_ERROR(result);
    }
    // The remaining errors, such as a buffer that is too small, go back without a log line of
    // their own.
    if (result != GC_ERR_SUCCESS) return result;
    VNLOG(Poco::Message::PRIO_DEBUG, "Exit DSGetBufferPartInfo");
    return GC_ERR_SUCCESS;
}

// Refused whatever the arguments are, which is why they have no names. The initialization test
// still comes first, so a consumer that has not opened the library gets that error instead.
GC_ERROR DSGetBufferChunkData(DS_HANDLE, BUFFER_HANDLE, SINGLE_CHUNK_DATA*, size_t*) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter DSGetBufferChunkData");
    GENTL_REQUIRE_INIT();
    GENTL_EXIT_ERROR(GC_ERR_NOT_IMPLEMENTED);
}

#undef ANNOUNCE_LOG

}  // namespace gentl_impl
