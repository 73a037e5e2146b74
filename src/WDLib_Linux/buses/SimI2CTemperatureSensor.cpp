/*
 * Serves a register pointer and eight byte registers over I2C events, under one lock shared with
 * the test-side accessors.
 */
#include "buses/SimI2CTemperatureSensor.h"

#include <cmath>

void SimI2CTemperatureSensor::SetTemperature(double celsius) {
    // 25.5 becomes 6528 = 0x1980, stored as 0x19 and 0x80; -0.5 becomes -128, stored as 0xFF and
    // 0x80.
    const long fixed = std::lround(celsius * 256.0);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registers[0] = static_cast<uint8_t>((fixed >> 8) & 0xFF);
    m_registers[1] = static_cast<uint8_t>(fixed & 0xFF);
}

uint8_t SimI2CTemperatureSensor::Register(uint8_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_registers[index % kRegisterCount];
}

bool SimI2CTemperatureSensor::Address(bool read) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Addressing for a read keeps the pointer, so a repeated start reads from the register just
    // chosen.
    m_pointerPending = !read;
    return true;
}

bool SimI2CTemperatureSensor::Write(uint8_t byte) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pointerPending) {
        m_pointer = byte % kRegisterCount;
        m_pointerPending = false;
        return true;
    }
    // The temperature registers are read-only.
    if (m_pointer >= 2) m_registers[m_pointer] = byte;
    // The pointer moves on even when the byte was dropped.
    m_pointer = (m_pointer + 1) % kRegisterCount;
    return true;
}

uint8_t SimI2CTemperatureSensor::Read() {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint8_t value = m_registers[m_pointer];
    m_pointer = (m_pointer + 1) % kRegisterCount;
    return value;
}
