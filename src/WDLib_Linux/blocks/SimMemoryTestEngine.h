#pragma once
// The two memory test engines of the simulated board (BAR 2, engine 1 at
// 0x7000, engine 2 at 0x7100). Writing 1 to an engine's start register
// (+0x00) runs a test of the on-board memory, writing 0 stops it; while the
// test runs, bit 0 of the status register (+0x04) tells that it has finished,
// and the result words from +0x20 on hold the failing data bits of each
// memory word tested, all zero for a sound memory.
//
// While an engine does not run its registers are plain memory.
//
// Fault injection: StickBits makes data bits of a result word fail;
// FinishAfterStatusReads sets how many status reads a test takes (1 by
// default, kNever for a test that never finishes).

#include "board/SimRegisterModel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

class WD_Device_Software;

class SimMemoryTestEngine : public SimRegisterModel {
public:
    static constexpr uint32_t kBar = 2;
    static constexpr uint64_t kEngine1Offset = 0x7000;
    static constexpr uint64_t kEngine2Offset = 0x7100;
    static constexpr uint64_t kLength = 0x100;
    // Registers, relative to the engine's offset.
    static constexpr uint64_t kStartRegister = 0x00;
    static constexpr uint64_t kStatusRegister = 0x04;
    static constexpr uint64_t kFirstResult = 0x20;
    static constexpr uint32_t kStatusFinished = 1u << 0;
    static constexpr size_t kResultWords = (kLength - kFirstResult) / 4;
    static constexpr uint32_t kNever = 0xFFFFFFFF;

    void StickBits(size_t resultWord, uint32_t bits);
    void FinishAfterStatusReads(uint32_t reads);
    uint32_t Starts() const;
    bool Running() const;

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

private:
    uint32_t Word(uint64_t offset);  // what a running engine shows at a word offset

    mutable std::mutex m_mutex;
    std::array<uint32_t, kResultWords> m_stuckBits{};
    uint32_t m_readsToFinish = 1;
    uint32_t m_statusReads = 0;
    uint32_t m_starts = 0;
    bool m_running = false;
};

// Attaches both engines to the board; false when their place is taken.
bool AttachSimMemoryTestEngines(WD_Device_Software& board);
// Engine 1 or 2 attached to a board by AttachSimMemoryTestEngines; null when none is.
std::shared_ptr<SimMemoryTestEngine> SimMemoryTestEngineOf(const WD_Device_Software& board, int engine);
