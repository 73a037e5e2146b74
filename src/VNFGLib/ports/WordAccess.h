#pragma once

// Registers that software answers (rules, reflectors, sequence steps) hold
// one 32-bit word, but a node map may access them with any length. An access
// moves exactly its length: a write of 1 to 3 bytes gives the word from those
// bytes (the rest zero), a read of 1 to 3 bytes gets the word's first bytes
// in memory order, and a read longer than the word gets zeros after it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint32_t WordOfAccess(const void* buffer, long length) {
    uint32_t word = 0;
    if (length > 0) std::memcpy(&word, buffer, std::min(sizeof word, static_cast<std::size_t>(length)));
    return word;
}

inline void PutWordOfAccess(void* buffer, long length, uint32_t word) {
    if (length <= 0) return;
    const std::size_t bytes = static_cast<std::size_t>(length);
    std::memcpy(buffer, &word, std::min(sizeof word, bytes));
    if (bytes > sizeof word) std::memset(static_cast<uint8_t*>(buffer) + sizeof word, 0, bytes - sizeof word);
}
