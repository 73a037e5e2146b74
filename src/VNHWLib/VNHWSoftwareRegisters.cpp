// Registers a device implements in software: the logical register space with
// its named known addresses, and the virtual-register functions behind the
// bootstrap-register entry points of the CoaXPress command controller.

#include "CommandController.h"
#include "Internal/VNHWDmaFacility.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"

VNHWLIB_BIND_UNIT_LOGGER();

// Resolves `device` into `record`, or leaves the calling function with the
// status of the failed check (a handle out of range is logged).
#define VNHW_RESOLVE_RECORD_OR_RETURN(device, record)                           \
    VNHW_HANDLE_STRUCT* record = nullptr;                                       \
    do {                                                                        \
        const VNHWSTATUS status_ = VNHW_CheckDriverAccess((device), &(record)); \
        if (status_ == HW_NOT_FOUND) VNHW_LOG_EXIT_ERROR(status_);              \
        if (status_ != HW_OK) return status_;                                   \
    } while (0)

VNHWSTATUS VNHW_SetIHardwareLogicalRegs(VNHWHANDLE device, IHardwareLogicalRegs* regs) {
    VNHW_RESOLVE_RECORD_OR_RETURN(device, record);
    record->logicalRegs = regs;
    return HW_OK;
}

VNHWSTATUS VNHW_LogicalRegisterReadByte(VNHWHANDLE device, uint64_t address, void* buffer, uint64_t size) {
    VNHW_RESOLVE_RECORD_OR_RETURN(device, record);
    if (record->logicalRegs == nullptr) return HW_OPERATION_NOTIMPLEMENTED;
    return static_cast<VNHWSTATUS>(
        record->logicalRegs->VNHW_Read(buffer, static_cast<int64_t>(address), static_cast<int64_t>(size)));
}

VNHWSTATUS VNHW_LogicalRegisterWriteByte(VNHWHANDLE device, uint64_t address, void* buffer, uint64_t size) {
    VNHW_RESOLVE_RECORD_OR_RETURN(device, record);
    if (record->logicalRegs == nullptr) return HW_OPERATION_NOTIMPLEMENTED;
    return static_cast<VNHWSTATUS>(
        record->logicalRegs->VNHW_Write(buffer, static_cast<int64_t>(address), static_cast<int64_t>(size)));
}

VNHWSTATUS VNHW_GetKnownAddress(VNHWHANDLE device, const char* name, int64_t* address) {
    VNHW_RESOLVE_RECORD_OR_RETURN(device, record);
    if (record->logicalRegs == nullptr) return HW_OPERATION_NOTIMPLEMENTED;
    return static_cast<VNHWSTATUS>(record->logicalRegs->VNHW_GetKnownAddress(name, address));
}

VNHWSTATUS VNHW_RegisterKnownAddress(VNHWHANDLE device, const char* name, int64_t address) {
    VNHW_RESOLVE_RECORD_OR_RETURN(device, record);
    if (record->logicalRegs == nullptr) return HW_OPERATION_NOTIMPLEMENTED;
    const auto status = static_cast<VNHWSTATUS>(record->logicalRegs->VNHW_RegisterKnownAddress(name, address));
    // The command controller takes the addresses of its transfer options and
    // link time-out from here, whatever the interface answered.
    if (record->commandController && name != nullptr) record->commandController->RegisterKnownAddress(name, address);
    return status;
}

VNHWSTATUS VNHW_SetSoftwareVirtualRegsInterfaces(VNHWHANDLE device, VNHW_SoftwareVirtualRegsRead read,
                                                 VNHW_SoftwareVirtualRegsWrite write, void* context) {
    VNHW_RESOLVE_RECORD_OR_RETURN(device, record);
    record->SetSoftwareVirtualRegsInterfaces(read, write, context);
    // The remote grabber's commands arrive by interrupt: the functions that
    // serve them connect the board's interrupt delivery, which opening the
    // board leaves to the first user that needs it.
    if (record->commandController && (read != nullptr || write != nullptr)) VNHW_LazyInterruptEnable(*record);
    return HW_OK;
}

uint32_t HW_READ_BOOTSTRAP_REGS_IMPL(VNHWHANDLE device, int link, uint64_t address, void* buffer, uint32_t* size) {
    VNHW_RESOLVE_RECORD_OR_RETURN(device, record);
    return record->ReadSoftwareVirtualRegs(link, address, buffer, size);
}

uint32_t HW_WRITE_BOOTSTRAP_REGS_IMPL(VNHWHANDLE device, int link, uint64_t address, const void* buffer,
                                      uint32_t* size) {
    VNHW_RESOLVE_RECORD_OR_RETURN(device, record);
    return record->WriteSoftwareVirtualRegs(link, address, buffer, size);
}

VNHWSTATUS VNHW_CallKerPlug(VNHWHANDLE, uint32_t, void*, uint32_t*) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_DEBUG, nullptr);
    return HW_OK;
}

#undef VNHW_RESOLVE_RECORD_OR_RETURN
