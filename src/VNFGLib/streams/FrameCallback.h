#pragma once

// The frame callback that grabber open registers with the hardware layer; its
// context is the grabber record. It hands every completed frame of the
// library's streams to the user callbacks in a fixed order: grabber, stream
// buffer, extended stream buffer, camera; then the frame-limit stop and the
// return of automatic buffers to the queue.

#include "VNFGLibExport.h"
#include "VNFGLibStream.h"
#include "VNHWDmaStream.h"

struct FG_CAMERA_INTERNAL_INFO;

VNFG_API void VNFG_CallbackFunc(const DmaCallbackPapams& params);
VNFG_API void VNFG_CallbackFuncEx(const DmaCallbackPapams& params);

// True on a thread while it hands a frame to the callbacks (a stream's
// handler thread): a stop from there must not wait for another stop, which
// may be waiting for this very thread to end.
VNFG_API bool InFrameDelivery();

// Restarts a camera's stream path in place after a frame that lost its
// alignment.
VNFG_API void reset_stream_not_aligned_frame(VNHWHANDLE device, FG_CAMERA_INTERNAL_INFO& camera, unsigned channel);

// Calls a user callback; an exception it throws is logged (once per process)
// and the dispatch goes on.
template <class Call>
void CallUser(const char* name, Call&& call);
void ReportUserCallbackException(const char* name);

template <class Call>
void CallUser(const char* name, Call&& call) {
    try {
        call();
    } catch (...) {
        ReportUserCallbackException(name);
    }
}

// The stream slot of a DMA stream record of the library.
constexpr uint32_t kStreamSlotNone = 0xFFFFFFFF;
