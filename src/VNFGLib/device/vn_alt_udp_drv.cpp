/*
 * Drives the UDP offload core through single 32-bit register accesses, which two small helpers
 * place relative to the channel's base. vn_udp_init loads the whole network identity from fields
 * the caller has already filled in; the update calls later replace one part of it and use the
 * runtime as a memory of the last value, so that a repeat costs no register write. A change of
 * identity runs with the control register at 0 and ends by setting it to 1. Ping and ARP requests
 * set a target and then pulse a trigger, and the statistics call only reads and logs counters.
 */
#include "device/vn_alt_udp_drv.h"

#include <chrono>
#include <string>
#include <thread>

#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "device/DefaultMacAddress.h"

VNFG_BIND_UNIT_LOGGER("vn_alt_udp_drv");

namespace {

constexpr uint32_t kVersion = 0x50000;
constexpr uint32_t kUdpControl = 0x50004;
constexpr uint32_t kMacHigh = 0x50008;
constexpr uint32_t kMacLow = 0x5000C;
constexpr uint32_t kSubnetMask = 0x50010;
constexpr uint32_t kReg14 = 0x50014;
constexpr uint32_t kOwnIp[] = {0x50018, 0x5001C, 0x50020, 0x50024};
constexpr uint32_t kSetting28 = 0x50028;
constexpr uint32_t kUdpCounter = 0x5002C;
constexpr uint32_t kPingTrigger = 0x50040;
constexpr uint32_t kPingTarget = 0x50044;
constexpr uint32_t kIcmpCounter = 0x50048;
constexpr uint32_t kArpTrigger = 0x50060;
constexpr uint32_t kArpTarget = 0x50064;
constexpr uint32_t kArpCounter = 0x50070;
constexpr uint32_t kChecksum = 0x50080;
constexpr uint32_t kRxCrcErrors = 0x50090;
constexpr uint32_t kRxSizeErrors = 0x50094;
constexpr uint32_t kRxUndefined = 0x50098;

// The base is widened to 64 bits before the offset is added, so the sum cannot wrap: base
// 0xFFFF0000 with offset 0x50004 gives 0x100040004.
void UdpWrite(_vn_udp_driver_runtime_* runtime, uint32_t offset, uint32_t value) {
    VNHW_RegisterWrite(runtime->hw_handle, uint64_t{runtime->base} + offset, &value, 1);
}

uint32_t UdpRead(_vn_udp_driver_runtime_* runtime, uint32_t offset) {
    // Starting from 0 gives the caller a defined result even if the register call stores nothing.
    uint32_t value = 0;
    VNHW_RegisterRead(runtime->hw_handle, uint64_t{runtime->base} + offset, &value, 1);
    return value;
}

void WriteOwnIp(_vn_udp_driver_runtime_* runtime, uint32_t ip) {
    for (uint32_t offset : kOwnIp) UdpWrite(runtime, offset, ip);
}

}  // namespace

void vn_udp_init(_vn_udp_driver_runtime_* runtime) {
    runtime->version = UdpRead(runtime, kVersion);
    VNLOG(Poco::Message::PRIO_INFORMATION, "UDP Version %x", runtime->version);
    // Control stays at 0 until the last write of this function, so the core is started only once
    // every setting is in place.
    UdpWrite(runtime, kUdpControl, 0);
    // The shift leaves the first two MAC bytes and the cast below keeps the last four:
    // 0x001122334455 splits into 0x0011 and 0x22334455.
    UdpWrite(runtime, kMacHigh, static_cast<uint32_t>(VN_DEFAULT_MAC_ADDRESS >> 32));
    UdpWrite(runtime, kMacLow, static_cast<uint32_t>(VN_DEFAULT_MAC_ADDRESS));
    UdpWrite(runtime, kSubnetMask, runtime->subnet_mask);
    UdpWrite(runtime, kReg14, runtime->reg14);
    WriteOwnIp(runtime, runtime->ip);
    UdpWrite(runtime, kSetting28, 0x100);
    UdpWrite(runtime, kChecksum, 3);
    UdpWrite(runtime, kUdpControl, 1);
}

