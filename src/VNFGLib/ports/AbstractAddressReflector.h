#pragma once

// An address reflector answers accesses to one register address of a port or
// a logical register space: on a read it produces the value instead of the
// register; on a write it either replaces the register write (ReplacesWrite)
// or sees the value after the register was written. Held by shared ownership.
//
// `address` is the address as the accessing port saw it (a grabber logical
// address, or a camera register address on a camera port); `length` is in
// bytes. Both operations return an FGSTATUS; a port raises its access error
// when the status is not FGSTATUS_OK.

#include <cstdint>
#include <utility>

#include "VNFGLibExport.h"

class VNFG_API AbstractAddressReflector {
public:
    // Byte order of an address space or of a register.
    enum Endianness : int32_t {
        LittleEndian = 0,  // host order, as the board's BAR registers are read
        BigEndian = 1,     // CoaXPress register images
        Unspecified = -1,
    };

    AbstractAddressReflector() = default;
    virtual ~AbstractAddressReflector() = default;
    AbstractAddressReflector(const AbstractAddressReflector&) = delete;
    AbstractAddressReflector& operator=(const AbstractAddressReflector&) = delete;

    virtual uint32_t ReflectWrite(const void* buffer, long address, long length) = 0;
    virtual uint32_t ReflectRead(void* buffer, long address, long length) = 0;

    // first: the byte order of the space the reflector is installed in (an
    // installer may overwrite it); second: the byte order of the register it
    // targets.
    std::pair<Endianness, Endianness> endianness{Unspecified, Unspecified};
    // True: a write goes to the reflector only. False: the register is
    // written first and the reflector is then handed the same value.
    bool ReplacesWrite = false;

protected:
    // Whether values cross between the two byte orders.
    bool SwapsBytes() const { return endianness.first != endianness.second; }
};
