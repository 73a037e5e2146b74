#pragma once

// The library's internal stream and buffer operations behind the exported
// calls.

#include <cstddef>
#include <cstdint>

#include "FGCallFlags.h"
#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibStream.h"

// Memory kinds of an announcement.
constexpr uint32_t MEMORY_APPLICATION = 0;
constexpr uint32_t MEMORY_LIBRARY = 1;
constexpr uint32_t MEMORY_PHYSICAL = 2;

VNFG_API FGSTATUS StreamCreate(CAMHANDLE camera, STREAM_HANDLE* pStreamHandle, int streamIndex);
VNFG_API FGSTATUS StreamCreateLayout(STREAM_HANDLE stream);
VNFG_API FGSTATUS StreamDelete(STREAM_HANDLE stream);
// Deletes every stream of the camera, slot by slot; a failing deletion is
// logged and the others go on. Returns the first failure.
VNFG_API FGSTATUS DeleteCameraStreams(CAMHANDLE camera);

VNFG_API FGSTATUS BufferAnnounce(STREAM_HANDLE stream, void* memory, size_t size, void* pPrivate,
                                 STREAM_BUFFER_HANDLE* pBufferHandle, uint32_t memoryKind);
VNFG_API FGSTATUS BufferAnnounceChunks(STREAM_HANDLE stream, const _BUFFER_DATA_CHUNK* chunks, size_t count,
                                       void* pPrivate, STREAM_BUFFER_HANDLE* pBufferHandle, uint32_t memoryKind);
VNFG_API FGSTATUS BufferAllocAndAnnounce(STREAM_HANDLE stream, size_t size, void* pPrivate,
                                         STREAM_BUFFER_HANDLE* pBufferHandle, bool unused);
// `internal`: the frame path's re-queue of an automatic buffer.
VNFG_API FGSTATUS BufferToQueue(STREAM_BUFFER_HANDLE buffer, VN_ACQ_QUEUE_TYPE destination, bool internal);
struct ResolvedStream;
// The same for the buffer's stream already resolved (the frame path, which
// resolved it for the frame): the camera's state is tested again, the handle
// not.
FGSTATUS BufferToQueue(const ResolvedStream& resolved, STREAM_BUFFER_HANDLE buffer, VN_ACQ_QUEUE_TYPE destination,
                       bool internal);

VNFG_API bool IsMemoryOverlapped(const void* a, size_t aSize, const void* b, size_t bSize);

// The level of the scope records of the start and stop routines when no
// exported entry writes its own (the GenTL entries, internal callers): 7
// (debug) at load, replaced at library initialisation by the conf setting
// "LogLevel.Messages.CameraStartStop".
extern VNFG_API uint32_t s_LogPriorityCameraStartStop;
// The level of the start's and the stop's own scope record: trace under an
// exported entry (FG_CALL_API), which writes its own record, else
// s_LogPriorityCameraStartStop.
int CameraStartStopScopeLevel(FGCallFlags flags);

VNFG_API FGSTATUS CameraStartAcquire(CAMHANDLE camera, STREAM_HANDLE stream, uint32_t frames, FGCallFlags flags);
VNFG_API FGSTATUS CameraStopAcquire(CAMHANDLE camera, FGCallFlags flags);
VNFG_API FGSTATUS VNFG_CameraStartAcquire_GenTL(CAMHANDLE camera, STREAM_HANDLE stream, uint32_t frames);
VNFG_API FGSTATUS VNFG_CameraStopAcquire_GenTL(CAMHANDLE camera);
