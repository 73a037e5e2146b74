/*
 * Passes whole frames between threads through a mutex-guarded queue. Push does not wait for room
 * but discards and counts the oldest frame, while Clear empties the queue without counting.
 */
#include "cxp/SimCxpStreamInbox.h"

void SimCxpStreamInbox::Push(std::vector<uint8_t> frame) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_frames.size() >= kDepth) {
            m_frames.pop_front();
            ++m_dropped;
        }
        m_frames.push_back(std::move(frame));
    }
    m_arrived.notify_all();
}

bool SimCxpStreamInbox::Take(std::vector<uint8_t>& frame, std::chrono::microseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // On a timeout the caller's frame is left untouched.
    if (!m_arrived.wait_for(lock, wait, [this] { return !m_frames.empty(); })) return false;
    frame = std::move(m_frames.front());
    m_frames.pop_front();
    return true;
}

void SimCxpStreamInbox::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
}

uint64_t SimCxpStreamInbox::Dropped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}
