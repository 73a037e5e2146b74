#pragma once

// The CoaXPress bootstrap registers of a camera as the host reaches them
// over one host link: 4-byte registers, big-endian on the link, converted
// to host order here.

#include <cstdint>

#include "VNHWHandle.h"
#include "VNHWStatus.h"

constexpr uint64_t DEVICE_STANDARD_REG = 0x0000;
constexpr uint64_t DEVICE_CXP_REVISION_REG = 0x0004;
constexpr uint64_t DEVICE_LINKRESET_REG = 0x4000;
constexpr uint64_t DEVICE_LINKID_REG = 0x4004;
constexpr uint64_t DEVICE_HOSTLINKID_REG = 0x4008;
constexpr uint64_t DEVICE_LINKCONFIG_REG = 0x4014;
constexpr uint64_t DEVICE_LINKCONFIG_DFLT_REG = 0x4018;
constexpr uint64_t DEVICE_CXP_SUPPORTED_REG = 0x4044;
constexpr uint64_t DEVICE_CXP_USED_REG = 0x4048;

// What a CoaXPress device answers at DEVICE_STANDARD_REG.
constexpr uint32_t CXP_STANDARD_MAGIC = 0xC0A79AE5;

// Transfer time-out that keeps the controller's default.
constexpr uint32_t CXP_DEFAULT_TRANSFER_TIMEOUT = 0xFFFFFFFF;

// Milliseconds as a transfer time-out in 8-nanosecond units; a time too
// long for the field becomes the longest it holds instead of wrapping.
uint32_t CxpTransferTimeout(uint32_t milliseconds);

// Reads one register with status checking and the default time-out; on
// HW_OK `value` holds it in host order, otherwise it is left unchanged.
VNHWSTATUS CxpBootstrapRead(VNHWHANDLE handle, uint32_t link, uint64_t address, uint32_t& value);
// Writes one register.
VNHWSTATUS CxpBootstrapWrite(VNHWHANDLE handle, uint32_t link, uint64_t address, uint32_t value,
                             uint32_t timeout8ns = CXP_DEFAULT_TRANSFER_TIMEOUT, bool checkStatus = true);
