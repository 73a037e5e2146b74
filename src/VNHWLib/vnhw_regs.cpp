// Register access through a board's driver table.

#include "Internal/vnhw_regs.h"

#include "VNLogger.h"
#include "WD_Library.h"

VNLOGGER_BIND_FILE();

namespace {

// ReadBlock and WriteBlock report a driver table without the needed entry as WD_NULL_ARGUMENT, so
// the callers treat it like any other failed status instead of calling through a null pointer.
uint32_t ReadBlock(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset, uint32_t bytes,
                   void* buffer, WDC_ADDR_MODE mode) {
    if (driver.WDC_ReadAddrBlock == nullptr) return WD_NULL_ARGUMENT;
    return driver.WDC_ReadAddrBlock(device, bar, offset, bytes, buffer, mode, WDC_ADDR_RW_DEFAULT);
}

uint32_t WriteBlock(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset, uint32_t bytes,
                    const void* buffer, WDC_ADDR_MODE mode) {
    if (driver.WDC_WriteAddrBlock == nullptr) return WD_NULL_ARGUMENT;
    return driver.WDC_WriteAddrBlock(device, bar, offset, bytes, buffer, mode, WDC_ADDR_RW_DEFAULT);
}

}  // namespace

// Failures come back in place of the value, with no separate status: a register holding one of the
// two marker values reads just like the failure. The block read keeps status and data apart.
uint32_t VNHW_RegisterRead32(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset) {
    if (device == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning 0xBAADF00D because handle is null");
        return VNHW_READ32_NOT_OPEN;
    }
    uint32_t value = 0;
    const uint32_t status = ReadBlock(driver, device, bar, offset, sizeof value, &value, WDC_MODE_32);
    if (status != WD_STATUS_SUCCESS) {
        VNLOG(Poco::Message::PRIO_FATAL, "Returning 0xFACEFEED due to dwStatus 0x%X", status);
        return VNHW_READ32_REFUSED;
    }
    return value;
}

// Here HW_NOT_FOUND stands for a null device alone and a driver failure gives HW_FAILED; the
// 32-bit block functions below return HW_NOT_FOUND for both.
VNHWSTATUS VNHW_RegisterWrite32(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset,
                                uint32_t value) {
    if (device == nullptr) return HW_NOT_FOUND;
    const uint32_t status = WriteBlock(driver, device, bar, offset, sizeof value, &value, WDC_MODE_32);
    return status == WD_STATUS_SUCCESS ? HW_OK : HW_FAILED;
}

VNHWSTATUS VNHW_RegisterRead_block(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset,
                                   void* buffer, uint32_t words) {
    if (device == nullptr) return HW_NOT_FOUND;
    // The caller counts 32-bit words, the driver bytes: 3 words become 12 bytes, and the buffer
    // must hold that many. The product is a 32-bit number, so words has to stay below 0x40000000.
    const uint32_t status = ReadBlock(driver, device, bar, offset, words * 4u, buffer, WDC_MODE_32);
    return status == WD_STATUS_SUCCESS ? HW_OK : HW_NOT_FOUND;
}

VNHWSTATUS VNHW_RegisterWrite_block(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset,
                                    const void* buffer, uint32_t words) {
    if (device == nullptr) return HW_NOT_FOUND;
    // The same scaling from words to bytes as in the block read; the buffer must supply words * 4
    // bytes.
    const uint32_t status = WriteBlock(driver, device, bar, offset, words * 4u, buffer, WDC_MODE_32);
    return status == WD_STATUS_SUCCESS ? HW_OK : HW_NOT_FOUND;
}

VNHWSTATUS VNHW_RegisterRead8_block(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset,
                                    void* buffer, uint32_t bytes) {
    if (device == nullptr) return HW_NOT_FOUND;
    // The count is in bytes already and is passed unscaled; WDC_MODE_8 makes the driver access the
    // range byte by byte.
    const uint32_t status = ReadBlock(driver, device, bar, offset, bytes, buffer, WDC_MODE_8);
    return status == WD_STATUS_SUCCESS ? HW_OK : HW_NOT_FOUND;
}

VNHWSTATUS VNHW_RegisterWrite8_block(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset,
                                     void* buffer, uint32_t bytes) {
    if (device == nullptr) return HW_NOT_FOUND;
    const uint32_t status = WriteBlock(driver, device, bar, offset, bytes, buffer, WDC_MODE_8);
    // Unlike the 8-bit block read, this tells a driver failure (HW_FAILED) from a null device
    // (HW_NOT_FOUND).
    return status == WD_STATUS_SUCCESS ? HW_OK : HW_FAILED;
}

// A successful read is the byte widened without sign, 0 to 255. A null device and a driver failure
// both give VNHW_READ8_FAILED, and neither is logged, unlike in the 32-bit read.
uint32_t VNHW_RegisterRead8(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset) {
    if (device == nullptr) return VNHW_READ8_FAILED;
    uint8_t value = 0;
    const uint32_t status = ReadBlock(driver, device, bar, offset, sizeof value, &value, WDC_MODE_8);
    return status == WD_STATUS_SUCCESS ? value : VNHW_READ8_FAILED;
}
