#pragma once

// System controller of the Dorvex customer device: the capability word is
// taken as the board states it, and Init pulses the device's interrupt-10
// enable register.

#include "SystemController.h"

class SystemControllerDorvex : public SystemController {
public:
    // BAR 0 register that enables interrupt 10 of the device.
    static constexpr uint32_t C_INTERRUPT_BAR = 0;
    static constexpr uint64_t C_INTERRUPT_ENABLE_OFFSET = 0x1080;
    static constexpr uint32_t C_INTERRUPT_ENABLE_RESET = 2;
    static constexpr uint32_t C_INTERRUPT_ENABLE_SET = 1;

    explicit SystemControllerDorvex(VNHW_HANDLE_STRUCT& record) : SystemController(record) {}

    std::string DeviceXMLFileName() const override { return "VNFGLib_DVX.xml"; }
    VNHWSTATUS Init() override;
};
