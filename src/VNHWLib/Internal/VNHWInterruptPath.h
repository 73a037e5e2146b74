#pragma once

// The interrupt path of a device. Every board interrupt reaches the process as
// a real-time signal; the driver adapter runs VNHW_InterruptHandler with the
// device record, in signal context, one body at a time. The handler reads the
// pending word, serves DMA interrupts itself (posting completed frames to the
// stream-handler threads), and serves controller interrupts itself or hands
// them to the device's asynchronous interrupt thread.
//
// Nothing on this path takes a lock, allocates or blocks: a thread that the
// signal interrupts may hold any lock of the process.

#include <cstdint>

class VNHW_HANDLE_STRUCT;

// The record on the asynchronous handler's pipe, written and read whole.
struct InterruptAsyncRequest {
    VNHW_HANDLE_STRUCT* record;
    uint32_t interruptNumber;  // kEmptyPendingWord: the pending word was empty
    uint8_t stop;              // 1 ends the thread
    uint8_t padding[3];
};
static_assert(sizeof(InterruptAsyncRequest) == 16, "InterruptAsyncRequest is 16 bytes");
constexpr uint32_t kEmptyPendingWord = 0xFFFFFFFF;

// The driver's interrupt callback; data is the device record.
void VNHW_InterruptHandler(void* data);
// Reads one controller's meta queue and hands on its elements.
void MetaInterruptHandler(unsigned interruptNumber, void* data);
// Body of the asynchronous interrupt thread; data is the device record.
unsigned VNHW_InterruptAsyncHandler(void* data);

// Meta-queue status word at controller base + 4, elements at base + 0x20.
constexpr uint64_t META_STATUS_OFFSET = 0x04;
constexpr uint64_t META_ELEMENT_OFFSET = 0x20;
constexpr uint32_t STATUS_BIT_IF = 1u << 0;        // elements are pending
constexpr uint32_t STATUS_BIT_OVERFLOW = 1u << 1;  // the queue overflowed
constexpr unsigned STATUS_WIDTH_SHIFT = 4;         // bits 4-7: log2 of the element width
constexpr uint32_t STATUS_WIDTH_MASK = 0xF;
constexpr unsigned STATUS_DEPTH_SHIFT = 8;  // bits 8-31: elements ready
constexpr uint32_t META_MAX_WIDTH = 16;
constexpr uint32_t META_OVERFLOW_DEPTH = 256;
