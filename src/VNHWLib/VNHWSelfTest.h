#pragma once

// Diagnostic calls of the hardware layer, for the board acceptance tests and
// the camera-debug call:
//
//   VNHW_DmaTest      lets the board's test-pattern source fill a DMA stream
//                     and times it until the dispatcher has fetched every
//                     queued descriptor; the completion function gets the
//                     caller's record on the stream-handler thread
//   VNHW_MemoryTest   runs one of the board's two memory test engines
//   VNHW_CameraDebug  logs the first two DMA dispatchers and the interrupt
//                     block, and clears interrupt counters 0 to 15

#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

struct VNHWDMA_STREAM;
struct DmaCallbackPapams;

// The caller's record of a DMA test; callers may extend it with fields of
// their own after these.
struct DMA_TEST_DATA_HW {
    uint64_t startTimeMs;     // steady clock when the test source starts
    uint64_t endTimeMs;       // steady clock when fetch done was first seen
    uint64_t callerWords[3];  // the caller's, not read here
    // The test stream: allocated, its buffers announced and queued, the
    // stream started.
    VNHWDMA_STREAM* stream;
};
typedef void (*VNHW_DMA_TEST_COMPLETION)(DMA_TEST_DATA_HW* data);

// Registers HW_DMA_Test_Callback as the device's frame callback (replacing
// any other), starts DMA on the test stream's channel and sets bit 2 of the
// 32-bit register at `controlRegister` (BAR 0) to start the test source.
// `ignored` is not read. HW_INVALID_VALUE for a null record, stream or
// completion function; the DMA start's failure is passed on.
VNHWSTATUS VNHW_DmaTest(VNHWHANDLE handle, DMA_TEST_DATA_HW* data, uint64_t controlRegister, uint64_t ignored,
                        VNHW_DMA_TEST_COMPLETION completion);
// The frame callback of the DMA test (context: the device record). Once the
// dispatcher reports fetch done for the running test stream, and still does
// 100 ms later, it stops the test source and the DMA and calls the completion.
void HW_DMA_Test_Callback(const DmaCallbackPapams& params);

// Runs memory test engine `mode` (1 or 2) and reads `*count` result words.
// HW_OK with *passed true when every word is zero; HW_INCOMPATIBLE_BUFFER
// with the words copied out (unless `words` is VNHW_MemoryTestNoWords())
// when one is not; HW_TIMEOUT when the engine does not finish within 100
// polls 100 ms apart; HW_ALLOCATION_FAILED for another mode; HW_INVALID_VALUE
// for a null argument. The engine is stopped again whenever it was started.
VNHWSTATUS VNHW_MemoryTest(VNHWHANDLE handle, uint32_t* words, bool* passed, uint8_t mode, uint32_t* count);
// The `words` argument of a caller that does not want the failing words.
inline uint32_t* VNHW_MemoryTestNoWords() { return reinterpret_cast<uint32_t*>(~uintptr_t{0}); }

// Logs at debug level; `ignored` is not read. HW_OK.
VNHWSTATUS VNHW_CameraDebug(VNHWHANDLE handle, void* ignored);
