#include "VNHW_DMA_STATE.h"

#include <sched.h>

#include "StreamThreadHandler.h"
#include "VNHW_HANDLE_STRUCT.h"

VNHW_DMA_STATE::VNHW_DMA_STATE(VNHW_HANDLE_STRUCT& owner) : m_owner(owner) {
    for (auto& handler : handlers) handler.reset(new StreamThreadHandler(owner));
}

VNHW_DMA_STATE::~VNHW_DMA_STATE() {
    m_owner.StopInterruptAsyncHandler();
    // The single-mode handler first, channel 0 last.
    for (size_t i = kHandlers; i-- > 0;) handlers[i].reset();
}

void VNHW_DMA_STATE::Init() {
    frameCallback.store(nullptr);
    frameCallbackContext.store(nullptr);
    overQueueErrors.store(0);
    for (auto& count : interruptTimeCount) count.store(0);
}

VNHW_StreamSlotReader::VNHW_StreamSlotReader(VNHW_HANDLE_STRUCT& record, size_t channel)
    : m_readers(record.dma.streamReaders[channel]) {
    // The count goes up before the slot is read: a release that clears the
    // slot afterwards sees the count and waits.
    m_readers.fetch_add(1, std::memory_order_seq_cst);
    m_stream = __atomic_load_n(&record.dmaStreams[channel], __ATOMIC_SEQ_CST);
}

VNHW_StreamSlotReader::~VNHW_StreamSlotReader() { m_readers.fetch_sub(1, std::memory_order_seq_cst); }

void VNHW_DetachStream(VNHW_HANDLE_STRUCT& record, const VNHWDMA_STREAM* stream) {
    for (size_t channel = 0; channel < VNHW_DMA_STATE::kChannels; ++channel) {
        if (__atomic_load_n(&record.dmaStreams[channel], __ATOMIC_SEQ_CST) != stream) continue;
        record.streamLocks[channel].lock();
        __atomic_store_n(&record.dmaStreams[channel], static_cast<VNHWDMA_STREAM*>(nullptr), __ATOMIC_SEQ_CST);
        record.streamLocks[channel].unlock();
        // A reader that counted itself before the slot was cleared may hold
        // the stream: wait until it is done. Readers never block, so this
        // ends, even when one of them interrupted this very thread.
        const uint32_t own = VNHW_IsDeliveringOn(record, channel) ? 1 : 0;
        while (record.dma.streamReaders[channel].load(std::memory_order_seq_cst) > own) sched_yield();
    }
}
