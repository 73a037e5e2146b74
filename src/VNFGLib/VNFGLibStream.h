#pragma once

// Streams, frame buffers, buffer queues, frame callbacks and acquisition
// start and stop.
//
//   STREAM_HANDLE         CAMHANDLE | (stream slot + 1)
//   STREAM_BUFFER_HANDLE  STREAM_HANDLE << 32 | buffer id (low 16 bits)

#include <cstddef>
#include <cstdint>

#include "FGStatus.h"
#include "InfoValue.h"
#include "VNFGLibCamera.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

typedef uint64_t STREAM_BUFFER_HANDLE;

// Where a buffer is sent.
typedef enum _VN_ACQ_QUEUE_TYPE {
    VN_ACQ_QUEUE_INPUT = 0,     // waits for the board; the application queues it again
    VN_ACQ_QUEUE_OUTPUT = 1,    // refused as a destination
    VN_ACQ_QUEUE_UNQUEUED = 2,  // refused as a destination
    VN_ACQ_QUEUE_AUTO = 3,      // waits for the board and returns after its callbacks
} VN_ACQ_QUEUE_TYPE;

// Queue marks in a buffer's flags word.
constexpr uint32_t BUFFER_FLAG_AUTO = 4;
constexpr uint32_t BUFFER_FLAG_QUEUED = 8;

typedef enum _VN_STREAM_INFO_CMD {
    VN_STREAM_INFO_PAYLOAD_SIZE = 7,
    VN_STREAM_INFO_BUF_ALIGNMENT = 13,
    VN_STREAM_INFO_PAYLOAD_SIZE_INCREMENT_FACTOR = 1000,
    VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE = 1001,
    VN_STREAM_INFO_BUF_COUNT = 2000,
    VN_STREAM_INFO_INSTANTFPS = 2001,
    VN_STREAM_INFO_CAMHANDLE = 2002,
    // Frames the board dropped since the acquisition started because no
    // buffer was queued (unsigned 64-bit); held after the stop until the
    // next start.
    VN_STREAM_INFO_DROPPED_FRAMES = 2003,
} VN_STREAM_INFO_CMD;

// The information data types under the names the stream calls use.
constexpr VN_DATA_TYPE VN_DATATYPE_UNKNOWN = VN_DATA_TYPE_UNKNOWN;
constexpr VN_DATA_TYPE VN_DATATYPE_STRING = VN_DATA_TYPE_STRING;
constexpr VN_DATA_TYPE VN_DATATYPE_STRINGLIST = VN_DATA_TYPE_STRINGLIST;
constexpr VN_DATA_TYPE VN_DATATYPE_INT16 = VN_DATA_TYPE_INT16;
constexpr VN_DATA_TYPE VN_DATATYPE_UINT16 = VN_DATA_TYPE_UINT16;
constexpr VN_DATA_TYPE VN_DATATYPE_INT32 = VN_DATA_TYPE_INT32;
constexpr VN_DATA_TYPE VN_DATATYPE_UINT32 = VN_DATA_TYPE_UINT32;
constexpr VN_DATA_TYPE VN_DATATYPE_INT64 = VN_DATA_TYPE_INT64;
constexpr VN_DATA_TYPE VN_DATATYPE_UINT64 = VN_DATA_TYPE_UINT64;
constexpr VN_DATA_TYPE VN_DATATYPE_FLOAT64 = VN_DATA_TYPE_FLOAT64;
constexpr VN_DATA_TYPE VN_DATATYPE_PTR = VN_DATA_TYPE_PTR;
constexpr VN_DATA_TYPE VN_DATATYPE_BOOL8 = VN_DATA_TYPE_BOOL8;
constexpr VN_DATA_TYPE VN_DATATYPE_SIZET = VN_DATA_TYPE_SIZET;
constexpr VN_DATA_TYPE VN_DATATYPE_BUFFER = VN_DATA_TYPE_BUFFER;
constexpr VN_DATA_TYPE VN_DATATYPE_STREAM_HANDLE = VN_DATA_TYPE_STREAM_HANDLE;
constexpr VN_DATA_TYPE VN_DATATYPE_CAMHANDLE = VN_DATA_TYPE_CAMERA_HANDLE;

