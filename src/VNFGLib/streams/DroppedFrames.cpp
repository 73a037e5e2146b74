#include "streams/DroppedFrames.h"

#include <mutex>
#include <vector>

#include "streams/FGSTREAM.h"

namespace {

// The channels' counts now, in the order of the stream's channel list; a
// channel whose count cannot be read counts 0.
std::vector<uint32_t> ChannelCounts(VNHWHANDLE board, const FGSTREAM& stream) {
    std::vector<uint32_t> counts;
    for (const uint32_t channel : stream.dmaStream.channelList) {
        uint32_t count = 0;
        if (VNHW_DMADroppedFrames(board, channel, &count) != HW_OK) count = 0;
        counts.push_back(count);
    }
    return counts;
}

// The drops since `start`. The counts wrap at 32 bits: each difference is
// taken in 32 bits.
uint64_t DroppedSince(VNHWHANDLE board, const FGSTREAM& stream, const std::vector<uint32_t>& start) {
    if (start.empty()) return 0;
    const std::vector<uint32_t> now = ChannelCounts(board, stream);
    uint64_t dropped = 0;
    for (size_t i = 0; i < start.size() && i < now.size(); ++i) dropped += static_cast<uint32_t>(now[i] - start[i]);
    return dropped;
}

}  // namespace

void DroppedFramesMarkStart(VNHWHANDLE board, FGSTREAM& stream) {
    std::vector<uint32_t> counts = stream.dmaStream.simulated ? std::vector<uint32_t>() : ChannelCounts(board, stream);
    std::lock_guard<std::mutex> lock(stream.droppedLock);
    stream.droppedAtStart = std::move(counts);
    stream.droppedHeld = false;
}

void DroppedFramesMarkEnd(VNHWHANDLE board, FGSTREAM& stream) {
    std::lock_guard<std::mutex> lock(stream.droppedLock);
    if (stream.droppedHeld) return;
    stream.droppedAtEnd = DroppedSince(board, stream, stream.droppedAtStart);
    stream.droppedHeld = true;
}

uint64_t DroppedFramesSinceStart(VNHWHANDLE board, const FGSTREAM& stream) {
    std::vector<uint32_t> start;
    {
        std::lock_guard<std::mutex> lock(stream.droppedLock);
        if (stream.droppedHeld) return stream.droppedAtEnd;
        start = stream.droppedAtStart;
    }
    return DroppedSince(board, stream, start);
}
