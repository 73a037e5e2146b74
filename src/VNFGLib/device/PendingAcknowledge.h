#pragma once

// How long a register transfer waits on a camera that answers "pending".
//
// A pending acknowledge announces the time the camera still needs (up to
// 65.5 s). Each one moves the end of the wait for the chunk to that time, but
// never past a ceiling: the channel's own wait for an answer times
// kPendingAckCeilingFactor, counted from the transfer's first send. The
// ceiling holds for the whole transfer, not for each of its chunks: a camera
// that announces long times, spaces its pending acknowledges, or answers each
// chunk just before the ceiling holds a transfer of any size no longer than
// that; after it the chunk's time-out and resends follow as for a camera that
// stays silent.

#include <algorithm>
#include <cstdint>

constexpr uint32_t kPendingAckCeilingFactor = 16;

// The end of the wait (milliseconds on the caller's clock) after a pending
// acknowledge that arrived at `nowMs` announcing `announcedMs`, for a
// transfer first sent at `transferStartMs` on a channel that waits
// `channelWaitMs`.
inline int64_t PendingAckWaitEnd(int64_t nowMs, uint32_t announcedMs, int64_t transferStartMs, uint32_t channelWaitMs) {
    const int64_t ceiling = transferStartMs + static_cast<int64_t>(kPendingAckCeilingFactor) * channelWaitMs;
    return std::min<int64_t>(nowMs + announcedMs, std::max(ceiling, nowMs));
}
