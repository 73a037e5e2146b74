/*
 * Configures a 10G Ethernet MAC core and logs or clears its counters, one 32-bit register at a
 * time. The public functions reach the board through two small helpers that add the channel's base
 * to a register offset. Configuration sets both controls to 1, waits for the status bits to
 * follow, writes addresses and settings, then sets the controls back to 0 and waits again. Nothing
 * is kept between calls and no lock is taken here; the caller's runtime structure carries the base
 * and the board handle.
 */
#include "device/vn_alt_mac_drv.h"

#include <chrono>
#include <string>
#include <thread>

#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "device/DefaultMacAddress.h"

VNFG_BIND_UNIT_LOGGER("vn_alt_mac_drv");

namespace {

constexpr uint32_t kMacRxControl = 0x70000;
constexpr uint32_t kMacRxStatus = 0x70004;
constexpr uint32_t kRxSetting100 = 0x70100;
constexpr uint32_t kRxSetting2000 = 0x72000;
constexpr uint32_t kRxFrameLength = 0x72004;
constexpr uint32_t kRxMacLow = 0x72008;
constexpr uint32_t kRxMacHigh = 0x7200C;
constexpr uint32_t kRxStatisticsClear = 0x73000;
constexpr uint32_t kMacTxControl = 0x74000;
constexpr uint32_t kTxStatus = 0x74004;
constexpr uint32_t kTxSetting100 = 0x74100;
constexpr uint32_t kTxSetting200 = 0x74200;
constexpr uint32_t kTxSetting504 = 0x74504;
constexpr uint32_t kTxSetting800 = 0x74800;
constexpr uint32_t kTxMacLow = 0x74804;
constexpr uint32_t kTxMacHigh = 0x74808;
constexpr uint32_t kTxFrameLength = 0x76004;
constexpr uint32_t kTxStatisticsClear = 0x77000;
constexpr uint32_t kCounterOffset = 8;
constexpr uint32_t kCounterStride = 8;
constexpr uint32_t kMaxFrameLength = 9200;
constexpr uint32_t kMacFailure = 0x80000000;

// The position is the hardware counter number, so the order must match the register slots;
// inserting a name in the middle would mislabel the counters after it.
const char* const kCounterNames[VN_MAC_STATISTICS_COUNTERS] = {
    "framesOK",
    "framesErr",
    "framesCRCErr",
    "octetsOK",
    "pauseMACCtrlFrames",
    "ifErrors",
    "unicastFramesOK",
    "unicastFramesErr",
    "multicastFramesOK",
    "multicastFramesErr",
    "broadcastFramesOK",
    "broadcastFramesErr",
    "etherStatsOctets",
    "etherStatsPkts",
    "etherStatsUnderSizePkts",
    "etherStatsOversizePkts",
    "etherStatsPkts64Octets",
    "etherStatsPkts65to127Octets",
    "etherStatsPkts128to255Octets",
    "etherStatsPkts256to511Octet",
    "etherStatsPkts512to1023Octets",
    "etherStatsPkts1024to1518Octets",
    "etherStatsPkts1518toXOctets",
    "etherStatsFragments",
    "etherStatsJabbers",
    "etherStatsCRCErr",
    "unicastMACCtrlFrames",
    "multicastMACCtrlFrames",
    "broadcastMACCtrlFrames",
};

// The base is widened before the addition, so a sum past 32 bits does not wrap: 0xFFFF0000 +
// 0x70000 gives 0x100060000.
void MacWrite(_vn_mac_driver_runtime_* runtime, uint32_t offset, uint32_t value) {
    VNHW_RegisterWrite(runtime->hw_handle, uint64_t{runtime->base} + offset, &value, 1);
}

uint32_t MacRead(_vn_mac_driver_runtime_* runtime, uint32_t offset) {
    uint32_t value = 0;
    VNHW_RegisterRead(runtime->hw_handle, uint64_t{runtime->base} + offset, &value, 1);
    return value;
}

// Waits until bit 0 of the status register reads `expected`, within the poll limit.
bool PollStatus(_vn_mac_driver_runtime_* runtime, uint32_t offset, uint32_t expected) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(VN_MAC_STATUS_POLL_LIMIT_MS);
    // The register is read before the clock is checked, so a status that already matches returns
    // at once. The other status bits are masked out.
    while ((MacRead(runtime, offset) & 1) != expected) {
        if (std::chrono::steady_clock::now() > limit) {
            VNLOG(Poco::Message::PRIO_ERROR, "MAC core at 0x%X: status 0x%X did not follow its control", runtime->base,
                  offset);
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

uint32_t vn_mac_init(_vn_mac_driver_runtime_* runtime) {
    MacWrite(runtime, kMacRxControl, 1);
    MacWrite(runtime, kMacTxControl, 1);
    // A receive timeout skips the transmit poll. Each poll has its own limit, so the four in this
    // function can take about 400 ms together.
    if (!PollStatus(runtime, kMacRxStatus, 1) || !PollStatus(runtime, kTxStatus, 1)) return kMacFailure;
    // The cast keeps the last four address bytes and the shift leaves the first two:
    // 0x112233445566 splits into 0x33445566 and 0x1122.
    const uint32_t macLow = static_cast<uint32_t>(VN_DEFAULT_MAC_ADDRESS);
    const uint32_t macHigh = static_cast<uint32_t>(VN_DEFAULT_MAC_ADDRESS >> 32);
    MacWrite(runtime, kRxMacLow, macLow);
    MacWrite(runtime, kRxMacHigh, macHigh);
    MacWrite(runtime, kTxMacLow, macLow);
    MacWrite(runtime, kTxMacHigh, macHigh);
    MacWrite(runtime, kRxFrameLength, kMaxFrameLength);
    MacWrite(runtime, kTxFrameLength, kMaxFrameLength);
    MacWrite(runtime, kTxSetting504, 0xFFFF);
    MacWrite(runtime, kRxSetting100, 3);
    MacWrite(runtime, kTxSetting100, 1);
    MacWrite(runtime, kTxSetting200, 3);
    MacWrite(runtime, kTxSetting800, 1);
    MacWrite(runtime, kRxSetting2000, 2);
    // Controls go back to 0 only after the last setting is written, because 1 marks the core as
    // being configured.
    MacWrite(runtime, kMacRxControl, 0);
    MacWrite(runtime, kMacTxControl, 0);
    if (!PollStatus(runtime, kMacRxStatus, 0) || !PollStatus(runtime, kTxStatus, 0)) return kMacFailure;
    return 0;
}

uint64_t vn_mac_read_64bit(_vn_mac_driver_runtime_* runtime, unsigned offset) {
    // Held in 64 bits because shifting a 32-bit value by 32 is undefined. Words 1 and 2 combine to
    // 0x100000002.
    const uint64_t high = MacRead(runtime, offset);
    const uint64_t low = MacRead(runtime, offset + 4);
    return (high << 32) + low;
}

uint32_t vn_mac_print_stats(_vn_mac_driver_runtime_* runtime, unsigned rx) {
    const std::string line(78, '=');
    // The clear register is also the origin of the direction's counter block: receive counter 2
    // lies at 0x73000 + 8 + 8 * 2 = 0x73018.
    const uint32_t clear = rx != 0 ? kRxStatisticsClear : kTxStatisticsClear;
    VNLOG(Poco::Message::PRIO_DEBUG, "%s\n\r", line.c_str());
    VNLOG(Poco::Message::PRIO_DEBUG, "                      %s\t\t\t\n\r",
          rx != 0 ? "Reading RX Statistics" : "Reading TX Statistics");
    VNLOG(Poco::Message::PRIO_DEBUG, "%s\n\r", line.c_str());
    VNLOG(Poco::Message::PRIO_DEBUG, "clr : %x \n\r", MacRead(runtime, clear));
    for (uint32_t k = 0; k < VN_MAC_STATISTICS_COUNTERS; ++k)
        VNLOG(Poco::Message::PRIO_DEBUG, "%s : %x \n\r", kCounterNames[k],
              static_cast<uint32_t>(vn_mac_read_64bit(runtime, clear + kCounterOffset + kCounterStride * k)));
    return 0;
}

uint32_t vn_mac_clear_stats(_vn_mac_driver_runtime_* runtime) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Clear RX statistics registers\n\r");
    // Writing 1 and then 0 makes the clear a pulse, so the request does not stay set; the transmit
    // side below works the same way.
    MacWrite(runtime, kRxStatisticsClear, 1);
    MacWrite(runtime, kRxStatisticsClear, 0);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Clear TX statistics registers\n\r");
    MacWrite(runtime, kTxStatisticsClear, 1);
    MacWrite(runtime, kTxStatisticsClear, 0);
    return 0;
}
