/*
 * Serves a byte array through a moving address that write and read transactions share. A write
 * phase loads the address before any data, and each data byte in either direction advances it.
 */
#include "buses/SimI2CEeprom.h"

// At least one byte is kept because the address arithmetic takes remainders by the size.
SimI2CEeprom::SimI2CEeprom(size_t size, int addressBytes)
    : m_memory(size == 0 ? 1 : size, 0xFF), m_addressBytes(addressBytes == 2 ? 2 : 1) {}

std::vector<uint8_t> SimI2CEeprom::Contents() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_memory;
}

void SimI2CEeprom::Preset(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < bytes.size(); ++i) m_memory[(address + i) % m_memory.size()] = bytes[i];
}

bool SimI2CEeprom::Address(bool read) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!read) {
        m_addressBytesPending = m_addressBytes;
        // Cleared because the address bytes are ORed in; a read phase keeps the current address.
        m_address = 0;
    }
    return true;
}

bool SimI2CEeprom::Write(uint8_t byte) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_addressBytesPending > 0) {
        // With two address bytes, 0x34 then 0x12 shift by 0 and 8, giving 0x1234.
        const int shift = 8 * (m_addressBytes - m_addressBytesPending);
        m_address |= static_cast<uint32_t>(byte) << shift;
        if (--m_addressBytesPending == 0) m_address %= m_memory.size();
        return true;
    }
    m_memory[m_address] = byte;
    Advance();
    return true;
}

uint8_t SimI2CEeprom::Read() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint8_t value = m_memory[m_address];
    Advance();
    return value;
}

void SimI2CEeprom::Advance() { m_address = (m_address + 1) % m_memory.size(); }
