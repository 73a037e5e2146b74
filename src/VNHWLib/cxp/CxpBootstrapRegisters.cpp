/*
 * Converts register values between host order and the four big-endian bytes on the link, and hands
 * each access to VNHW_RemotePortTransfer, whose status goes back to the caller as it came.
 */
#include "CxpBootstrapRegisters.h"

#include <algorithm>

#include "HostIPController.h"
#include "VNHWControllerAccess.h"

namespace {

constexpr uint32_t kRegisterBytes = 4;
constexpr uint64_t kBootstrapBurstCount = 4;
constexpr uint64_t k8nsUnitsPerMs = 125000;

}  // namespace

uint32_t CxpTransferTimeout(uint32_t milliseconds) {
    // The product is taken in 64 bits: 34359 ms still fits as 4294875000, while 34360 ms is cut to
    // 0xFFFFFFFE, one below the value reserved for keeping the default time-out.
    return static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{milliseconds} * k8nsUnitsPerMs, uint64_t{CXP_DEFAULT_TRANSFER_TIMEOUT} - 1));
}

VNHWSTATUS CxpBootstrapRead(VNHWHANDLE handle, uint32_t link, uint64_t address, uint32_t& value) {
    uint8_t bytes[kRegisterBytes] = {};
    const VNHWSTATUS status =
        VNHW_RemotePortTransfer(handle, link, address, bytes, kRegisterBytes, kBootstrapBurstCount,
                                CXP_DEFAULT_TRANSFER_TIMEOUT, DeviceToHost, true, nullptr);
    // The first byte is the most significant: C0 A7 9A E5 becomes 0xC0A79AE5.
    if (status == HW_OK)
        value = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
    return status;
}

VNHWSTATUS CxpBootstrapWrite(VNHWHANDLE handle, uint32_t link, uint64_t address, uint32_t value, uint32_t timeout8ns,
                             bool checkStatus) {
    uint8_t bytes[kRegisterBytes] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                     static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return VNHW_RemotePortTransfer(handle, link, address, bytes, kRegisterBytes, kBootstrapBurstCount, timeout8ns,
                                   HostToDevice, checkStatus, nullptr);
}
