/*
 * Holds what the register spaces share: a zero-filled image of the given size and a table of
 * reflectors, looked up by the exact start address of an access.
 */
#include "ports/DeviceLogicalRegs_Abstract.h"

#include "ports/AbstractAddressReflector.h"

DeviceLogicalRegs_Abstract::DeviceLogicalRegs_Abstract(unsigned int handle, FG_HANDLE_INFO& info, unsigned long size)
    : m_size(size), m_handleInfo(&info), m_handle(handle), m_virtualSpace(size, 0) {}

DeviceLogicalRegs_Abstract::~DeviceLogicalRegs_Abstract() = default;

FGSTATUS DeviceLogicalRegs_Abstract::InstallAddressReflector(long address, AbstractAddressReflector* reflector) {
    // Ownership passes here, so the caller must neither delete the reflector nor install the same
    // pointer twice.
    std::shared_ptr<AbstractAddressReflector> owned(reflector);
    m_reflectors.emplace(address, std::move(owned));
    return FGSTATUS_OK;
}

FGSTATUS DeviceLogicalRegs_Abstract::Reflect(const void* buffer, long address, long length) const {
    const auto found = m_reflectors.find(address);
    if (found == m_reflectors.end()) return FGSTATUS_OK;
    return static_cast<FGSTATUS>(found->second->ReflectWrite(buffer, address, length));
}
