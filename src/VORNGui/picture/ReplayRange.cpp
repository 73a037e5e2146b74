/*
 * Works out how many frames can be replayed and which buffer holds the oldest.
 */
#include "ReplayRange.h"

#include <algorithm>

ReplayRange ReplayRange::prepare(uint64_t received, uint64_t buffers, uint32_t lastAcquiredIndex) {
    ReplayRange range;
    range.count = static_cast<uint32_t>(std::min<uint64_t>({received, buffers, UINT32_MAX}));
    // With 10 buffers, 25 frames received and last index 3, the shift is 4; with last index 9 it
    // is 0.
    if (range.count > 0 && buffers < received)
        range.shift = static_cast<uint32_t>((static_cast<uint64_t>(lastAcquiredIndex) + 1) % range.count);
    return range;
}
