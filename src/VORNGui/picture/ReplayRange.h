// Which stream buffer a replay position shows. The stream keeps the last
// `buffers` of the `received` frames; once the buffers have wrapped, the
// oldest frame sits right after the last acquired one, so position 0 is
// shifted there. An empty range (nothing received or no buffers) shows
// nothing.
#ifndef VORNGUI_PICTURE_REPLAYRANGE_H
#define VORNGUI_PICTURE_REPLAYRANGE_H

#include <cstdint>

struct ReplayRange {
    uint32_t count = 0;  // frames that can be replayed
    uint32_t shift = 0;  // replay index shift

    static ReplayRange prepare(uint64_t received, uint64_t buffers, uint32_t lastAcquiredIndex);
    bool empty() const { return count == 0; }
    // The stream-buffer index of a position; positions wrap around the range.
    // Only for a range that is not empty.
    uint32_t bufferIndex(uint32_t position) const { return (position + shift) % count; }
};

#endif