typedef enum _VN_STREAM_BUFFER_INFO_CMD {
    VN_STREAM_BUFFER_INFO_BASE = 0,
    VN_STREAM_BUFFER_INFO_SIZE = 1,
    VN_STREAM_BUFFER_INFO_USER_PTR = 2,
    VN_STREAM_BUFFER_INFO_TIMESTAMP = 3,
    VN_STREAM_BUFFER_INFO_INSTANTFPS = 4,
    VN_STREAM_BUFFER_INFO_IMAGEID = 16,
    VN_STREAM_BUFFER_INFO_INDEX = 1000,
    VN_STREAM_BUFFER_INFO_STREAM_HANDLE = 1001,
    VN_STREAM_BUFFER_INFO_INTERRUPT_TIMEPOINT = 2001,
} VN_STREAM_BUFFER_INFO_CMD;

// One block of a buffer made of several.
struct _BUFFER_DATA_CHUNK;

// Per-frame callbacks of a stream; all run on the stream-handler thread. At
// the end of an acquisition each is called once more with a zero handle
// (the extended one with frame index 0xFFFFFFFF).
typedef void (*StreamBufferCallbackFunc)(STREAM_BUFFER_HANDLE buffer, void* userContext);

#pragma pack(push, 1)
typedef struct _StreamBufferCallbackInfo {
    uint32_t version;  // 1
    STREAM_HANDLE streamHandle;
    STREAM_BUFFER_HANDLE streamBufferHandle;
    void* userContext;
    void* buffer;
    double instantFps;
    uint32_t frameIndex;
    uint16_t frameFlags;  // 0 for a completed frame
} StreamBufferCallbackInfo;
#pragma pack(pop)

typedef void (*StreamBufferCallbackFuncEx)(StreamBufferCallbackInfo* info);

// The hardware data of a delivered frame, taken from the interrupt's message
// record: the interrupt number, the size of the message data and its first
// 16 bytes. Data bytes 4 to 11 hold the frame's timestamp in nanoseconds:
// the board's count times 8, or the buffer's host timestamp when the board
// gave none.
#pragma pack(push, 1)
typedef struct _VN_FRAME_AUX_DATA {
    uint32_t messageId;
    uint8_t reserved;
    uint64_t dataSize;
    uint8_t data[16];
} VN_FRAME_AUX_DATA;
#pragma pack(pop)

typedef struct _VNFG_StreamBufferCallbackOptions {
    uint32_t version;  // must be 1
    STREAM_HANDLE streamHandle;
    StreamBufferCallbackFuncEx userFunc;
    void* userContext;
    uint16_t flags;  // bit 0: frame-start notifications; other bits must be 0
} VNFG_StreamBufferCallbackOptions;

// ---- streams ----------------------------------------------------------------

// Creates a stream for an open, connected camera; streamIndex is logged only.
VNFG_C_API FGSTATUS VNFG_StreamCreate(CAMHANDLE camera, STREAM_HANDLE* pStreamHandle, int streamIndex);
// Creates a stream and `frames` library buffers linked into a ring (0: the
// grabber's "FramesPerStream", 16 when unreadable). Nothing is left behind
// on failure.
VNFG_C_API FGSTATUS VNFG_StreamCreateAndAlloc(CAMHANDLE camera, STREAM_HANDLE* pStreamHandle, uint32_t frames,
                                              int streamIndex);
// Deleting an unknown or deleted stream is FGSTATUS_OK; a stream that
// acquires is refused with FGSTATUS_STREAM_IS_LOCKED.
VNFG_C_API FGSTATUS VNFG_StreamDelete(STREAM_HANDLE stream);

VNFG_C_API FGSTATUS VNFG_StreamGetInfo(STREAM_HANDLE stream, VN_STREAM_INFO_CMD cmd, void* pInfoBuffer,
                                       size_t* pInfoSize, VN_DATA_TYPE* pInfoType);
VNFG_C_API FGSTATUS VNFG_BufferGetInfo(STREAM_BUFFER_HANDLE buffer, VN_STREAM_BUFFER_INFO_CMD cmd, void* pInfoBuffer,
                                       size_t* pInfoSize, VN_DATA_TYPE* pInfoType);
