#pragma once

// The process-wide stream table: 255 slots, each empty or holding one stream
// record. A slot holds a shared reference; every call that resolves a handle
// takes a reference of its own for as long as it uses the record, so that a
// deletion (which empties the slot) never frees a record that a frame
// dispatch or a query still reads: the last reference frees it.
//
// Slot states, by the record's camera handle:
//   reserved        0xFFFFFFFF  creation, before the DMA stream is allocated
//   live            the camera  after the allocation
//   marked deleted  0           a failed creating call
// Only a live stream passes the handle check.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibStream.h"
#include "VNHWDmaStream.h"
#include "streams/ImageBufferDetails.h"

class DMALayout_Abstract;
struct DebayerConversion;
struct FG_HANDLE_INFO;
struct FG_CAMERA_INTERNAL_INFO;

constexpr uint32_t VN_MAX_STREAMS = 255;
constexpr uint32_t STREAM_RESERVED = 0xFFFFFFFF;

// DMA stream flags the stream layer sets.
constexpr uint32_t STREAM_FLAG_HOST_TO_BOARD = 1;
constexpr uint32_t STREAM_FLAG_STREAM_LAYER = 4;
// The grabber runs its bandwidth test on the stream, with cyclic buffers.
constexpr uint32_t STREAM_FLAG_BANDWIDTH_TEST = 8;
constexpr uint32_t STREAM_FLAG_BANDWIDTH_TEST_CYCLIC = 16;

struct VNFG_API FGSTREAM {
    FGSTREAM();
    ~FGSTREAM();
    FGSTREAM(const FGSTREAM&) = delete;
    FGSTREAM& operator=(const FGSTREAM&) = delete;

    // The acquisition claim: taken by a start, released by the stop (which
    // may run on another thread, so it is a flag rather than a mutex).
    bool TryLock() { return !locked.exchange(true, std::memory_order_acq_rel); }
    void Unlock() { locked.store(false, std::memory_order_release); }
    bool IsLocked() const { return locked.load(std::memory_order_acquire); }

    // Releases the DMA layout.
    void DeletePointers();

    std::atomic<bool> locked{false};
    std::atomic<uint32_t> cameraHandle{STREAM_RESERVED};
    VNHWDMA_STREAM dmaStream;
    // Held while the adopted frame geometry (details, frame size, the image
    // descriptions from inputColumns to debayerMode and debayer) is
    // written, which happens only while the stream does not acquire, and
    // while the frame path or a start reads it.
    mutable std::mutex geometryLock;
    // The DMA frame size (the details' aligned frame size) and the channels'
    // mask.
    std::atomic<uint64_t> frameSize{0};
    uint32_t channelMask = 0;
    uint64_t channelStateAddress = 0;
    uint32_t channelStateDirectAccess = 1;
    uint64_t inputColumns = 0, inputRows = 0;
    uint16_t inputPixelIF = 0;
    uint64_t outputColumns = 0, outputRows = 0;
    uint16_t outputPixelIF = 0;
    uint64_t segmentsPerBuffer = 0;
    bool checkBufferParametersChange = true;
    ImageBufferDetails details;
    std::shared_ptr<DMALayout_Abstract> layout;
    // Registered per stream; written while the stream does not acquire.
    std::atomic<StreamBufferCallbackFunc> bufferCallback{nullptr};
    std::atomic<void*> bufferContext{nullptr};
    std::atomic<StreamBufferCallbackFuncEx> extendedCallback{nullptr};
    std::atomic<void*> extendedContext{nullptr};
    std::atomic<uint16_t> extendedFlags{0};
    uint32_t debayerMode = 0;
    // The software demosaicing of the stream's Bayer frames (null: none);
    // replaced whenever the frame geometry is computed, read with atomic
    // loads by the frame-memory calls.
    std::shared_ptr<DebayerConversion> debayer;
    // The DMA channels' dropped-frame counts at the latest start, one per
    // entry of the DMA stream's channel list, and the drops held at the
    // acquisition's last frame (streams/DroppedFrames.h).
    mutable std::mutex droppedLock;
    std::vector<uint32_t> droppedAtStart;
    uint64_t droppedAtEnd = 0;
    bool droppedHeld = false;
};

using StreamRef = std::shared_ptr<FGSTREAM>;

// The record in `slot` (null: empty or out of range).
VNFG_API StreamRef StreamAt(uint32_t slot);

// Reserves the lowest empty slot with a fresh record; false when all 255 are
// taken.
bool StreamReserve(uint32_t* slot, StreamRef* record);
// Empties `slot`; the record goes with its last reference.
void StreamRelease(uint32_t slot);

// A resolved stream handle.
struct ResolvedStream {
    StreamRef stream;
    FG_HANDLE_INFO* grabber = nullptr;
    FG_CAMERA_INTERNAL_INFO* camera = nullptr;
    uint32_t grabberIndex = 0;
    uint32_t cameraIndex = 0;
    uint32_t slot = 0;
};

// The handle check of every stream call: FGSTATUS_UNKNOWN_HANDLE for 0, all
// ones, a grabber that is not open, a camera index beyond the camera count,
// an empty camera record, a slot of 255, an empty slot or a stream that is
// not live; with `cameraChecks`, FGSTATUS_CAMERA_NOT_OPENED and
// FGSTATUS_CAMERA_NOT_CONNECTED after the camera record test.
VNFG_API FGSTATUS ResolveStream(uint32_t handle, bool cameraChecks, ResolvedStream* resolved);
// The same without the stream part (slot and record).
FGSTATUS ResolveStreamCamera(uint32_t handle, bool cameraChecks, ResolvedStream* resolved);

// Name of a handle-check status for the exit records.
const char* StreamCheckName(FGSTATUS status);

// The buffer of `id` in the stream's frame map; null when absent.
VNFG_API std::shared_ptr<VNFrameMemoryDescriptor> FindBuffer(FGSTREAM& stream, uint64_t id);

// The camera's channel state (CHANNEL_STATE_*), read or written at the
// stream's register or through the grabber feature; 0 when unreadable.
uint32_t ReadChannelState(FG_HANDLE_INFO& grabber, const FGSTREAM& stream, CAMHANDLE camera);
FGSTATUS WriteChannelState(FG_HANDLE_INFO& grabber, const FGSTREAM& stream, CAMHANDLE camera, uint32_t state);

constexpr STREAM_BUFFER_HANDLE MakeBufferHandle(STREAM_HANDLE stream, uint64_t id) {
    return (static_cast<uint64_t>(stream) << 32) + id;
}
constexpr STREAM_HANDLE StreamOfBuffer(STREAM_BUFFER_HANDLE buffer) { return static_cast<STREAM_HANDLE>(buffer >> 32); }
constexpr uint64_t BufferIdOf(STREAM_BUFFER_HANDLE buffer) { return buffer & 0xFFFF; }
