#pragma once

// 32-bit register access of a device record for controller code that is not
// itself a controller (private implementation classes). Both give
// HW_DEVICE_NOT_OPEN or HW_CANNOT_LOAD_LIBRARY for a record without a driver
// and HW_NOT_FOUND when the driver refuses.

#include <cstdint>

#include "DEVICE_INFO_DATA.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/vnhw_regs.h"
#include "VNHW_HANDLE_STRUCT.h"

inline VNHWSTATUS VNHW_RecordRead32(const VNHW_HANDLE_STRUCT& record, uint32_t bar, uint64_t offset, uint32_t* value) {
    const VNHWSTATUS status = VNHW_CheckDriverOf(record);
    if (status != HW_OK) return status;
    return VNHW_RegisterRead_block(*record.boardEntry->driverTable, record.driverDevice, bar, offset, value, 1);
}

inline VNHWSTATUS VNHW_RecordWrite32(const VNHW_HANDLE_STRUCT& record, uint32_t bar, uint64_t offset, uint32_t value) {
    const VNHWSTATUS status = VNHW_CheckDriverOf(record);
    if (status != HW_OK) return status;
    return VNHW_RegisterWrite_block(*record.boardEntry->driverTable, record.driverDevice, bar, offset, &value, 1);
}
