#pragma once

// How long a register transfer waits on a camera that answers "pending".
//
// A pending acknowledge announces the time the camera still needs (up to
// 65.5 s). Each one moves the end of the wait for the chunk to that time, but
// never past a ceiling: the channel's own wait for an answer times
// kPendingAckCeilingFactor, counted from the chunk's first send. A camera
// that announces long times, or spaces its pending acknowledges, holds a
// chunk no longer than that; after it the chunk's time-out and resends
// follow as for a camera that stays silent.

#include <algorithm>
#include <cstdint>

constexpr uint32_t kPendingAckCeilingFactor = 16;

// The end of the wait (milliseconds on the caller's clock) after a pending
// acknowledge that arrived at `nowMs` announcing `announcedMs`, for a chunk
// first sent at `chunkStartMs` on a channel that waits `channelWaitMs`.
inline int64_t PendingAckWaitEnd(int64_t nowMs, uint32_t announcedMs, int64_t chunkStartMs, uint32_t channelWaitMs) {
    const int64_t ceiling = chunkStartMs + static_cast<int64_t>(kPendingAckCeilingFactor) * channelWaitMs;
    return std::min<int64_t>(nowMs + announcedMs, std::max(ceiling, nowMs));
}
