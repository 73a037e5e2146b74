#pragma once

// Keeps the sections of one frame together on boards that write a frame
// through several DMA channels: each channel's completed sequence numbers
// queue up, and a frame is complete when the fronts of all channel queues
// agree. Also owns the stream's frame queue to the hardware.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "StreamFrameQueueManager.h"

class StreamFrameSectionChecker {
public:
    enum Result { SECTIONS_INCOMPLETE, SECTIONS_UNALIGNED, SECTIONS_COMPLETE };

    StreamFrameSectionChecker() = default;
    // With one empty queue per channel of the list.
    explicit StreamFrameSectionChecker(const std::vector<uint32_t>& channels);

    bool HasSectionMap() const { return m_sectionMap != nullptr; }
    // Appends a completed section; false for a channel the map does not hold.
    bool add(uint32_t channel, uint32_t sequence);
    // Takes one complete frame: all fronts equal, popped into *sequence.
    // SECTIONS_UNALIGNED leaves the queues as they are; *sequence is then the
    // first channel's front.
    Result TakeComplete(uint32_t* sequence);
    // Empties every channel queue (stream start).
    void Clear();

    bool checkOnThread = false;
    std::unique_ptr<StreamFrameQueueManager> queueManager;

    // "FGSTREAM.SectionCheckImmediately": belongs to the check on the
    // stream-handler thread, which stays off.
    static bool m_sbSectionCheckImmediately;

private:
    std::unique_ptr<std::map<uint32_t, std::deque<uint32_t>>> m_sectionMap;
};
