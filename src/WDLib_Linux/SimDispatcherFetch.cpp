/*
 * Counts queued descriptors against produced frames and shows the result as one bit of a status
 * word. Queueing, resetting and producing change the counters under the mutex, while the word
 * itself lives in the board's memory and is moved with atomics. Reads merge the two.
 */
#include "SimDispatcherFetch.h"

void SimDispatcherFetch::DescriptorQueued() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_queued;
    m_fetchDone = false;
}

void SimDispatcherFetch::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued = 0;
    m_fetchDone = false;
}

bool SimDispatcherFetch::FrameProduced() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A lost frame returns before the queue is touched, so its descriptor stays queued.
    if (m_framesToLose > 0) {
        --m_framesToLose;
        return false;
    }
    // With two queued, the first frame leaves 1 and the second reaches 0 and sets the flag. The
    // test for zero keeps the unsigned count from wrapping.
    if (m_queued > 0 && --m_queued == 0) m_fetchDone = true;
    return true;
}

void SimDispatcherFetch::LoseFrames(uint32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_framesToLose = count;
}

bool SimDispatcherFetch::FetchDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fetchDone;
}

uint32_t SimDispatcherFetch::Queued() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queued;
}

uint32_t SimDispatcherFetch::FramesToLose() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_framesToLose;
}

namespace {

// A 32-bit atomic access needs an aligned address; other accesses go byte by byte.
bool WholeWord(uint64_t offset, uint32_t bytes, const uint8_t* window) {
    return offset == SimDispatcherFetch::kStatusRegister && bytes == SimDispatcherFetch::kLength &&
           reinterpret_cast<uintptr_t>(window) % 4 == 0;
}

}  // namespace

void SimDispatcherFetch::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    if (!WholeWord(offset, bytes, window)) {
        for (uint32_t i = 0; i < bytes; ++i) out[i] = __atomic_load_n(window + offset + i, __ATOMIC_RELAXED);
        return;
    }
    uint32_t status = __atomic_load_n(reinterpret_cast<const uint32_t*>(window), __ATOMIC_RELAXED);
    // The bit goes into the local copy only, so queueing a descriptor clears it without a memory
    // write.
    if (FetchDone()) status |= kFetchDone;
    std::memcpy(out, &status, sizeof(status));
}

void SimDispatcherFetch::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    if (!WholeWord(offset, bytes, window)) {
        for (uint32_t i = 0; i < bytes; ++i) __atomic_store_n(window + offset + i, data[i], __ATOMIC_RELAXED);
        return;
    }
    uint32_t status = 0;
    // Copied because the caller's buffer may be unaligned.
    std::memcpy(&status, data, sizeof(status));
    __atomic_store_n(reinterpret_cast<uint32_t*>(window), status, __ATOMIC_RELAXED);
}
