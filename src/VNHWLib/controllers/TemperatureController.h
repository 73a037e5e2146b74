#pragma once

// The board temperature: one sensor register turned into degrees Celsius.
// TemperatureController serves the sensor whose register holds the
// temperature plus 128; TemperatureCyclon10Controller the FPGA's on-chip
// sensor.

#include <cstdint>

#include "AbstractHWController.h"

// The sensor register's address and BAR are kept as the controller's base
// address and BAR.
class TemperatureController : public AbstractHWController {
public:
    TemperatureController(unsigned int address, unsigned int bar, VNHW_HANDLE_STRUCT& device);

    VNHWSTATUS Init() override { return HW_OK; }
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    // Register value - 128; 0 when the register reads 0 (no sensor).
    virtual uint32_t GetTemperature();

protected:
    // The sensor register; 0 when it cannot be read.
    uint32_t ReadSensor() const;
};

class TemperatureCyclon10Controller : public TemperatureController {
public:
    using TemperatureController::TemperatureController;

    VNHWSTATUS Init() override { return HW_OK; }
    // (value x 693) / 1024 - 265, in unsigned 32-bit arithmetic: a reading
    // below 0 degrees wraps.
    uint32_t GetTemperature() override;
};
