#pragma once

// The time by which the camera scan running on the calling thread is to end.
// A caller that cannot wait for the whole link discovery (a consumer's
// device-list update with a time-out, or the thread that runs discovery for
// it) holds a ScanDeadline around the scan: discovery's waits (the power-up
// wait, the connection monitor's wait, the pauses between synchronisation
// tries, the Camera Link HS pauses and the 10GigE discovery window) then end
// at the deadline, and the scan lists the cameras found by then. Without a
// holder every wait runs its full time. Detection runs on the caller's
// thread, so the deadline is the calling thread's.
//
// The deadline is either fixed or a Moving one that its owner may change
// while the scan runs, from another thread: moved to now, it ends the scan's
// pauses within kSlice and the scan returns with what it found.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "VNFGLibExport.h"

class VNFG_API ScanDeadline {
public:
    using Clock = std::chrono::steady_clock;
    // A deadline as the clock's ticks since its epoch; Unbounded() is none.
    using Moving = std::atomic<Clock::rep>;
    static constexpr Clock::rep Unbounded() { return Clock::time_point::max().time_since_epoch().count(); }
    static Clock::rep Ticks(Clock::time_point deadline) { return deadline.time_since_epoch().count(); }
    // The longest a pause sleeps before it looks at the deadline again.
    static constexpr std::chrono::milliseconds kSlice{10};

    // The scans of the calling thread end by `deadline` while the holder
    // lives. Holders nest: an inner one cannot extend an outer one's deadline.
    explicit ScanDeadline(Clock::time_point deadline);
    // The same with a deadline the owner of `deadline` may move; it must
    // outlive the holder.
    explicit ScanDeadline(const Moving& deadline);
    ~ScanDeadline();
    ScanDeadline(const ScanDeadline&) = delete;
    ScanDeadline& operator=(const ScanDeadline&) = delete;

    // `milliseconds` cut to the time left before the calling thread's
    // deadline (0 once it has passed); unchanged without a deadline.
    static int64_t Bound(int64_t milliseconds);
    // Whether the calling thread's deadline has passed; never without one.
    static bool Passed();
    // A pause of discovery: `milliseconds`, ended at the deadline, also at
    // one moved while it sleeps.
    static void Sleep(int64_t milliseconds);

private:
    // The earliest deadline of the calling thread's holders; none: max.
    static Clock::time_point Current();

    Moving m_fixed;
    const Moving* m_deadline;
    const ScanDeadline* m_outer;
};
