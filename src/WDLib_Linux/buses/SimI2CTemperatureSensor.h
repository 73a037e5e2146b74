#pragma once
// A temperature sensor on the simulated I2C bus. A write transaction's first
// byte sets the register pointer; reads return the registers from the
// pointer on, the pointer advancing after each byte. Register 0 holds the
// whole degrees Celsius (signed), register 1 the fraction in 1/256 degree;
// registers 2 to 7 are plain bytes that writes change.

#include "buses/SimI2CTarget.h"

#include <array>
#include <cstdint>
#include <mutex>

class SimI2CTemperatureSensor : public SimI2CTarget {
public:
    static constexpr uint8_t kTemperatureRegister = 0;
    static constexpr size_t kRegisterCount = 8;

    // The reading the sensor reports from now on; tests set it.
    void SetTemperature(double celsius);
    uint8_t Register(uint8_t index) const;

    bool Address(bool read) override;
    bool Write(uint8_t byte) override;
    uint8_t Read() override;

private:
    mutable std::mutex m_mutex;
    std::array<uint8_t, kRegisterCount> m_registers{};
    uint8_t m_pointer = 0;
    bool m_pointerPending = false;
};
