#pragma once

// Board acceptance-test calls on an opened grabber: PCIe link, DMA
// self-test, LEDs, on-board memory tests, I/O lines through a loopback
// fixture and new board information. Every call takes the grabber handle;
// one that names no open grabber gives FGSTATUS_UNKNOWN_HANDLE.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// The caller's record of a DMA test, 64 bytes: the test's start and end
// (steady clock, milliseconds), three words of the caller's, the test stream
// and the caller's context. When the test ends, the caller gets the record
// back with its own stream and context words and the test's duration in
// milliseconds at `durationMs`.
#pragma pack(push, 1)
struct VNFG_ATP_DMA_TEST {
    uint64_t startTimeMs;
    uint64_t endTimeMs;
    uint64_t callerWord0;
    uint64_t callerWord1;
    uint64_t durationMs;  // the caller's third word; the duration on completion
    uint64_t stream;
    uint64_t context;
    uint64_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(VNFG_ATP_DMA_TEST) == 64, "the DMA test record is 64 bytes");

typedef void (*VNFG_ATP_DMA_CALLBACK)(VNFG_ATP_DMA_TEST* record);

extern "C" {

// Suspends the grabber's connection check, LED states and power readouts
// until the grabber closes; the temperature watch goes on.
VNFG_API FGSTATUS VNFG_ATP_Init(FGHANDLE handle);
// PCIe generation and lanes and the firmware version; always FGSTATUS_OK.
VNFG_API FGSTATUS VNFG_ATP_PCIe_info(FGHANDLE handle, uint32_t* linkSpeed, uint32_t* linkWidth, float* firmwareVersion);
// Starts the board's DMA self-test on the first stream of the process; 1
// when started, 0 otherwise. `callback` gets `record` back when it ends.
VNFG_API uint32_t VNFG_ATP_DMA_test(FGHANDLE handle, VNFG_ATP_DMA_CALLBACK callback, VNFG_ATP_DMA_TEST* record);
// Every LED in one colour (_led_col) and behaviour (_led_beh).
VNFG_API FGSTATUS VNFG_ATP_Control_LEDs(FGHANDLE handle, uint32_t colour, uint32_t behaviour);
// The two memory tests; a test runs when its words and status are given.
// FGSTATUS_UNKNOWN_ERROR when one fails.
VNFG_API FGSTATUS VNFG_ATP_memory_check(FGHANDLE handle, uint32_t* words1, uint32_t* words2, uint32_t* status1,
                                        uint32_t* status2, uint32_t* count);
// The grabber's or the simulator camera's I/O line pairs; each failing pair
// sets its bit of `failed`, and the call gives FGSTATUS_UNKNOWN_ERROR.
VNFG_API FGSTATUS VNFG_ATP_io_check(FGHANDLE handle, uint64_t* failed);
VNFG_API FGSTATUS VNFG_ATP_TESSARO_io_check(FGHANDLE handle, CAMHANDLE camera, uint64_t* failed);
// Writes new board information to flash and republishes it.
VNFG_API FGSTATUS VNFG_ATP_update_parameters(FGHANDLE handle, uint32_t serialNumber, uint32_t revision, uint32_t third,
                                             uint32_t physicalLinks, uint32_t memorySize);
}
