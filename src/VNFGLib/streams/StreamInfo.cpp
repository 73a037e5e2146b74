// Typed stream and buffer information, frame sizes and frame memory.

#include <cstring>
#include <mutex>

#include "VNFrameMemoryDescriptor.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "streams/DroppedFrames.h"
#include "streams/FGSTREAM.h"
#include "streams/StreamControl.h"
#include "streams/StreamDebayer.h"

// Answers queries about streams and their buffers. The two info calls resolve a handle, pick a
// value by command into a TypedValue and pass it to one shared routine that writes type, size and
// bytes to the caller's optional pointers; one buffer command writes its eight bytes itself. The
// frame calls hand out sizes, frame numbers, frame memory and interrupt data. The pointer call may
// convert Bayer data to RGB first, and the buffer query for the base address goes through that
// same call. The size and pointer calls take the stream's geometryLock to decide on the
// conversion.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Reported for every stream as it stands, whatever requiredAlignment its DMA stream has; that one
// is returned by VN_STREAM_INFO_PAYLOAD_SIZE_INCREMENT_FACTOR.
constexpr uint64_t kBufferAlignment = 4096;

// One query result. `type` selects which of the three value fields Output copies, so whoever sets
// the type must fill the matching field. `size` is what the caller is told to provide and must
// agree with that field: 4 for the types kept in u32, 8 for the others.
struct TypedValue {
    VN_DATA_TYPE type;
    size_t size;
    uint64_t u64 = 0;
    double f64 = 0;
    uint32_t u32 = 0;
};

// The info calls' output: type, then size (too small: the size needed and
// FGSTATUS_BUFFER_TOO_SMALL), then the value.
FGSTATUS Output(const TypedValue& value, void* buffer, size_t* size, VN_DATA_TYPE* type) {
    // Stored before the size check, so a caller whose buffer is too small still learns the type.
    if (type != nullptr) *type = value.type;
    if (size != nullptr) {
        // The capacity has to be compared before the next line overwrites it. With *size 4 and an
        // 8-byte value, *size becomes 8 and nothing is copied; with *size 16 it also becomes 8,
        // and the copy goes ahead.
        const bool small = *size < value.size;
        *size = value.size;
        if (small) return FGSTATUS_BUFFER_TOO_SMALL;
    }
    // A null buffer makes the call a pure type and size query. With a null `size` no capacity is
    // checked, so the buffer must then hold value.size bytes.
    if (buffer == nullptr) return FGSTATUS_OK;
    switch (value.type) {
    case VN_DATATYPE_FLOAT64: std::memcpy(buffer, &value.f64, sizeof value.f64); break;
    // Handles travel in u32 like plain 32-bit numbers, so just four bytes of the caller's buffer
    // are written.
    case VN_DATATYPE_CAMHANDLE:
    case VN_DATATYPE_STREAM_HANDLE:
    case VN_DATATYPE_UINT32: std::memcpy(buffer, &value.u32, sizeof value.u32); break;
    // SIZET, PTR and UINT64 results all arrive here and share u64.
    default: std::memcpy(buffer, &value.u64, sizeof value.u64);
    }
    return FGSTATUS_OK;
}

// The stream query's output, with the records of each part it fills or
// leaves out.
FGSTATUS StreamOutput(STREAM_HANDLE handle, const TypedValue& value, void* buffer, size_t* size, VN_DATA_TYPE* type) {
    if (type != nullptr)
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Filling *pInfoType: %s (%d)", handle,
              VN_DATA_TYPE_CMD_2_String(value.type), static_cast<int>(value.type));
    else
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: VN_DATA_TYPE is not requested", handle);
    if (size != nullptr)
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Filling *pInfoSize: %zu", handle, value.size);
    else
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: InfoSize is not requested", handle);
    // The records above only read the value; this call does the writing.
    const FGSTATUS status = Output(value, buffer, size, type);
    if (status != FGSTATUS_OK) {
        // Output has one way to fail, a buffer that is too small, so the message can name that
        // status outright.
        VNLOG(Poco::Message::PRIO_DEBUG, "Returning FGSTATUS_BUFFER_TOO_SMALL, for %s",
              value.type == VN_DATATYPE_CAMHANDLE ? "CAMHANDLE" : "VN_DATATYPE_SIZET");
        return status;
    }
    if (buffer == nullptr)
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: InfoBuffer is not requested", handle);
    else if (value.type == VN_DATATYPE_CAMHANDLE)
        VNLOG(Poco::Message::PRIO_DEBUG,
              "Stream 0x%X: Filling *pInfoBuffer with %d-bytes (VN_STREAM_INFO_CAMHANDLE value): %X", handle,
              static_cast<int>(value.size), value.u32);
    else if (value.type != VN_DATATYPE_FLOAT64)
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Filling *pInfoBuffer with %d-bytes (VN_DATATYPE_SIZET) value: %d",
              handle, static_cast<int>(value.size), static_cast<int>(value.u64));
    return FGSTATUS_OK;
}

