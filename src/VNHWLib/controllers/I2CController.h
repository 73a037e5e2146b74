#pragma once

// One I2C master core of a board, built from one element of the descriptor's
// I2C controller list:
//
//     "base"                "0x..." text, register base of the core in BAR 0
//     "clock_source_speed"  unsigned, clock of the core in Hz
//     "freq"                unsigned, bus frequency in Hz (default 360000)
//     "TIPSleepTime"        integer, reported only
//
// The core is programmed on first use (LazyInit); the transfers run the plain
// routines of I2CMaster.h. The controller takes no lock: the hardware-layer
// I2C calls hold the process-wide I2C lock around it, direct users serialise
// themselves. Register reads can be logged, each distinct read once per
// period ("VNHWLib.I2C.PeriodicReadsPrint.(Default)" and ".Period").

#include <cstdint>

#include "AbstractHWController.h"

class I2CController : public AbstractHWController {
public:
    static constexpr uint32_t DEFAULT_BUS_FREQUENCY = 360000;

    I2CController(VNHW_HANDLE_STRUCT& device, const Json::Value& descriptor);
    // Forgets the reads it printed: a controller made later at the same
    // address is another one and prints its own.
    ~I2CController() override;

    // Initialisation is lazy: Init does nothing.
    VNHWSTATUS Init() override;
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    // Programs the core once. In a client process of a board shared with the
    // service the service has done so, and the core is left alone unless
    // "VNHWLib.ForcePerProcessI2CInit" is on. A failure leaves the
    // controller uninitialised.
    VNHWSTATUS LazyInit();
    // Programs the core again.
    VNHWSTATUS ForceInit();

    // Neither initialises the core: call LazyInit first.
    VNHWSTATUS I2CWrite(uint8_t slave, uint8_t reg, const uint8_t* data, uint16_t length);
    VNHWSTATUS I2CRead(uint8_t slave, uint8_t reg, uint8_t* data, uint16_t length);

    uint32_t ClockSourceSpeed() const { return m_clockSourceSpeed; }
    uint32_t BusFrequency() const { return m_busFrequency; }
    int64_t TIPSleepTime() const { return m_tipSleepTime; }
    bool IsInitialised() const { return m_initialised; }

private:
    void PrintRead(uint8_t slave, uint8_t reg, const uint8_t* data, uint16_t length) const;

    bool m_initialised = false;
    uint32_t m_clockSourceSpeed = 0;
    uint32_t m_busFrequency = DEFAULT_BUS_FREQUENCY;
    int64_t m_tipSleepTime = 0;
    bool m_printReads = false;
    uint32_t m_printPeriodMs = 5000;
};
