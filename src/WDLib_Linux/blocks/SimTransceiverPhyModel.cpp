/*
 * Adds a busy handshake to traced register memory. A start bit written to a channel's control
 * register loads that channel's countdown, and each status read uses up one step of it; other
 * accesses go to SimRegisterTrace unchanged.
 */
#include "blocks/SimTransceiverPhyModel.h"

#include <cstring>

namespace {

constexpr uint64_t kProfileControl = 0xD00;
constexpr uint64_t kProfileStatus = 0xD04;
constexpr uint32_t kPhyStart = 0x80;
constexpr uint32_t kPhyBusy = 0x01;

}  // namespace

void SimTransceiverPhyModel::SetBusyReads(uint32_t reads) {
    std::lock_guard<std::mutex> lock(m_busyMutex);
    m_busyReadsPerStart = reads;
}

void SimTransceiverPhyModel::SetStuck(bool stuck) {
    std::lock_guard<std::mutex> lock(m_busyMutex);
    m_stuck = stuck;
}

void SimTransceiverPhyModel::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    const uint64_t channel = offset / kChannelStride;
    // Only a 4-byte read exactly at the status register is simulated; other sizes see the plain
    // window.
    if (bytes != 4 || offset % kChannelStride != kProfileStatus || channel >= kChannels) {
        SimRegisterTrace::Read(offset, bytes, window, out);
        return;
    }
    uint32_t value = 0;
    {
        std::lock_guard<std::mutex> lock(m_busyMutex);
        // The count is tested before it drops, so a setting of 3 gives three busy reads and then
        // 0.
        if (m_stuck || m_busyReadsLeft[channel] > 0) value = kPhyBusy;
        if (m_busyReadsLeft[channel] > 0) --m_busyReadsLeft[channel];
    }
    std::memcpy(out, &value, sizeof(value));
    // This path bypasses the base class's Read, so it records the access itself.
    Record(false, offset, bytes, out);
}

void SimTransceiverPhyModel::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    SimRegisterTrace::Write(offset, bytes, data, window);
    const uint64_t channel = offset / kChannelStride;
    if (bytes != 4 || offset % kChannelStride != kProfileControl || channel >= kChannels) return;
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof(value));
    std::lock_guard<std::mutex> lock(m_busyMutex);
    // A new start replaces what is left of the countdown; SetBusyReads therefore takes effect at
    // the next start.
    if (value & kPhyStart) m_busyReadsLeft[channel] = m_busyReadsPerStart;
}