// Bytes of one frame as the application sees it; -1 for a bad handle.
VNFG_C_API int64_t VNFG_StreamGetSize(STREAM_HANDLE stream);
// The latest delivered frame's buffer id; -1 for a bad handle or no buffers.
VNFG_C_API int32_t VNFG_StreamGetFrameIndex(STREAM_HANDLE stream);
// The memory of buffer `frame`; null when there is none. A stream that
// demosaics Bayer frames in software gives the RGB image made from the
// buffer, owned by the stream and overwritten by the next call.
VNFG_C_API void* VNFG_StreamGetPtr(STREAM_HANDLE stream, uint32_t frame);
// The hardware data of buffer `frame`'s latest frame.
VNFG_C_API FGSTATUS VNFG_StreamGetAux(STREAM_HANDLE stream, int frame, VN_FRAME_AUX_DATA* aux);
// The enumerator names of a stream information command and of a data type
// ("VN_STREAM_INFO_PAYLOAD_SIZE", "VN_DATATYPE_SIZET"); "<Invalid value>"
// for any other value.
VNFG_API const char* VN_STREAM_INFO_CMD_2_String(VN_STREAM_INFO_CMD cmd);
VNFG_API const char* VN_DATA_TYPE_CMD_2_String(VN_DATA_TYPE type);
// Kept for callers of the interface; does nothing.
VNFG_C_API void LogAllocatedBufferInfo(STREAM_HANDLE stream);

// ---- buffers ----------------------------------------------------------------

VNFG_C_API FGSTATUS VNFG_BufferAnnounce(STREAM_HANDLE stream, void* pFrameMemory, size_t size, void* pPrivate,
                                        STREAM_BUFFER_HANDLE* pBufferHandle);
VNFG_C_API FGSTATUS VNFG_BufferAnnounceChunks(STREAM_HANDLE stream, const _BUFFER_DATA_CHUNK* pDataChunkArr,
                                              size_t nChunks, void* pPrivate, STREAM_BUFFER_HANDLE* pBufferHandle);
VNFG_C_API FGSTATUS VNFG_BufferAllocAndAnnounce(STREAM_HANDLE stream, size_t size, void* pPrivate,
                                                STREAM_BUFFER_HANDLE* pBufferHandle);
// Creates a stream and announces `frames` of the caller's buffers (each
// `bufferSize` bytes; frames 0: the camera's "FramesPerStream", else 16)
// linked into a ring; mode must be 1.
VNFG_C_API FGSTATUS VNFG_BufferSubmit(CAMHANDLE camera, STREAM_HANDLE* pStreamHandle, void** buffers, uint32_t frames,
                                      uint32_t bufferSize, int mode);
VNFG_C_API FGSTATUS VNFG_BufferRevoke(STREAM_HANDLE stream, STREAM_BUFFER_HANDLE buffer);

// ---- queues -----------------------------------------------------------------

VNFG_C_API FGSTATUS VNFG_BufferToQueue(STREAM_BUFFER_HANDLE buffer, VN_ACQ_QUEUE_TYPE dstQueue);
VNFG_C_API FGSTATUS VNFG_BufferQueueAll(STREAM_HANDLE stream, VN_ACQ_QUEUE_TYPE srcQueue, VN_ACQ_QUEUE_TYPE dstQueue);
VNFG_C_API FGSTATUS VNFG_StreamLinkFramesContinuously(STREAM_HANDLE stream);

// ---- callbacks --------------------------------------------------------------

VNFG_C_API FGSTATUS VNFG_StreamBufferCallbackRegister(STREAM_HANDLE stream, StreamBufferCallbackFunc userFunc,
                                                      void* userContext);
VNFG_C_API FGSTATUS VNFG_StreamBufferCallbackUnregister(STREAM_HANDLE stream, StreamBufferCallbackFunc userFunc);
VNFG_C_API FGSTATUS VNFG_StreamBufferCallbackRegisterEx(const VNFG_StreamBufferCallbackOptions* options);
VNFG_C_API FGSTATUS VNFG_StreamBufferCallbackUnregisterEx(const VNFG_StreamBufferCallbackOptions* options);

// ---- acquisition ------------------------------------------------------------

// Starts acquisition of `frames` frames (0: until stopped) into the stream.
VNFG_C_API FGSTATUS VNFG_CameraStart(CAMHANDLE camera, STREAM_HANDLE stream, uint32_t frames);
