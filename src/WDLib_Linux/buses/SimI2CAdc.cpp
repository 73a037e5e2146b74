/*
 * Answers the bus one byte at a time, carrying the selected register and the read position from
 * call to call. Address opens each phase, Write takes the register number, and Read hands out the
 * value.
 */
#include "buses/SimI2CAdc.h"

void SimI2CAdc::SetRegister(uint8_t reg, uint16_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registers[reg] = value;
}

uint16_t SimI2CAdc::Register(uint8_t reg) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_registers.find(reg);
    return found != m_registers.end() ? found->second : 0;
}

bool SimI2CAdc::Address(bool read) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A read phase leaves m_selected alone, so it returns the register chosen by the preceding
    // write phase.
    m_selectPending = !read;
    m_readPosition = 0;
    return true;
}

bool SimI2CAdc::Write(uint8_t byte) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_selectPending) return false;  // the conversion registers are read-only
    m_selected = byte;
    m_selectPending = false;
    return true;
}

uint8_t SimI2CAdc::Read() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_registers.find(m_selected);
    const uint16_t value = found != m_registers.end() ? found->second : 0;
    const unsigned position = m_readPosition++;
    // A value of 0x1234 reads as 0x12, 0x34, then 0xFF.
    if (position == 0) return static_cast<uint8_t>(value >> 8);
    if (position == 1) return static_cast<uint8_t>(value & 0xFF);
    return 0xFF;
}
