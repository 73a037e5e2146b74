/*
 * Keeps the control words in one array and overlays two of them at each read: the status, asked
 * from the board's callback, and the oldest entry of the changed-address FIFO. PushChangedAddress
 * fills that FIFO and Read drains it, under the mutex that also guards the words.
 */
#include "camerasimulator/SimCameraSimulatorControl.h"

#include <cstring>

namespace {

bool ControlCoversWord(uint64_t offset, uint32_t bytes, uint64_t word) {
    return offset <= word && word + 4 <= offset + bytes;
}

bool ControlOverlaps(uint64_t offset, uint32_t bytes, uint64_t word) {
    return offset < word + 4 && word < offset + bytes;
}

}  // namespace

SimCameraSimulatorControl::SimCameraSimulatorControl(std::function<bool()> highSpeedLinkUp)
    : m_highSpeedLinkUp(std::move(highSpeedLinkUp)) {
    m_words[kCsrCapabilities / 4] = kCsrCapabilitiesPreset;
}

void SimCameraSimulatorControl::Read(uint64_t offset, uint32_t bytes, const uint8_t*, uint8_t* out) {
    // Asked before the lock is taken: a callback that calls Control() would otherwise block on the
    // same mutex.
    const bool linkUp = ControlOverlaps(offset, bytes, kStatus) && m_highSpeedLinkUp && m_highSpeedLinkUp();
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t view[kWords];
    std::memcpy(view, m_words, sizeof view);
    view[kStatus / 4] = linkUp ? kStatusHighSpeedLink : 0;
    view[kChangedAddress / 4] = kNoChangedAddress;
    if (ControlCoversWord(offset, bytes, kChangedAddress) && !m_changed.empty()) {
        view[kChangedAddress / 4] = m_changed.front();
        m_changed.pop_front();
    }
    std::memcpy(out, reinterpret_cast<const uint8_t*>(view) + offset, bytes);
}

void SimCameraSimulatorControl::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t*) {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t view[kWords];
    std::memcpy(view, m_words, sizeof view);
    // Merging into a copy lets a partial write keep the other bytes of its word; offset + bytes
    // must stay within kLength.
    std::memcpy(reinterpret_cast<uint8_t*>(view) + offset, data, bytes);
    for (size_t i = 0; i < kWords; ++i)
        if (i != kStatus / 4 && i != kChangedAddress / 4) m_words[i] = view[i];
}

uint32_t SimCameraSimulatorControl::Control() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_words[kControl / 4];
}

void SimCameraSimulatorControl::PushChangedAddress(uint32_t address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.push_back(address);
    // The push that makes 1025 entries drops the oldest one.
    if (m_changed.size() > kChangedDepth) m_changed.pop_front();
}
