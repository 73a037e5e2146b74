#pragma once
// An EEPROM on the simulated I2C bus. A write transaction starts with the
// memory address (one byte, or two bytes low byte first as this board's
// master sends them), then writes bytes from there on; a read returns bytes
// from the current address on. The address wraps at the end of the memory.

#include "buses/SimI2CTarget.h"

#include <cstdint>
#include <mutex>
#include <vector>

class SimI2CEeprom : public SimI2CTarget {
public:
    // `addressBytes` is 1 or 2.
    SimI2CEeprom(size_t size, int addressBytes);

    std::vector<uint8_t> Contents() const;
    void Preset(uint32_t address, const std::vector<uint8_t>& bytes);

    bool Address(bool read) override;
    bool Write(uint8_t byte) override;
    uint8_t Read() override;

private:
    void Advance();

    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_memory;
    const int m_addressBytes;
    int m_addressBytesPending = 0;
    uint32_t m_address = 0;
};
