#pragma once

// The driver of a 10GigE channel's 10G Ethernet MAC core. Every access is one
// 32-bit register of the board at the channel's base + offset:
//
//     0x70000  receive control (1 while configuring), 0x70004 its status
//     0x70100, 0x72000, 0x72004  receive settings
//     0x72008, 0x7200C  receive primary MAC address: last four, first two bytes
//     0x73000  receive statistics clear, 0x73008 + 8 k receive counter k
//     0x74000  transmit control (1 while configuring), 0x74004 its status
//     0x74100, 0x74200, 0x74504, 0x74800, 0x76004  transmit settings
//     0x74804, 0x74808  transmit source MAC address: last four, first two bytes
//     0x77000  transmit statistics clear, 0x77008 + 8 k transmit counter k
//
// Counters are 64 bits wide in 8-byte slots: the high word at the slot's
// address, the low word four bytes on.

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNHWHandle.h"

struct _vn_mac_driver_runtime_ {
    uint32_t base;
    VNHWHANDLE hw_handle;
};

// The status polls of the configuration give up after this many milliseconds.
constexpr uint32_t VN_MAC_STATUS_POLL_LIMIT_MS = 100;
// The number of statistics counters of each direction.
constexpr uint32_t VN_MAC_STATISTICS_COUNTERS = 29;

// Configures the core with the board's default MAC address: 0, or 0x80000000
// when a status bit did not follow its control in time.
VNFG_API uint32_t vn_mac_init(_vn_mac_driver_runtime_* runtime);
VNFG_API uint64_t vn_mac_read_64bit(_vn_mac_driver_runtime_* runtime, unsigned offset);
// Logs the receive statistics (`rx` non-zero) or the transmit statistics. 0.
VNFG_API uint32_t vn_mac_print_stats(_vn_mac_driver_runtime_* runtime, unsigned rx);
VNFG_API uint32_t vn_mac_clear_stats(_vn_mac_driver_runtime_* runtime);
