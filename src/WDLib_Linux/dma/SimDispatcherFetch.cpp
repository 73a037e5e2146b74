/*
 * Pairs the address halves software writes into a locked queue of chains for one DMA channel, and
 * builds the status word that software reads back. A frame's path is FrameSurvives, then
 * TakeChain, with Fault or FrameDropped recording what went wrong. The fetch-done and fault flags
 * live beside the queue, not in the register window; Read merges them into the stored word. One
 * mutex guards the queue, flags and counters, while the window itself is moved with atomic
 * accesses.
 */
#include "dma/SimDispatcherFetch.h"

void SimDispatcherFetch::FirstDescriptorLow(uint32_t low) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_low = low;
}

void SimDispatcherFetch::FirstDescriptorHigh(uint32_t high) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The low half must be written first: a high write pairs with whatever low word came last, and
    // queueing does not clear it. Low 0x1000 then high 0x2 queues 0x200001000. The cast comes
    // before the shift because shifting a 32-bit value by 32 is undefined.
    m_queue.push_back(static_cast<uint64_t>(high) << 32 | m_low);
    m_fetchDone = false;
}

void SimDispatcherFetch::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Frames still to lose, the drop count and the last low word survive a reset.
    m_queue.clear();
    m_fetchDone = false;
    m_faulted = false;
}

bool SimDispatcherFetch::FrameSurvives() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_framesToLose == 0) return true;
    --m_framesToLose;
    return false;
}

bool SimDispatcherFetch::TakeChain(uint64_t& first) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty()) return false;
    first = m_queue.front();
    m_queue.pop_front();
    // Set only when a take empties the queue, so a queue that is empty after Reset does not report
    // fetch done.
    if (m_queue.empty()) m_fetchDone = true;
    return true;
}

void SimDispatcherFetch::Fault() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faulted = true;
}

void SimDispatcherFetch::LoseFrames(uint32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_framesToLose = count;
}

void SimDispatcherFetch::FrameDropped() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_dropped;
}

uint64_t SimDispatcherFetch::DroppedFrames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

bool SimDispatcherFetch::FetchDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fetchDone;
}

bool SimDispatcherFetch::Faulted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faulted;
}

uint32_t SimDispatcherFetch::Queued() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint32_t>(m_queue.size());
}

uint32_t SimDispatcherFetch::FramesToLose() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_framesToLose;
}

namespace {

// True only for an aligned access to the complete status word; its offset is 0, so callers use
// `window` itself as the word's address.
bool WholeWord(uint64_t offset, uint32_t bytes, const uint8_t* window) {
    return offset == SimDispatcherFetch::kStatusRegister && bytes == SimDispatcherFetch::kLength &&
           reinterpret_cast<uintptr_t>(window) % 4 == 0;
}

}  // namespace

void SimDispatcherFetch::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    if (!WholeWord(offset, bytes, window)) {
        // Partial or unaligned accesses see the stored bytes alone, without the computed bits.
        for (uint32_t i = 0; i < bytes; ++i) out[i] = __atomic_load_n(window + offset + i, __ATOMIC_RELAXED);
        return;
    }
    uint32_t status = __atomic_load_n(reinterpret_cast<const uint32_t*>(window), __ATOMIC_RELAXED);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The bits go into the local copy only. A stored 0 with both flags set reads 0x4A0.
        if (m_fetchDone) status |= kFetchDone;
        if (m_faulted) status |= kStopped | kStoppedOnError;
    }
    std::memcpy(out, &status, sizeof(status));
}

void SimDispatcherFetch::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    if (!WholeWord(offset, bytes, window)) {
        for (uint32_t i = 0; i < bytes; ++i) __atomic_store_n(window + offset + i, data[i], __ATOMIC_RELAXED);
        return;
    }
    uint32_t status = 0;
    std::memcpy(&status, data, sizeof(status));
    __atomic_store_n(reinterpret_cast<uint32_t*>(window), status, __ATOMIC_RELAXED);
    // Writing the status 0 clears it, the error bits included.
    if (status == 0) {
        // Fetch done stays set here; it follows the queue and not the status write.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faulted = false;
    }
}