// The size is fixed at 8 because Output copies the whole of u64 for this type.
TypedValue Size(uint64_t value) {
    TypedValue typed{VN_DATATYPE_SIZET, 8};
    typed.u64 = value;
    return typed;
}

// True when frames lie in memory as Bayer data and the caller is to get RGB made by software. The
// shifts drop a pixel format's low eight bits, leaving the part that is compared with the
// DATA_TYPE values. Both callers hold geometryLock while the three fields are read.
bool SoftwareDebayer(const FGSTREAM& stream) {
    return (stream.inputPixelIF >> 8) == DATA_TYPE_BAYER && stream.debayerMode == DEBAYER_SOFTWARE &&
           (stream.outputPixelIF >> 8) == DATA_TYPE_RGB;
}

// The message record's interrupt number (bytes 0-3), data size (bytes 4-11)
// and data (from byte 12); the data's bytes 4 to 11 are the board's
// timestamp in 8 ns ticks.
constexpr size_t kMessageIdOffset = 0;
constexpr size_t kMessageSizeOffset = 4;
constexpr size_t kMessageDataOffset = 12;
// Counted from the start of the data, not of the record: within the record the timestamp begins at
// byte 12 + 4 = 16.
constexpr size_t kAuxTimestampOffset = 4;
constexpr uint64_t kNanosecondsPerTick = 8;

// Copies the buffer's interrupt message to the caller and rewrites its timestamp in place as
// nanoseconds. Without a message record the id, the size and the remaining data stay zero, and
// only the buffer's own timestamp is filled in.
void FillFrameAux(const VNFrameMemoryDescriptor& buffer, VN_FRAME_AUX_DATA* aux) {
    std::memset(aux, 0, sizeof *aux);
    const auto* record = reinterpret_cast<const unsigned char*>(buffer.GetHwMsgDetails());
    if (record != nullptr) {
        std::memcpy(&aux->messageId, record + kMessageIdOffset, sizeof aux->messageId);
        std::memcpy(&aux->dataSize, record + kMessageSizeOffset, sizeof aux->dataSize);
        // The copy is capped at the size of aux->data, while aux->dataSize keeps the length stated
        // in the record. A reader has to apply the same cap before walking the data.
        const size_t copied = aux->dataSize < sizeof aux->data ? static_cast<size_t>(aux->dataSize) : sizeof aux->data;
        std::memcpy(aux->data, record + kMessageDataOffset, copied);
    }
    uint64_t timestamp = 0;
    // memcpy reads the 64-bit value without asking for 8-byte alignment at offset 4.
    std::memcpy(&timestamp, aux->data + kAuxTimestampOffset, sizeof timestamp);
    // Zero counts as no timestamp from the board, and the buffer's own value stands in; it is
    // already in nanoseconds and must not be scaled. Otherwise ticks are multiplied: 1000 ticks
    // become 8000 ns.
    timestamp = timestamp == 0 ? buffer.GetTimestampNanosec() : timestamp * kNanosecondsPerTick;
    std::memcpy(aux->data + kAuxTimestampOffset, &timestamp, sizeof timestamp);
}

}  // namespace

