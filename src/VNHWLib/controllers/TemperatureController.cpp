/*
 * Turns one sensor register into a temperature, each class scaling the value that the shared
 * ReadSensor returns.
 */
#include "TemperatureController.h"

TemperatureController::TemperatureController(unsigned int address, unsigned int bar, VNHW_HANDLE_STRUCT& device)
    : AbstractHWController(device, Json::Value()) {
    m_baseAddress = address;
    m_bar = bar;
}

uint32_t TemperatureController::ReadSensor() const {
    uint32_t value = 0;
    if (ReadRegisters(m_bar, m_baseAddress, &value, 1) != HW_OK) return 0;
    return value;
}

uint32_t TemperatureController::GetTemperature() {
    const uint32_t value = ReadSensor();
    // 0 is kept apart because subtracting would wrap; 168 gives 40.
    return value == 0 ? 0 : value - 128;
}

uint32_t TemperatureCyclon10Controller::GetTemperature() {
    const uint32_t value = ReadSensor();
    // For 450: 311850 >> 10 = 304, less 265 gives 39.
    return ((value * 693u) >> 10) - 265u;
}
