// The intake rule of a picture window: frames that come before the next
// display slot (the minimum period of picture or hex mode), or beyond a limit
// of shown frames, are dropped; nothing is queued, so the display never lags
// behind the stream. The slots follow a schedule: a frame is taken once the
// period has passed since the last taken frame's slot (not since its
// arrival), and its slot is the one it was due at; so a camera at the
// display rate, whose frames arrive a little early or late, has every frame
// shown, and a faster one has one frame per period. A frame two periods or
// more behind the schedule (after a pause of the stream) starts it afresh at
// its arrival. The clock is a seam for tests.
#ifndef VORNGUI_PICTURE_FRAMETHROTTLE_H
#define VORNGUI_PICTURE_FRAMETHROTTLE_H

#include <cstdint>
#include <functional>

class FrameThrottle {
public:
    using Clock = std::function<int64_t()>;  // milliseconds, never decreasing

    // maxFramesShow 0 or less: no limit (a limit of N lets N + 1 frames in).
    // A period of 0 or less drops nothing for time. The first slot is the
    // construction.
    FrameThrottle(int maxFramesShow, int64_t picturePeriodMs, int64_t hexPeriodMs, Clock clock = Clock());

    // True when the frame is taken.
    bool admit(bool hexMode);
    int shownCounter() const { return m_shown; }

private:
    const int m_maxFramesShow;
    const int64_t m_picturePeriod;
    const int64_t m_hexPeriod;
    Clock m_clock;
    int m_shown = 0;
    int64_t m_slot;  // the slot of the last taken frame
};

#endif
