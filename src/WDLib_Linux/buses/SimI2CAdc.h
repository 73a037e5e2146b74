#pragma once
// An ADC chip on the simulated I2C bus with 16-bit conversion registers. A
// write transaction's first byte selects the register; a read returns the
// selected register's value, most significant byte first, and then 0xFF.
// Registers that were never set read 0.

#include "buses/SimI2CTarget.h"

#include <cstdint>
#include <map>
#include <mutex>

class SimI2CAdc : public SimI2CTarget {
public:
    // The value register `reg` reports from now on.
    void SetRegister(uint8_t reg, uint16_t value);
    uint16_t Register(uint8_t reg) const;

    bool Address(bool read) override;
    bool Write(uint8_t byte) override;
    uint8_t Read() override;

private:
    mutable std::mutex m_mutex;
    std::map<uint8_t, uint16_t> m_registers;
    uint8_t m_selected = 0;
    bool m_selectPending = false;
    unsigned m_readPosition = 0;
};
