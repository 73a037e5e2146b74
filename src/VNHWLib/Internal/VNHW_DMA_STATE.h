#pragma once

// What a device record keeps for its stream-handler threads, its frame
// callback and its asynchronous interrupt handler, beside the stream slots and
// interrupt bookkeeping that the record holds itself.
//
// The interrupt path runs in signal context, on whatever thread receives the
// interrupt signal. It therefore never takes a lock: the members it touches
// are atomics or are accessed with atomic operations (VNHW_AtomicLoad and
// VNHW_AtomicStore for the record's plain members), and a channel's stream is
// looked up through its slot with a reader count (VNHW_StreamSlotReader) so
// that releasing a stream can wait until no interrupt is looking at it.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

class StreamThreadHandler;
struct VNHWDMA_STREAM;
class VNHW_HANDLE_STRUCT;
struct DmaCallbackPapams;

// Atomic access to a plain member that the interrupt path shares.
template <class T>
inline T VNHW_AtomicLoad(const T& value) {
    return __atomic_load_n(&value, __ATOMIC_ACQUIRE);
}
template <class T>
inline void VNHW_AtomicStore(T& value, T newValue) {
    __atomic_store_n(&value, newValue, __ATOMIC_RELEASE);
}

struct VNHW_DMA_STATE {
    static constexpr size_t kChannels = 16;
    static constexpr size_t kSingleHandler = 16;  // the handler of the single-thread mode
    static constexpr size_t kHandlers = 17;
    // DMA capability bits of the record's DMA capabilities word.
    static constexpr uint32_t DMA_CAPABILITY_META = 1u << 0;

    explicit VNHW_DMA_STATE(VNHW_HANDLE_STRUCT& owner);
    // Stops the asynchronous interrupt handler and every stream-handler thread.
    ~VNHW_DMA_STATE();
    VNHW_DMA_STATE(const VNHW_DMA_STATE&) = delete;
    VNHW_DMA_STATE& operator=(const VNHW_DMA_STATE&) = delete;

    // Clears the callback and the counters (the record's Init).
    void Init();

    // Interrupt-path readers of each stream slot at this moment.
    std::array<std::atomic<uint32_t>, kChannels> streamReaders{};
    // One handler per DMA channel and the single-mode handler, each with the
    // record as its device.
    std::array<std::unique_ptr<StreamThreadHandler>, kHandlers> handlers;

    std::atomic<void (*)(const DmaCallbackPapams&)> frameCallback{nullptr};
    std::atomic<void*> frameCallbackContext{nullptr};

    // Over-queue errors of the running DMA session.
    std::atomic<int32_t> overQueueErrors{0};
    // Interrupts per DMA channel since the ring of its times was last logged.
    std::array<std::atomic<uint32_t>, kChannels> interruptTimeCount{};
    // Numbers that reached the meta reader without a controller, and whether
    // that was reported. Touched by the interrupt path only.
    std::array<std::atomic<uint8_t>, 32> unconfiguredInterrupts{};

    // The asynchronous interrupt handler thread.
    std::thread asyncThread;

private:
    VNHW_HANDLE_STRUCT& m_owner;
};

// Holds a channel's stream for the interrupt path without a lock: counts
// itself as a reader of the slot, then reads it. Releasing a stream clears
// the slot and waits until the slot has no reader (VNHW_DetachStream), so
// the stream stays valid while a reader holds it. Never blocks.
class VNHW_StreamSlotReader {
public:
    VNHW_StreamSlotReader(VNHW_HANDLE_STRUCT& record, size_t channel);
    ~VNHW_StreamSlotReader();
    VNHW_StreamSlotReader(const VNHW_StreamSlotReader&) = delete;
    VNHW_StreamSlotReader& operator=(const VNHW_StreamSlotReader&) = delete;

    VNHWDMA_STREAM* get() const { return m_stream; }

private:
    std::atomic<uint32_t>& m_readers;
    VNHWDMA_STREAM* m_stream;
};

// Clears every slot of the record that holds `stream` and returns once no
// interrupt-path reader can still see it. Not for signal context.
// Called from the frame callback, it does not wait for that delivery.
void VNHW_DetachStream(VNHW_HANDLE_STRUCT& record, const VNHWDMA_STREAM* stream);

// True on a stream-handler thread while it delivers a frame of `channel` of
// the record.
bool VNHW_IsDeliveringOn(const VNHW_HANDLE_STRUCT& record, size_t channel);
