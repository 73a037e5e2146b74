#pragma once
// The transceiver reconfiguration block of the simulated demo grabber (BAR 0),
// one window of kLinkStride bytes per link from kOffset. Each window carries
// the link's forward-error-correction counters, one byte per 32-bit register,
// the least significant byte at the lowest address:
//
//     0x370..0x37C  packets the correction repaired
//     0x380..0x38C  packets it could not repair
//
// Each counter register holds its byte of the counter (a write sets it from
// the written word's low byte; the register's other bytes read 0); everything
// else in the block is plain memory. A link on a clean cable counts nothing,
// so every counter starts at 0; SetCounters gives a link the counts of a
// noisy one.

#include "board/SimRegisterModel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

class WD_Device_Software;

class SimTransceiverReconfigBlock : public SimRegisterModel {
public:
    static constexpr uint32_t kBar = 0;
    static constexpr uint64_t kOffset = 0x60000;
    static constexpr uint32_t kLinks = 8;
    static constexpr uint64_t kLinkStride = 0x1000;
    static constexpr uint64_t kLength = kLinks * kLinkStride;
    static constexpr uint64_t kCorrectedRegisters = 0x370;  // in a link's window
    static constexpr uint64_t kCorruptedRegisters = 0x380;
    static constexpr uint32_t kCounterBytes = 4;

    // The counts of `link` (below kLinks).
    void SetCounters(uint32_t link, uint32_t corrected, uint32_t corrupted);
    // Reads that reached a counter register.
    uint64_t CounterReads() const;

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    struct Counters {
        uint32_t corrected = 0;
        uint32_t corrupted = 0;
    };

    // The counter whose register holds the byte at `offset`, and the byte's
    // place in that register (0 the register's low byte) and in the counter;
    // null when the byte is not in a counter register.
    uint32_t* CounterAtLocked(uint64_t offset, uint32_t& inRegister, uint32_t& counterByte);

    mutable std::mutex m_mutex;
    std::array<Counters, kLinks> m_counters{};
    uint64_t m_counterReads = 0;
};

// Attaches a block to a simulated board; null when the block's range is
// taken.
std::shared_ptr<SimTransceiverReconfigBlock> AttachSimTransceiverReconfigBlock(WD_Device_Software& board);
// The block attached to a board by AttachSimTransceiverReconfigBlock; null
// when none is.
std::shared_ptr<SimTransceiverReconfigBlock> SimTransceiverReconfigBlockOf(const WD_Device_Software& board);
