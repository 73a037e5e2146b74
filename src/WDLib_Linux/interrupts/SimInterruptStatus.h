#pragma once
// Pending-interrupt word of the simulated board (BAR 2 offset 0x40): one bit
// per interrupt number. Channels raise bits atomically; the interrupt path
// reads the word and acknowledges by writing 0.
//
// An acknowledge clears only the bits that the last read reported, so a bit
// raised by another channel between the read and the acknowledge stays
// pending and is served by the next handler call instead of being lost.

#include "board/SimRegisterModel.h"

#include <atomic>
#include <cstdint>

class SimInterruptStatus : public SimRegisterModel {
public:
    static constexpr uint64_t kOffset = 0x40;  // in the block behind BARs 1 to 5
    static constexpr uint64_t kLength = 4;

    // `word` is the pending word in the board memory.
    explicit SimInterruptStatus(uint32_t* word) : m_word(word) {}

    void Raise(uint32_t interruptNumber);
    uint32_t Pending() const;

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    uint32_t* const m_word;
    std::atomic<uint32_t> m_reported{0};
};