void vn_udp_update_ip(_vn_udp_driver_runtime_* runtime, uint32_t ip) {
    // Returning here also spares the core the stop and start that a change needs.
    if (ip == runtime->ip) return;
    runtime->ip = ip;
    UdpWrite(runtime, kUdpControl, 0);
    WriteOwnIp(runtime, ip);
    UdpWrite(runtime, kUdpControl, 1);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Setting new IP 0x%X, for channel: 0x%X", ip, runtime->base);
}

void vn_udp_update_subnet(_vn_udp_driver_runtime_* runtime, uint32_t mask) {
    if (mask == runtime->subnet_mask) return;
    runtime->subnet_mask = mask;
    UdpWrite(runtime, kUdpControl, 0);
    UdpWrite(runtime, kSubnetMask, mask);
    UdpWrite(runtime, kUdpControl, 1);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Setting new Subnrt Mask 0x%X, for channel: 0x%X", mask, runtime->base);
}

void vn_udp_update_mac(_vn_udp_driver_runtime_* runtime, uint32_t high, uint32_t low) {
    // Both words must match to skip the call; one differing word rewrites both halves within the
    // same stop.
    if (high == runtime->mac_high && low == runtime->mac_low) return;
    runtime->mac_high = high;
    runtime->mac_low = low;
    UdpWrite(runtime, kUdpControl, 0);
    UdpWrite(runtime, kMacHigh, high);
    UdpWrite(runtime, kMacLow, low);
    UdpWrite(runtime, kUdpControl, 1);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Setting new MAC 0x%04X%08X, for channel: 0x%X", high, low, runtime->base);
}

void vn_udp_ping(_vn_udp_driver_runtime_* runtime, uint32_t ip) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Ping to  %x", ip);
    // The target must be in place before the trigger goes to 1. Setting the trigger back to 0
    // gives the next ping a fresh change from 0 to 1.
    UdpWrite(runtime, kPingTarget, ip);
    UdpWrite(runtime, kPingTrigger, 1);
    UdpWrite(runtime, kPingTrigger, 0);
}

void vn_udp_arp(_vn_udp_driver_runtime_* runtime, uint32_t ip) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Arp to  %x", ip);
    // Clearing the trigger first makes the later 1 a real change whatever state it was left in. It
    // is then held for at least 5 ms, during which the calling thread is blocked.
    UdpWrite(runtime, kArpTrigger, 0);
    UdpWrite(runtime, kArpTarget, ip);
    UdpWrite(runtime, kArpTrigger, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    UdpWrite(runtime, kArpTrigger, 0);
}

void vn_udp_print_stats(_vn_udp_driver_runtime_* runtime) {
    const std::string line(78, '=');
    VNLOG(Poco::Message::PRIO_DEBUG, "%s\n\r", line.c_str());
    VNLOG(Poco::Message::PRIO_DEBUG, "                      Reading UDP Statistics\t\t\t\n\r");
    VNLOG(Poco::Message::PRIO_DEBUG, "%s\n\r", line.c_str());
    // Each counter is read on its own, so the hexadecimal figures are not a snapshot of one
    // moment.
    VNLOG(Poco::Message::PRIO_DEBUG, "RX CRC : %x \n\r", UdpRead(runtime, kRxCrcErrors));
    VNLOG(Poco::Message::PRIO_DEBUG, "RX Size error : %x \n\r", UdpRead(runtime, kRxSizeErrors));
    VNLOG(Poco::Message::PRIO_DEBUG, "RX Undefined : %x \n\r", UdpRead(runtime, kRxUndefined));
    VNLOG(Poco::Message::PRIO_DEBUG, "ARP stats : %x \n\r", UdpRead(runtime, kArpCounter));
    VNLOG(Poco::Message::PRIO_DEBUG, "ICMP stats : %x \n\r", UdpRead(runtime, kIcmpCounter));
    VNLOG(Poco::Message::PRIO_DEBUG, "UDP stats : %x \n\r", UdpRead(runtime, kUdpCounter));
    VNLOG(Poco::Message::PRIO_DEBUG, "CHK stats : %x \n\r", UdpRead(runtime, kChecksum));
}
