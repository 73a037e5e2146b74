#pragma once
// When a simulated camera's next frame is due. Frames are due on a fixed grid of the steady clock, one
// period apart from the first, so that the time a frame takes to make (and the wake-up of the thread that
// waits for the next) does not add up: over many frames the rate is the set rate. A frame made late keeps
// the grid, so the next ones come sooner until they are on time again; one made more than kCatchUp periods
// late (the stream waited for a buffer, or the machine stalled) starts a new grid at that frame instead of
// sending a burst of the frames missed.
//
//     SimFramePacer pacer(period);
//     for (;;) { MakeFrame(); wake.wait_until(lock, pacer.FrameMade(steady_clock::now()), stopped); }

#include <chrono>
#include <cstdint>

class SimFramePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int64_t kCatchUp = 4;

    explicit SimFramePacer(std::chrono::microseconds period) : m_period(period) {}

    // A new rate from the next frame on; the grid restarts at the next frame made.
    void SetPeriod(std::chrono::microseconds period) {
        if (period == m_period) return;
        m_period = period;
        m_started = false;
    }

    // A frame was made at `now`: the time the next one is due (`now` itself when the period is 0).
    Clock::time_point FrameMade(Clock::time_point now) {
        if (m_period.count() <= 0) return now;
        if (!m_started || now - m_due > kCatchUp * m_period) m_due = now;
        m_started = true;
        m_due += m_period;
        return m_due;
    }

private:
    std::chrono::microseconds m_period;
    bool m_started = false;
    Clock::time_point m_due{};  // when the frame after the last one made is due
};
