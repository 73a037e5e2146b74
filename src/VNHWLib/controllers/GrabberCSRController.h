#pragma once

// The control and status register (CSR) of a grabber, through which the
// grabber logic is reset and switched on and off. The register is a BAR 0
// word at 0x401000, or at the descriptor's "base" when the board marks its
// CSR as configured; the address 0xFFFFFFFF stands for a grabber without CSR
// and suppresses every write. The variants decide what Reset, DeviceEnable
// and DeviceDisable write.

#include <json/json.h>

#include <cstdint>

#include "AbstractHWController.h"

class GrabberCSRController : public AbstractHWController {
public:
    static constexpr uint32_t kDefaultAddress = 0x401000;
    static constexpr uint32_t kNoCSR = 0xFFFFFFFF;
    static constexpr uint32_t kBar = 0;

    // configured: the system capability "CsrConfigured".
    GrabberCSRController(VNHW_HANDLE_STRUCT& record, bool configured, const Json::Value& section);

    VNHWSTATUS Init() override { return HW_OK; }
    void Reset() override {}
    void DeviceEnable() override {}
    void DeviceDisable() override {}

    uint32_t CSRAddress() const { return m_csrAddress; }

protected:
    // One 32-bit write to the CSR; nothing when the grabber has none. The
    // write's status is not reported.
    void WriteCSR(uint32_t value) const;

private:
    uint32_t m_csrAddress = kDefaultAddress;
};