// The switch only gathers the value, and the caller's pointers are first written in StreamOutput.
// An unknown command or a geometry that cannot be read therefore leaves them untouched.
FGSTATUS VNFG_StreamGetInfo(STREAM_HANDLE handle, VN_STREAM_INFO_CMD cmd, void* pInfoBuffer, size_t* pInfoSize,
                            VN_DATA_TYPE* pInfoType) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "streamHandle=0x%X, iStreamInfo: %s (%d)", handle, VN_STREAM_INFO_CMD_2_String(cmd),
                    static_cast<int>(cmd));
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR(StreamCheckName(check), check);
        return check;
    }
    FGSTREAM& stream = *resolved.stream;
    TypedValue value{VN_DATATYPE_SIZET, 8};
    switch (cmd) {
    case VN_STREAM_INFO_PAYLOAD_SIZE:
        // The size the stream holds now, which may lag behind the camera's features;
        // VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE works it out afresh.
        value = Size(stream.frameSize);
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Read %s (%d) value: %zu", handle,
              VN_STREAM_INFO_CMD_2_String(cmd), static_cast<int>(cmd), static_cast<size_t>(value.u64));
        break;
    case VN_STREAM_INFO_BUF_ALIGNMENT: value = Size(kBufferAlignment); break;
    case VN_STREAM_INFO_PAYLOAD_SIZE_INCREMENT_FACTOR: value = Size(stream.dmaStream.requiredAlignment); break;
    case VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE: {
        // The geometry the features give now; a stream that does not
        // acquire adopts it. A geometry that cannot be had is the call's
        // failure and leaves the stream as it is.
        ImageBufferDetails fresh;
        const FGSTATUS filled = FillImageBufferDetails(handle, fresh, stream.dmaStream.requiredAlignment);
        if (filled != FGSTATUS_OK) {
            VNFG_LOG_EXIT_ERROR("_status", filled);
            return filled;
        }
        value = Size(fresh.alignedFrameSize);
        // The answer was taken from `fresh` beforehand, so the caller gets the new size even if
        // the stream keeps its old geometry.
        StreamUpdateBufferParameters(handle, fresh.alignedFrameSize, fresh);
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Read %s (%d) value: %zu", handle,
              VN_STREAM_INFO_CMD_2_String(cmd), static_cast<int>(cmd), static_cast<size_t>(value.u64));
        break;
    }
    case VN_STREAM_INFO_BUF_COUNT: value = Size(stream.dmaStream.buffers.size()); break;
    case VN_STREAM_INFO_INSTANTFPS:
        value = TypedValue{VN_DATATYPE_FLOAT64, 8};
        value.f64 = stream.dmaStream.instantFrameRate.load();
        break;
    case VN_STREAM_INFO_CAMHANDLE:
        value = TypedValue{VN_DATATYPE_CAMHANDLE, 4};
        value.u32 = stream.cameraHandle.load();
        break;
    case VN_STREAM_INFO_DROPPED_FRAMES:
        value = TypedValue{VN_DATATYPE_UINT64, 8};
        value.u64 = DroppedFramesSinceStart(resolved.grabber->hwHandle, stream);
        break;
    default:
        VNLOG(Poco::Message::PRIO_ERROR, "Returning FGSTATUS_INVALID_STREAM_INFO_CMD, Invalid iStreamInfo %d",
              static_cast<int>(cmd));
        return FGSTATUS_INVALID_STREAM_INFO_CMD;
    }
    return StreamOutput(handle, value, pInfoBuffer, pInfoSize, pInfoType);
}

// A buffer handle carries two things: StreamOfBuffer gives its stream handle and BufferIdOf the id
// within that stream. The stream must resolve before the buffer can be looked up.
FGSTATUS VNFG_BufferGetInfo(STREAM_BUFFER_HANDLE buffer, VN_STREAM_BUFFER_INFO_CMD cmd, void* pInfoBuffer,
                            size_t* pInfoSize, VN_DATA_TYPE* pInfoType) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    ResolvedStream resolved;
    const STREAM_HANDLE handle = StreamOfBuffer(buffer);
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR(StreamCheckName(check), check);
        return check;
    }
    // The shared pointer keeps the descriptor alive until the call returns, even if the stream
    // drops the buffer meanwhile.
    const std::shared_ptr<VNFrameMemoryDescriptor> frame = FindBuffer(*resolved.stream, BufferIdOf(buffer));
    if (!frame) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unknown streamBufferHandle 0x%lX", static_cast<unsigned long>(buffer));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // The cases below change only what differs from an 8-byte UINT64: pointers and the frame rate
    // replace the type, while the 4-byte results replace the whole value.
    TypedValue value{VN_DATATYPE_UINT64, 8};
    switch (cmd) {
    case VN_STREAM_BUFFER_INFO_BASE:
        value.type = VN_DATATYPE_PTR;
        // This goes through the public pointer call and has its side effects: a software-debayered
        // frame is converted and the latency counter is reset, even when the caller asks only for
        // type or size.
        value.u64 = reinterpret_cast<uint64_t>(VNFG_StreamGetPtr(handle, static_cast<uint32_t>(BufferIdOf(buffer))));
        break;
    case VN_STREAM_BUFFER_INFO_SIZE: value = Size(frame->GetBufferSize()); break;
    case VN_STREAM_BUFFER_INFO_USER_PTR:
        value.type = VN_DATATYPE_PTR;
        value.u64 = reinterpret_cast<uint64_t>(frame->GetPrivate());
        break;
    case VN_STREAM_BUFFER_INFO_TIMESTAMP: value.u64 = frame->GetTimestampNanosec(); break;
    case VN_STREAM_BUFFER_INFO_INSTANTFPS:
        value.type = VN_DATATYPE_FLOAT64;
        value.f64 = frame->GetInstantFPS();
        break;
    case VN_STREAM_BUFFER_INFO_IMAGEID: value.u64 = frame->GetImageId(); break;
    case VN_STREAM_BUFFER_INFO_INDEX:
        value = TypedValue{VN_DATATYPE_UINT32, 4};
        // Taken from the handle itself; nothing is read from the frame.
        value.u32 = static_cast<uint32_t>(BufferIdOf(buffer));
        break;
    case VN_STREAM_BUFFER_INFO_STREAM_HANDLE:
        value = TypedValue{VN_DATATYPE_STREAM_HANDLE, 4};
        value.u32 = handle;
        break;
    case VN_STREAM_BUFFER_INFO_INTERRUPT_TIMEPOINT: {
        // Eight bytes, by the same size rule as every command; no type.
        if (pInfoSize != nullptr) {
            // The same order as in Output: compare the capacity first, then overwrite it with the
            // needed size.
            const bool small = *pInfoSize < sizeof(int64_t);
            *pInfoSize = sizeof(int64_t);
            if (small) return FGSTATUS_BUFFER_TOO_SMALL;
        }
        const int64_t timePoint = frame->GetLatestInterruptTimePoint();
        if (pInfoBuffer != nullptr) std::memcpy(pInfoBuffer, &timePoint, sizeof timePoint);
        return FGSTATUS_OK;
    }
    default: return FGSTATUS_INVALID_BUFFER_INFO_CMD;
    }
    return Output(value, pInfoBuffer, pInfoSize, pInfoType);
}

