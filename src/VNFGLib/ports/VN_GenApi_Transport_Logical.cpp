/*
 * Forwards port reads and writes to the register space given at construction, converting the
 * 64-bit address and length to long.
 */
#include "ports/VN_GenApi_Transport_Logical.h"

#include "ports/DeviceLogicalRegs_Abstract.h"

void VN_GenApi_Transport_Logical::Read(void* buffer, int64_t address, int64_t length) {
    m_regs.Read(buffer, static_cast<long>(address), static_cast<long>(length));
}

void VN_GenApi_Transport_Logical::Write(const void* buffer, int64_t address, int64_t length) {
    m_regs.Write(buffer, static_cast<long>(address), static_cast<long>(length));
}
