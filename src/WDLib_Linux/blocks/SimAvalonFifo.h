#pragma once
// An Avalon FIFO memory core of the simulated board: a queue of 32-bit words,
// each with the other-info sideband that was in force when it was written,
// behind the core's register window (data, other info, fill level, status,
// event, interrupt enable, depth; the other words of the window are plain
// registers). One FIFO may be attached to two boards, as the transmit FIFO of
// one and the receive FIFO of the other, which joins a link's two ends.
//
// Writing the data register pushes a word (lost when the FIFO is full);
// reading it pops one (0 when empty). Reading the other-info register gives
// the sideband of the word the next data read pops; writing it sets the
// sideband of the words written next.

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "board/SimRegisterModel.h"

class SimAvalonFifo : public SimRegisterModel {
public:
    // Bytes of the register window.
    static constexpr uint64_t kWindowLength = 64;
    // Sticky event bits: the FIFO became full or empty, a word was pushed
    // into a full FIFO or popped from an empty one.
    static constexpr uint32_t kEventFull = 1u << 0;
    static constexpr uint32_t kEventEmpty = 1u << 1;
    static constexpr uint32_t kEventOverflow = 1u << 4;
    static constexpr uint32_t kEventUnderflow = 1u << 5;

    struct Entry {
        uint32_t word;
        uint32_t otherInfo;
    };

    explicit SimAvalonFifo(uint32_t depth);

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

    // The register at `offset` of the window, for a model that plays one end
    // of the FIFO without a board.
    uint32_t ReadRegister(uint32_t offset);
    void WriteRegister(uint32_t offset, uint32_t value);

    // What the FIFO holds, first word first.
    std::vector<Entry> Entries() const;
    // Puts a word with its sideband straight into the FIFO.
    void Push(uint32_t word, uint32_t otherInfo);
    // Puts the words of one packet into the FIFO in one step, as a link's receive path hands over a
    // packet it has taken whole: a reader never finds part of it (the level counts all its words or none).
    void Push(const std::vector<Entry>& packet);

private:
    uint32_t ReadLocked(uint32_t offset);
    void WriteLocked(uint32_t offset, uint32_t value);

    mutable std::mutex m_mutex;
    const uint32_t m_depth;
    std::deque<Entry> m_entries;
    uint32_t m_writeOtherInfo = 0;
    uint32_t m_events = 0;
    uint32_t m_plain[kWindowLength / 4] = {};
};