// Returns the frame size that goes with the memory from VNFG_StreamGetPtr, or -1 when the handle
// does not resolve.
int64_t VNFG_StreamGetSize(STREAM_HANDLE handle) {
    VNFG_LIBRARY_CALL(-1);
    ResolvedStream resolved;
    if (ResolveStream(handle, false, &resolved) != FGSTATUS_OK) return -1;
    const FGSTREAM& stream = *resolved.stream;
    // Covers both the size and the debayer test, so the two are read under one hold of the lock.
    const std::lock_guard<std::mutex> guard(stream.geometryLock);
    const int64_t size = static_cast<int64_t>(stream.frameSize);
    // Bayer data has one sample per pixel and RGB three, so a stored frame of 1,000,000 bytes is
    // reported as 3,000,000.
    return SoftwareDebayer(stream) ? size * 3 : size;
}

// Returns the latest sequence number narrowed to 32 bits. -1 stands both for a handle that does
// not resolve and for a stream without buffers.
int32_t VNFG_StreamGetFrameIndex(STREAM_HANDLE handle) {
    VNFG_LIBRARY_CALL(-1);
    ResolvedStream resolved;
    // The order of the two tests matters: the buffers are looked at only once the stream has been
    // resolved.
    if (ResolveStream(handle, false, &resolved) != FGSTATUS_OK || resolved.stream->dmaStream.buffers.empty()) return -1;
    return static_cast<int32_t>(resolved.stream->dmaStream.latestSequenceNumber.load());
}

// `frame` is a buffer id, the same key VNFG_BufferGetInfo takes from a buffer handle. An
// unresolved stream or an unknown id gives null.
void* VNFG_StreamGetPtr(STREAM_HANDLE handle, uint32_t frame) {
    VNFG_LIBRARY_CALL(nullptr);
    ResolvedStream resolved;
    if (ResolveStream(handle, false, &resolved) != FGSTATUS_OK) return nullptr;
    const std::shared_ptr<VNFrameMemoryDescriptor> buffer = FindBuffer(*resolved.stream, frame);
    if (!buffer) {
        VNLOG(Poco::Message::PRIO_ERROR, "Frame index %u doesn't exist for stream 0x%X", frame, handle);
        return nullptr;
    }
    void* memory = buffer->GetBufferPtr();
    bool debayer = false;
    {
        // Held for the test alone; the conversion runs after the lock is released, so it does not
        // keep other users of the geometry waiting.
        const std::lock_guard<std::mutex> guard(resolved.stream->geometryLock);
        debayer = SoftwareDebayer(*resolved.stream);
    }
    // The conversion's result replaces the raw pointer and is returned whatever it is.
    if (debayer) memory = Convert_BAYER_to_RGB(handle, buffer);
    // A camera without stream control still gets its pointer; only the counter reset is left out.
    if (StreamControl* control = resolved.camera->streamControl.get())
        control->reset_latency_counter(control->getOperationalStreamChannel(resolved.cameraIndex));
    return memory;
}

