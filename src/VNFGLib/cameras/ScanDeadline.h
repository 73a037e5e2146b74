#pragma once

// The time by which the camera scan running on the calling thread is to end.
// A caller that cannot wait for the whole link discovery (a consumer's
// device-list update with a time-out) holds a ScanDeadline around the scan:
// discovery's waits (the power-up wait, the connection monitor's wait, the
// pauses between synchronisation tries, the Camera Link HS pauses and the
// 10GigE discovery window) then end at the deadline, and the scan lists the
// cameras found by then. Without a holder every wait runs its
// full time. Detection runs on the caller's thread, so the deadline is the
// calling thread's.

#include <chrono>
#include <cstdint>

#include "VNFGLibExport.h"

class VNFG_API ScanDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // The scans of the calling thread end by `deadline` while the holder
    // lives. Holders nest: an inner one cannot extend an outer one's deadline.
    explicit ScanDeadline(Clock::time_point deadline);
    ~ScanDeadline();
    ScanDeadline(const ScanDeadline&) = delete;
    ScanDeadline& operator=(const ScanDeadline&) = delete;

    // `milliseconds` cut to the time left before the calling thread's
    // deadline (0 once it has passed); unchanged without a deadline.
    static int64_t Bound(int64_t milliseconds);
    // Whether the calling thread's deadline has passed; never without one.
    static bool Passed();

private:
    Clock::time_point m_deadline;
    const ScanDeadline* m_outer;
};
