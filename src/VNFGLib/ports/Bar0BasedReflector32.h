#pragma once

// Reflectors that map a 4-byte access onto one 32-bit register of the board's
// BAR 0. Every one in the library is built with the byte orders (BigEndian,
// LittleEndian): the value is byte-swapped on its way.
//
// An access that is not 4 bytes long or not 4-aligned leaves the register
// alone and is refused with 0x201E (write) or 0x201D (read); so is a failed
// register access. A failed read leaves the buffer untouched.

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNHWHandle.h"
#include "ports/AbstractAddressReflector.h"

class VNFG_API Bar0BasedReflector32 : public AbstractAddressReflector {
public:
    static constexpr uint32_t kCannotWriteRegister = 0x201E;
    static constexpr uint32_t kCannotReadRegister = 0x201D;

    Bar0BasedReflector32(VNHWHANDLE board, uint64_t registerAddress, Endianness spaceOrder = BigEndian,
                         Endianness registerOrder = LittleEndian);

    uint32_t ReflectWrite(const void* buffer, long address, long length) override;
    uint32_t ReflectRead(void* buffer, long address, long length) override;

    uint64_t RegisterAddress() const { return m_registerAddress; }

protected:
    VNHWHANDLE m_board;
    uint64_t m_registerAddress;
};

// A register of the power-over-CoaXPress controller block (BAR 0 0x300000 on).
class VNFG_API PoCXPControllerReflector : public Bar0BasedReflector32 {
public:
    static constexpr uint64_t kBlockBase = 0x300000;

    PoCXPControllerReflector(VNHWHANDLE board, uint64_t offset) : Bar0BasedReflector32(board, offset + kBlockBase) {}
};
