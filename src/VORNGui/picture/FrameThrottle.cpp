/*
 * Decides for each arriving frame whether it is shown, from a frame counter and one time slot;
 * admit changes both, so it is meant to be called once per frame.
 */
#include "FrameThrottle.h"

#include <chrono>
#include <utility>

FrameThrottle::FrameThrottle(int maxFramesShow, int64_t picturePeriodMs, int64_t hexPeriodMs, Clock clock)
    : m_maxFramesShow(maxFramesShow), m_picturePeriod(picturePeriodMs), m_hexPeriod(hexPeriodMs),
      m_clock(clock ? std::move(clock) : [] {
          return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
      }),
      m_slot(m_clock()) {}

bool FrameThrottle::admit(bool hexMode) {
    if (m_maxFramesShow > 0 && m_shown++ > m_maxFramesShow) return false;
    const int64_t period = hexMode ? m_hexPeriod : m_picturePeriod;
    if (period > 0) {
        const int64_t now = m_clock();
        const int64_t due = m_slot + period;
        if (now < due) return false;
        // With period 40 and slot 100, a frame at 150 sets the slot to 140, so the next is due at
        // 180, not 190; a frame at 220 instead is 80 late and sets it to 220.
        m_slot = now - due >= 2 * period ? now : due;
    }
    return true;
}
