/*
 * Keeps the pending-interrupt word in board memory with atomic operations and remembers which bits
 * a read has shown, so that a write clears only those.
 */
#include "interrupts/SimInterruptStatus.h"

void SimInterruptStatus::Raise(uint32_t interruptNumber) {
    __atomic_fetch_or(m_word, 1u << (interruptNumber & 31), __ATOMIC_SEQ_CST);
}

uint32_t SimInterruptStatus::Pending() const { return __atomic_load_n(m_word, __ATOMIC_SEQ_CST); }

void SimInterruptStatus::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    if (offset != 0 || bytes != kLength) {
        SimRegisterModel::Read(offset, bytes, window, out);
        return;
    }
    const uint32_t pending = Pending();
    m_reported.fetch_or(pending);
    std::memcpy(out, &pending, sizeof(pending));
}

void SimInterruptStatus::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    if (offset != 0 || bytes != kLength) {
        SimRegisterModel::Write(offset, bytes, data, window);
        return;
    }
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof(value));
    // Bits written as 0 are acknowledged, but only those the reader has seen.
    const uint32_t reported = m_reported.exchange(0);
    // With bits 0 and 2 reported, writing 0 clears both, and a bit 1 raised since the read
    // survives. Writing 1 clears bit 2 only, and bit 0 stays reported for a later acknowledge.
    const uint32_t acknowledged = reported & ~value;
    m_reported.fetch_or(reported & value);
    __atomic_fetch_and(m_word, ~acknowledged, __ATOMIC_SEQ_CST);
}
