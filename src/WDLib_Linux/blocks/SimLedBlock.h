#pragma once
// The link LED block of the simulated board (BAR 0): two plain 32-bit
// registers, one byte per link.
//
//     0x300008 links 0 to 3 (link i in byte i)
//     0x30000C links 4 to 7 (link i in byte i - 4)
//
// In a link's byte bits 0 to 3 hold the behaviour and bits 4 to 7 the
// colour; the block keeps what was written and counts the writes.

#include "board/SimRegisterModel.h"

#include <cstdint>
#include <memory>
#include <mutex>

class WD_Device_Software;

class SimLedBlock : public SimRegisterModel {
public:
    static constexpr uint32_t kBar = 0;
    static constexpr uint64_t kOffset = 0x300008;
    static constexpr uint64_t kLength = 8;

    // The register of links 0 to 3 (upper false) or 4 to 7.
    uint32_t Register(bool upper) const;
    // Writes that reached the block.
    uint64_t Writes() const;

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    mutable std::mutex m_mutex;
    uint8_t m_bytes[kLength] = {};
    uint64_t m_writes = 0;
};

// Attaches an LED block to a simulated board; null when the range is taken.
std::shared_ptr<SimLedBlock> AttachSimLedBlock(WD_Device_Software& board);
// The LED block attached to a board by AttachSimLedBlock; null when none is.
std::shared_ptr<SimLedBlock> SimLedBlockOf(const WD_Device_Software& board);
