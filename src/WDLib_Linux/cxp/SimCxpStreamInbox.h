#pragma once
// The stream data that arrives on one host link of a simulated grabber through a cable (SimCxpCable):
// whole frames, kept in arrival order until the grabber's DMA channel of that link takes them. A link
// keeps at most kDepth frames; a frame that arrives while the inbox is full pushes out the oldest, as
// a grabber whose buffers are all taken loses frames.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class SimCxpStreamInbox {
public:
    static constexpr size_t kDepth = 4;

    void Push(std::vector<uint8_t> frame);
    // Takes the oldest frame, waiting up to `wait` for one; false when none arrived.
    bool Take(std::vector<uint8_t>& frame, std::chrono::microseconds wait);
    void Clear();
    // Frames pushed out because the inbox was full.
    uint64_t Dropped() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::vector<uint8_t>> m_frames;
    uint64_t m_dropped = 0;
};
