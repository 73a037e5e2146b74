#pragma once
// Reconfigurable transceiver channels of the simulated board: kChannels
// channels of 0x1000 bytes each, plain memory with every access recorded
// (SimRegisterTrace). Writing the profile-control register (0xD00) with its
// start bit (0x80) makes the channel's profile-status register (0xD04) report
// busy (bit 0) for a number of reads, or for ever on a channel that does not
// answer.

#include "board/SimRegisterTrace.h"

#include <array>
#include <cstdint>

class SimTransceiverPhyModel : public SimRegisterTrace {
public:
    static constexpr uint32_t kChannels = 4;
    static constexpr uint64_t kChannelStride = 0x1000;
    static constexpr uint64_t kLength = kChannels * kChannelStride;

    void SetBusyReads(uint32_t reads);
    void SetStuck(bool stuck);

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    std::mutex m_busyMutex;
    uint32_t m_busyReadsPerStart = 1;
    std::array<uint32_t, kChannels> m_busyReadsLeft{};
    bool m_stuck = false;
};
