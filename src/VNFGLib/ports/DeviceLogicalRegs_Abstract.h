#pragma once

// A logical register space: the status-returning twin of the grabber port's
// address decoding. It takes a grabber logical address (bit 31 set, the
// space in bits 28 to 30, the offset in bits 0 to 27) and reads or writes
// the board's BAR 0, its own virtual register space, or nothing, returning an
// FGSTATUS instead of throwing. It keeps its own address reflectors, which
// see every successful access of their exact address.
//
// The virtual space is allocated zero-filled with the object and is
// independent of the grabber port's virtual image. No locks: a space is used
// on whichever thread calls it.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "FGStatus.h"
#include "VNFGLibExport.h"

struct FG_HANDLE_INFO;
class AbstractAddressReflector;

class VNFG_API DeviceLogicalRegs_Abstract {
public:
    DeviceLogicalRegs_Abstract(unsigned int handle, FG_HANDLE_INFO& info, unsigned long size);
    virtual ~DeviceLogicalRegs_Abstract();
    DeviceLogicalRegs_Abstract(const DeviceLogicalRegs_Abstract&) = delete;
    DeviceLogicalRegs_Abstract& operator=(const DeviceLogicalRegs_Abstract&) = delete;

    virtual FGSTATUS Read(void* buffer, long address, long length) = 0;
    virtual FGSTATUS Write(const void* buffer, long address, long length) = 0;
    // Takes ownership of the reflector. The first reflector of an address
    // stays: a later one is destroyed. FGSTATUS_OK either way.
    FGSTATUS InstallAddressReflector(long address, AbstractAddressReflector* reflector);

    // Byte `offset` of the virtual space (not checked).
    uint8_t* getVirtualRegsSpaceAt(long offset) { return m_virtualSpace.data() + offset; }
    uint64_t Size() const { return m_size; }

protected:
    // Hands a successful access of exactly `address` to its reflector, if
    // any; what the reflector returns is not used.
    // The status of the reflector at exactly `address` that sees the
    // access; FGSTATUS_OK when there is none.
    FGSTATUS Reflect(const void* buffer, long address, long length) const;

    uint64_t m_size;
    FG_HANDLE_INFO* m_handleInfo;
    unsigned int m_handle;
    std::map<int64_t, std::shared_ptr<AbstractAddressReflector>> m_reflectors;
    std::vector<uint8_t> m_virtualSpace;
};
