/*
 * Performs each access on the range's memory first and then logs it word by word. The mutex guards
 * only the log, not the memory copy, so concurrent accesses may be logged in a different order
 * from the one in which they touched memory.
 */
#include "board/SimRegisterTrace.h"

#include <cstring>

std::vector<SimRegisterTrace::Access> SimRegisterTrace::Accesses() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accesses;
}

std::vector<SimRegisterTrace::Access> SimRegisterTrace::Writes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Access> writes;
    for (const Access& access : m_accesses)
        if (access.write) writes.push_back(access);
    return writes;
}

void SimRegisterTrace::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accesses.clear();
}

void SimRegisterTrace::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    SimRegisterModel::Read(offset, bytes, window, out);
    Record(false, offset, bytes, out);
}

void SimRegisterTrace::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    SimRegisterModel::Write(offset, bytes, data, window);
    Record(true, offset, bytes, data);
}

void SimRegisterTrace::Record(bool write, uint64_t offset, uint32_t bytes, const uint8_t* data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Eight bytes at offset 0x10 become entries at 0x10 and 0x14; a tail shorter than a word is
    // not logged.
    for (uint32_t word = 0; word + 4 <= bytes; word += 4) {
        uint32_t value = 0;
        std::memcpy(&value, data + word, sizeof(value));
        m_accesses.push_back(Access{write, offset + word, value});
    }
}
