#pragma once

#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

// Register access by device handle. Registers are addressed by BAR and byte
// offset; the members without a BAR argument use BAR 0. All of them move
// whole 32-bit words: a byte count that is not a multiple of 4 loses its last
// 1 to 3 bytes. A handle outside 0x100..0x107 gives HW_NOT_FOUND, a slot
// without an open board HW_DEVICE_NOT_OPEN, a board without a driver table
// HW_CANNOT_LOAD_LIBRARY; a null buffer or a negative byte count
// HW_WRONG_PARAMETER.

VNHWSTATUS VNHW_RegisterRead(VNHWHANDLE device, uint64_t address, void* buffer, uint32_t words);
VNHWSTATUS VNHW_RegisterReadEx(VNHWHANDLE device, uint64_t address, void* buffer, uint32_t words);
VNHWSTATUS VNHW_RegisterWrite(VNHWHANDLE device, uint64_t address, void* buffer, uint32_t words);
VNHWSTATUS VNHW_RegisterWriteEx(VNHWHANDLE device, uint64_t address, void* buffer, uint32_t words);

VNHWSTATUS VNHW_RegisterReadByte(VNHWHANDLE device, uint64_t address, void* buffer, int64_t bytes);
VNHWSTATUS VNHW_RegisterReadByteEx(VNHWHANDLE device, uint64_t address, void* buffer, int64_t bytes);
VNHWSTATUS VNHW_RegisterWriteByte(VNHWHANDLE device, uint64_t address, void* buffer, int64_t bytes);
VNHWSTATUS VNHW_RegisterWriteByteEx(VNHWHANDLE device, uint64_t address, void* buffer, int64_t bytes);

VNHWSTATUS VNHW_RegisterRead_block(VNHWHANDLE device, uint32_t bar, uint64_t address, void* buffer, uint32_t bytes);
VNHWSTATUS VNHW_RegisterRead_blockEx(VNHWHANDLE device, uint32_t bar, uint64_t address, void* buffer, uint32_t bytes);
VNHWSTATUS VNHW_RegisterWrite_block(VNHWHANDLE device, uint32_t bar, uint64_t address, void* buffer, uint32_t bytes);
VNHWSTATUS VNHW_RegisterWrite_blockEx(VNHWHANDLE device, uint32_t bar, uint64_t address, void* buffer, uint32_t bytes);

// A logical register space that another layer implements in software (the
// GenICam port layer of the grabber library). Each operation returns a
// VNHWSTATUS value.
class IHardwareLogicalRegs {
public:
    virtual uint32_t VNHW_Read(void* buffer, int64_t address, int64_t size) = 0;
    virtual uint32_t VNHW_Write(const void* buffer, int64_t address, int64_t size) = 0;
    virtual uint32_t VNHW_RegisterKnownAddress(const char* name, int64_t address) = 0;
    // HW_NOT_FOUND for a name never registered.
    virtual uint32_t VNHW_GetKnownAddress(const char* name, int64_t* address) const = 0;

    virtual ~IHardwareLogicalRegs() = default;
};

// Installs (or, with null, removes) the device's logical register space.
VNHWSTATUS VNHW_SetIHardwareLogicalRegs(VNHWHANDLE device, IHardwareLogicalRegs* regs);
// Read and write through the logical register space; without one installed,
// HW_OPERATION_NOTIMPLEMENTED.
VNHWSTATUS VNHW_LogicalRegisterReadByte(VNHWHANDLE device, uint64_t address, void* buffer, uint64_t size);
VNHWSTATUS VNHW_LogicalRegisterWriteByte(VNHWHANDLE device, uint64_t address, void* buffer, uint64_t size);
VNHWSTATUS VNHW_GetKnownAddress(VNHWHANDLE device, const char* name, int64_t* address);
// Also tells the device's command controller, when it has one.
VNHWSTATUS VNHW_RegisterKnownAddress(VNHWHANDLE device, const char* name, int64_t address);

// Software virtual registers: read and write functions that a device object
// installs to serve camera bootstrap registers in software. `link` and
// `size` pass through unchanged; the result goes back to the caller as is.
typedef uint32_t (*VNHW_SoftwareVirtualRegsRead)(VNHWHANDLE device, int link, uint64_t address, void* buffer,
                                                 uint32_t* size, void* context);
typedef uint32_t (*VNHW_SoftwareVirtualRegsWrite)(VNHWHANDLE device, int link, uint64_t address, const void* buffer,
                                                  uint32_t* size, void* context);

// What the bootstrap entry points return while no function is installed.
constexpr uint32_t VNHW_NO_VIRTUAL_REGS = 0x83001001;

VNHWSTATUS VNHW_SetSoftwareVirtualRegsInterfaces(VNHWHANDLE device, VNHW_SoftwareVirtualRegsRead read,
                                                 VNHW_SoftwareVirtualRegsWrite write, void* context);

// The bootstrap-register entry points that a CoaXPress command controller
// calls; they reach the installed virtual-register functions.
uint32_t HW_READ_BOOTSTRAP_REGS_IMPL(VNHWHANDLE device, int link, uint64_t address, void* buffer, uint32_t* size);
uint32_t HW_WRITE_BOOTSTRAP_REGS_IMPL(VNHWHANDLE device, int link, uint64_t address, const void* buffer,
                                      uint32_t* size);

// Kept for callers of the kernel plug-in interface; does nothing.
VNHWSTATUS VNHW_CallKerPlug(VNHWHANDLE device, uint32_t message, void* data, uint32_t* result);