// The stream is checked before `aux`, so a bad handle is reported first when both are wrong. `aux`
// must be checked before FillFrameAux, which clears it without a test.
FGSTATUS VNFG_StreamGetAux(STREAM_HANDLE handle, int frame, VN_FRAME_AUX_DATA* aux) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR(StreamCheckName(check), check);
        return check;
    }
    if (aux == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    // A negative id names no buffer: ids run from 0 to 65535.
    const std::shared_ptr<VNFrameMemoryDescriptor> buffer =
        frame < 0 ? nullptr : FindBuffer(*resolved.stream, static_cast<uint64_t>(frame));
    // Taken for a negative id as well as an unused one. The log prints the id as unsigned, so -1
    // appears as 4294967295.
    if (!buffer) {
        VNLOG(Poco::Message::PRIO_ERROR, "Frame index %u doesn't exist for stream %X", static_cast<unsigned>(frame),
              handle);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_OUT_OF_RANGE_ADDRESS", FGSTATUS_OUT_OF_RANGE_ADDRESS);
        return FGSTATUS_OUT_OF_RANGE_ADDRESS;
    }
    FillFrameAux(*buffer, aux);
    return FGSTATUS_OK;
}

// There is no default case, so a compiler that checks enum switches can point out a newly added
// command; a value outside the list drops through to the text at the end.
const char* VN_STREAM_INFO_CMD_2_String(VN_STREAM_INFO_CMD cmd) {
    switch (cmd) {
    case VN_STREAM_INFO_PAYLOAD_SIZE: return "VN_STREAM_INFO_PAYLOAD_SIZE";
    case VN_STREAM_INFO_BUF_ALIGNMENT: return "VN_STREAM_INFO_BUF_ALIGNMENT";
    case VN_STREAM_INFO_PAYLOAD_SIZE_INCREMENT_FACTOR: return "VN_STREAM_INFO_PAYLOAD_SIZE_INCREMENT_FACTOR";
    case VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE: return "VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE";
    case VN_STREAM_INFO_BUF_COUNT: return "VN_STREAM_INFO_BUF_COUNT";
    case VN_STREAM_INFO_INSTANTFPS: return "VN_STREAM_INFO_INSTANTFPS";
    case VN_STREAM_INFO_CAMHANDLE: return "VN_STREAM_INFO_CAMHANDLE";
    case VN_STREAM_INFO_DROPPED_FRAMES: return "VN_STREAM_INFO_DROPPED_FRAMES";
    }
    return "<Invalid value>";
}

// The texts use the VN_DATATYPE_ spelling rather than that of the case labels, and
// VN_DATA_TYPE_CAMERA_HANDLE yields the shorter VN_DATATYPE_CAMHANDLE. Log searches need the
// returned form.
const char* VN_DATA_TYPE_CMD_2_String(VN_DATA_TYPE type) {
    switch (type) {
    case VN_DATA_TYPE_UNKNOWN: return "VN_DATATYPE_UNKNOWN";
    case VN_DATA_TYPE_STRING: return "VN_DATATYPE_STRING";
    case VN_DATA_TYPE_STRINGLIST: return "VN_DATATYPE_STRINGLIST";
    case VN_DATA_TYPE_INT16: return "VN_DATATYPE_INT16";
    case VN_DATA_TYPE_UINT16: return "VN_DATATYPE_UINT16";
    case VN_DATA_TYPE_INT32: return "VN_DATATYPE_INT32";
    case VN_DATA_TYPE_UINT32: return "VN_DATATYPE_UINT32";
    case VN_DATA_TYPE_INT64: return "VN_DATATYPE_INT64";
    case VN_DATA_TYPE_UINT64: return "VN_DATATYPE_UINT64";
    case VN_DATA_TYPE_FLOAT64: return "VN_DATATYPE_FLOAT64";
    case VN_DATA_TYPE_PTR: return "VN_DATATYPE_PTR";
    case VN_DATA_TYPE_BOOL8: return "VN_DATATYPE_BOOL8";
    case VN_DATA_TYPE_SIZET: return "VN_DATATYPE_SIZET";
    case VN_DATA_TYPE_BUFFER: return "VN_DATATYPE_BUFFER";
    case VN_DATA_TYPE_STREAM_HANDLE: return "VN_DATATYPE_STREAM_HANDLE";
    case VN_DATA_TYPE_CAMERA_HANDLE: return "VN_DATATYPE_CAMHANDLE";
    default: return "<Invalid value>";
    }
}

void LogAllocatedBufferInfo(STREAM_HANDLE) {}
