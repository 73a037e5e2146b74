/*
 * Matches up completed sections by comparing the oldest sequence number of each channel. Sections
 * enter through add, and TakeComplete removes one from every channel at once or none. The class
 * takes no lock itself, so callers must not overlap these calls.
 */
#include "StreamFrameSectionChecker.h"

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

bool StreamFrameSectionChecker::m_sbSectionCheckImmediately = false;

StreamFrameSectionChecker::StreamFrameSectionChecker(const std::vector<uint32_t>& channels)
    : m_sectionMap(new std::map<uint32_t, std::deque<uint32_t>>) {
    for (uint32_t channel : channels) (*m_sectionMap)[channel];
}

bool StreamFrameSectionChecker::add(uint32_t channel, uint32_t sequence) {
    if (!m_sectionMap) return false;
    // Uses find because operator[] would create a queue for an unknown channel, and TakeComplete
    // would then wait on it too.
    const auto found = m_sectionMap->find(channel);
    if (found == m_sectionMap->end()) {
        VNLOG(Poco::Message::PRIO_ERROR, "wrong channel");
        return false;
    }
    found->second.push_back(sequence);
    return true;
}

StreamFrameSectionChecker::Result StreamFrameSectionChecker::TakeComplete(uint32_t* sequence) {
    if (!m_sectionMap || m_sectionMap->empty()) return SECTIONS_INCOMPLETE;
    for (const auto& entry : *m_sectionMap)
        if (entry.second.empty()) return SECTIONS_INCOMPLETE;
    const uint32_t first = m_sectionMap->begin()->second.front();
    *sequence = first;
    // Fronts 5 and 5 complete frame 5; fronts 5 and 6 are unaligned.
    for (const auto& entry : *m_sectionMap)
        if (entry.second.front() != first) return SECTIONS_UNALIGNED;
    for (auto& entry : *m_sectionMap) entry.second.pop_front();
    return SECTIONS_COMPLETE;
}

void StreamFrameSectionChecker::Clear() {
    if (!m_sectionMap) return;
    for (auto& entry : *m_sectionMap) entry.second.clear();
}
