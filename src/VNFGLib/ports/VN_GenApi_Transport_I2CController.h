#pragma once

// The port through which a grabber's node map addresses the devices on the
// board's I2C buses as registers: features whose port is "I2CController".
// Only the low 24 bits of an address are used:
//
//     bits 16-23   I2C controller index of the board
//     bits 8-15    device address on that bus
//     bits 0-7     register of the device
//
// A transfer that the hardware layer does not complete with HW_OK throws
// (TransportErrors.h) with the full address and the hardware status. The port
// consults no rules or reflectors and leaves serialising bus transfers to the
// hardware layer.

#include <cstdint>

#include "VNFGLibExport.h"
#include "ports/VN_GenApi_Transport_Abstract.h"

struct FG_HANDLE_INFO;

class VNFG_API VN_GenApi_Transport_I2CController : public VN_GenApi_Transport_Abstract {
public:
    // The capability record is accepted and not used.
    VN_GenApi_Transport_I2CController(unsigned int handle, FG_GENIAPI_TRANSPORT_CAPABILITIES* capabilities);
    ~VN_GenApi_Transport_I2CController() override;

    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override;
    void Write(const void* buffer, int64_t address, int64_t length) override;
    void SyncHardwareAndLogicalAddresses() override {}

    static uint32_t ControllerOf(int64_t address) { return (address >> 16) & 0xFF; }
    static uint8_t DeviceOf(int64_t address) { return static_cast<uint8_t>(address >> 8); }
    static uint8_t RegisterOf(int64_t address) { return static_cast<uint8_t>(address); }

private:
    FG_HANDLE_INFO* m_handleInfo;
    unsigned int m_handle;
};
