#pragma once

// A port whose reads and writes go to a logical register space. The space's
// status is not used and nothing is thrown; the port's own rules and
// reflectors are not consulted.

#include "ports/VN_GenApi_Transport_Abstract.h"

class DeviceLogicalRegs_Abstract;

class VNFG_API VN_GenApi_Transport_Logical : public VN_GenApi_Transport_Abstract {
public:
    // The space is not owned: it must outlive the port.
    explicit VN_GenApi_Transport_Logical(DeviceLogicalRegs_Abstract& regs) : m_regs(regs) {}

    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override;
    void Write(const void* buffer, int64_t address, int64_t length) override;
    void SyncHardwareAndLogicalAddresses() override {}

private:
    DeviceLogicalRegs_Abstract& m_regs;
};
