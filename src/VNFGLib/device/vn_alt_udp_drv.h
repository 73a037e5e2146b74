#pragma once

// The driver of a 10GigE channel's UDP offload core, which owns the channel's
// IP identity, answers ARP and ICMP and carries the GVCP datagrams. Every
// access is one 32-bit register of the board at the channel's base + offset:
//
//     0x50000  core version (read)
//     0x50004  control: 0 before and 1 after every change of the address
//     0x50008  MAC address, first two bytes; 0x5000C its last four bytes
//     0x50010  subnet mask; 0x50014 the core setting reg14
//     0x50018, 0x5001C, 0x50020, 0x50024  own IP address, the same in all four
//     0x50028  written 0x100 at init; 0x50080 written 3 at init, read as the
//              checksum counter
//     0x5002C, 0x50048, 0x50070  UDP, ICMP and ARP counters (read)
//     0x50040, 0x50044  ping trigger and target; 0x50060, 0x50064 ARP trigger
//              and target
//     0x50090, 0x50094, 0x50098  receive CRC, size and undefined errors (read)

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNHWHandle.h"

// Where a channel's command packets go and from which host port.
struct _udp_packet_config {
    uint32_t dest_ip;    // camera address, host order; 0xFFFFFFFF: broadcast
    uint32_t dest_port;  // camera GVCP port
    uint32_t gvcp_port;  // host GVCP port
    int32_t request_id;  // request id of the channel's last discovery, -1 when none
};

struct _vn_udp_driver_runtime_ {
    uint32_t base;
    VNHWHANDLE hw_handle;
    uint32_t ip;           // host order, as last written to the core
    uint32_t subnet_mask;  // as last written
    uint32_t reg14;
    uint32_t mac_low;   // last four MAC bytes, as last written by vn_udp_update_mac
    uint32_t mac_high;  // first two MAC bytes
    uint32_t version;   // read by vn_udp_init
    _udp_packet_config packet_config;
};

// Programs the core with the runtime's ip, subnet_mask and reg14 and the
// board's default MAC address (the runtime's MAC words stay as they are).
VNFG_API void vn_udp_init(_vn_udp_driver_runtime_* runtime);
// Each reprograms the core only when the value differs from the stored one.
VNFG_API void vn_udp_update_ip(_vn_udp_driver_runtime_* runtime, uint32_t ip);
VNFG_API void vn_udp_update_subnet(_vn_udp_driver_runtime_* runtime, uint32_t mask);
VNFG_API void vn_udp_update_mac(_vn_udp_driver_runtime_* runtime, uint32_t high, uint32_t low);
VNFG_API void vn_udp_ping(_vn_udp_driver_runtime_* runtime, uint32_t ip);
VNFG_API void vn_udp_arp(_vn_udp_driver_runtime_* runtime, uint32_t ip);
VNFG_API void vn_udp_print_stats(_vn_udp_driver_runtime_* runtime);
