#pragma once
// The small SPI master in front of the link-speed chips of the simulated
// board, with one chip per chip select. Attach it over the controller's
// registers (kLength bytes from its base). Registers, from the base:
//
//     0x00 command: 1 set-up, 4 transfer the word at 0x18, 2 read back
//     0x04 status: bit 0 while a transfer runs
//     0x08 to 0x24 set-up words (0x08 SPI speed); 0x18 transfer word:
//          bit 31 read, bits 24-30 chip register, bits 16-23 data
//     0x20 received data (low 8 bits)     0x28 chip select of the next transfer
//
// The model keeps the chip accesses it has seen as text, one token per
// transfer: "c<chip>:W<reg>=<value>" for a write (decimal register, hex
// value), "c<chip>:R<reg>" for a read request, and "SETUP" for a set-up
// command. Chips hold 128 byte registers each.

#include "board/SimRegisterModel.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class SimSpeedChipSpiModel : public SimRegisterModel {
public:
    static constexpr uint64_t kLength = 0x2C;

    std::string Trace() const;
    void ClearTrace();
    uint8_t ChipRegister(uint32_t chip, uint32_t reg) const;
    void SetChipRegister(uint32_t chip, uint32_t reg, uint8_t value);
    // The SPI speed word and the other set-up words as last written.
    uint32_t SetupWord(uint64_t offset) const;
    // After every command the status reports a transfer for this many reads.
    void SetBusyReads(uint32_t reads);
    // Transfers never end: a master that does not answer.
    void SetStuck(bool stuck);

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    void RunCommand(uint32_t command);
    void Token(const std::string& token);

    mutable std::mutex m_mutex;
    std::map<uint32_t, std::array<uint8_t, 128>> m_chips;
    std::map<uint64_t, uint32_t> m_words;
    std::vector<std::string> m_trace;
    uint32_t m_received = 0;
    uint32_t m_busyReadsPerCommand = 0;
    uint32_t m_busyReadsLeft = 0;
    bool m_stuck = false;
};
