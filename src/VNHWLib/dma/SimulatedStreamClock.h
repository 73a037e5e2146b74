#pragma once

// The frame clock of a simulated stream. A simulated stream belongs to a
// camera that no board link carries (the demo grabber's built-in cameras):
// no DMA channel of the board serves it, so its frames are completed here.
// While started, the clock completes one buffer per frame period, on the
// fixed grid of SimFramePacer (the time a completion takes does not slow the
// rate down): the next
// queued buffer (queue order), or, when the stream's buffers are linked into
// a ring, the next buffer of the ring (after the last the first again,
// unless the ring ends there). With nothing to complete it waits, as a DMA
// channel waits for a queued chain. The buffers keep what they hold: the
// stream's owner prepares their pixels.
//
// `complete` runs on the clock's own thread, never under its lock; it must
// not call Stop of the same clock.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class SimulatedStreamClock {
public:
    using Complete = std::function<void(uint64_t bufferId)>;

    explicit SimulatedStreamClock(Complete complete);
    ~SimulatedStreamClock();  // stops
    SimulatedStreamClock(const SimulatedStreamClock&) = delete;
    SimulatedStreamClock& operator=(const SimulatedStreamClock&) = delete;

    // Appends a buffer to the queue; a buffer already waiting stays once.
    void Queue(uint64_t bufferId);
    // Takes a buffer out of the queue (buffers leave a stream only while it
    // does not run, so a ring never loses one).
    void Remove(uint64_t bufferId);
    // Empties the queue.
    void Clear();
    // Starts completing buffers, `period` apart (0: as fast as they come).
    // A non-empty `ring` replaces the queue: its buffers in order, from the
    // first, again and again when `wrap`. A start while running does nothing.
    void Start(std::chrono::microseconds period, std::vector<uint64_t> ring, bool wrap);
    // Stops and waits until the clock's thread has ended.
    void Stop();
    bool IsRunning() const;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> m_pimpl;
};
