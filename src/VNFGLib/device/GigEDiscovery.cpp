// Discovery and keep-alive of the 10GigE device's cameras.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "VNSettings.h"
#include "cameras/ScanDeadline.h"
#include "core/FGLibLogger.h"
#include "device/GigE_Device.h"

VNFG_BIND_UNIT_LOGGER("vn_GigE_comm");

namespace {

// Doubles as the default of the settings read, so an override with exactly this value counts as
// absent. For the address that changes nothing, because 0xFFFFFFFF is also the broadcast address
// used without an override.
constexpr uint32_t kDiscoveryNotSet = 0xFFFFFFFF;
constexpr uint32_t kDiscoveryFailure = 0x80000000;
// Bootstrap registers.
constexpr uint64_t kGvcpCapability = 0x0934;
constexpr uint64_t kHeartbeatTimeout = 0x0938;
constexpr uint64_t kGvcpConfiguration = 0x0954;
// Written with kControlAccess to take control of a camera and with 0 to give it back, and read as
// the keep-alive.
constexpr uint64_t kControlChannelPrivilege = 0x0A00;
constexpr uint32_t kCapabilityPendingAck = 1u << 5;
constexpr uint32_t kCapabilityExtendedStatus = 1u << 22;
constexpr uint32_t kCapabilityHeartbeatDisable = 1u << 29;
constexpr uint32_t kConfigHeartbeatDisable = 1u << 0;
constexpr uint32_t kConfigPendingAck = 1u << 1;
constexpr uint32_t kConfigExtendedStatus = 1u << 2;
constexpr uint32_t kConfigExtendedStatus2 = 1u << 18;
constexpr uint32_t kControlAccess = 2;
// Discovery acknowledge fields.
constexpr uint32_t kAckMacHigh = 10;
// Byte offsets from the `ack` pointer of _ReceiveLinkDiscoveryAck. The numbers there are
// big-endian; the MAC address is split into its upper 16 bits at 10 and its lower 32 bits at 12.
constexpr uint32_t kAckMacLow = 12;
constexpr uint32_t kAckCurrentIp = 36;
constexpr uint32_t kAckSubnetMask = 52;
constexpr uint32_t kAckManufacturerName = 72;
constexpr uint32_t kAckModelName = 104;
constexpr uint32_t kAckDeviceVersion = 136;
constexpr uint32_t kAckManufacturerInfo = 168;
constexpr uint32_t kAckSerialNumber = 216;
constexpr uint32_t kAckUserDefinedName = 232;
// The connection record of a found camera.
constexpr uint32_t kStateDetected = 10;
constexpr uint32_t kSpeed10G = 0x50;
constexpr uint32_t kDiscoveryRoleMaster = 1;
constexpr uint32_t kConnectionConfig = 0x10050;
// The time the board's address or subnet change takes to settle.
constexpr int64_t kAddressSettleMs = 100;
// A discovery request gets at least this long for its answer, also when the
// scan's deadline passes sooner; the window looks for answers this often.
constexpr int64_t kMinimumListenMs = 100;
constexpr auto kAnswerPoll = std::chrono::milliseconds(1);

// The steady clock keeps the listening windows and reception ages right when the wall clock is
// changed.
int64_t DiscoveryNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t ReadOverride(const char* key) {
    uint32_t value = kDiscoveryNotSet;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, kDiscoveryNotSet, true,
                              nullptr);
    return value;
}

// Copies a text field of the acknowledge; a field without its terminator is cut by one byte.
template <size_t N>
void DiscoveryCopyText(char (&field)[N], const uint8_t* text, size_t width) {
    // The smaller of the two limits keeps the scan inside the acknowledge's field and leaves room
    // for the terminator in the destination. The source need not be terminated.
    const size_t length = strnlen(reinterpret_cast<const char*>(text), std::min(width, N - 1));
    std::memcpy(field, text, length);
    field[length] = '\0';
}

bool IsUnicast(uint32_t ip) { return ip != 0 && ip != 0xFFFFFFFF && (ip >> 28) != 0xE; }

}  // namespace

// Runs in two passes. The first sends requests and polls until the acknowledges, stored by
// _ReceiveLinkDiscoveryAck, have set lastReceptionMs. The second goes through the answered
// channels in ascending order, drops repeats of a camera, configures the rest and fills
// m_connections. The result is 0 even when no camera answers, so callers look at the list.
uint32_t GigE_Device::StartConnectionsDiscovery(uint32_t channelMask) {
    m_connections.clear();
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        if ((channelMask & (1u << channel)) == 0) continue;
        {
            // The id is withdrawn before the channel's discovery state is reset. The other way
            // round, a late acknowledge of an earlier scan could still match after the reset and
            // count as an answer to this one.
            std::lock_guard<std::mutex> lock(m_networkMutex);
            m_udpRuntime[channel].packet_config.request_id = -1;
        }
        m_channels[channel].resetDiscoveryParameters();
    }
    // With 1000 ms in total and 10 tries, each round listens for 100 ms. A total smaller than the
    // number of tries gives an interval of 0, so the rounds follow each other without a pause.
    // With 0 tries the division is skipped and no request is sent.
    const bool pause = m_linkSyncTimeoutTries > 0 && m_linkSyncTimeoutTotal >= m_linkSyncTimeoutTries;
    const uint32_t interval = m_linkSyncTimeoutTries > 0 ? m_linkSyncTimeoutTotal / m_linkSyncTimeoutTries : 0;
    // Channels outside the mask do not count, so an empty mask is answered at once.
    const auto answered = [&] {
        for (uint32_t channel = 0; channel < kChannels; ++channel)
            if ((channelMask & (1u << channel)) != 0 && !_IsLinkSynchronizedDiscovery(channel)) return false;
        return true;
    };
    // The discovery window: rounds of requests to the channels that have not
    // answered, until every channel has or the scan's deadline; a request
    // sent as the deadline passes still gets kMinimumListenMs for its answer.
    const int64_t firstSend = DiscoveryNowMs();
    for (uint32_t round = 0; round < m_linkSyncTimeoutTries; ++round) {
        for (uint32_t channel = 0; channel < kChannels; ++channel)
            if ((channelMask & (1u << channel)) != 0 && !_IsLinkSynchronizedDiscovery(channel))
                _SendLinkDiscovery(channel);
        // Taken after the sends, so the time they need does not shorten the listening. Without a
        // pause the round still checks once for answers before it ends.
        const int64_t roundEnd = DiscoveryNowMs() + (pause ? interval : 0);
        bool cut = false;
        for (;;) {
            if (answered()) break;
            const int64_t now = DiscoveryNowMs();
            // Both conditions must hold. If the deadline passes 30 ms after firstSend, `cut` stays
            // false until 100 ms have gone by.
            cut = ScanDeadline::Passed() && now - firstSend >= kMinimumListenMs;
            if (cut || now >= roundEnd) break;
            std::this_thread::sleep_for(kAnswerPoll);
        }
        // Checked again because the inner loop can also end by time. An answer that came at the
        // last moment thus wins over `cut`, and no warning is logged.
        if (answered()) break;
        if (cut) {
            VNLOG(Poco::Message::PRIO_WARNING, "Discovery window ended upon the scan's deadline after %u rounds",
                  round + 1);
            break;
        }
    }
    std::vector<uint32_t> listed;
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        if ((channelMask & (1u << channel)) == 0 || !_IsLinkSynchronizedDiscovery(channel)) continue;
        // `listed` holds just the channels accepted so far, which is why the lowest channel of a
        // camera is the one that stays.
        const int earlier = _ChannelOfSameCamera(channel, listed);
        if (earlier >= 0) {
            // The camera answers on several channels of one network: it is
            // listed, and controlled, on the first of them only.
            VNLOG(Poco::Message::PRIO_INFORMATION, "Channel %u reaches the camera of channel %d: listed once",
                  channel, earlier);
            m_channels[channel].resetDiscoveryParameters();
            continue;
        }
        listed.push_back(channel);
        // Done after the check for repeats, so control is requested on one channel per camera.
        // Failed register accesses are logged there and do not keep the camera out of the list.
        _SendLinkInitialConfig(channel);
        CXP_CONNECTION_INFO connection{};
        connection.state = kStateDetected;
        connection.speed = kSpeed10G;
        connection.role = kDiscoveryRoleMaster;
        // Each entry describes a single link, which is therefore its own master.
        connection.hostLink = channel;
        connection.masterHostLink = channel;
        connection.cameraLinkId = 0;
        connection.configLinkActual = kConnectionConfig;
        m_connections.push_back(connection);
    }
    return 0;
}

// Stores the destination and a fresh request id in the channel's runtime, then sends from a copy.
// The destination is set anew each time because an earlier acknowledge may have replaced it with a
// camera's own address.
uint32_t GigE_Device::_SendLinkDiscovery(uint32_t channel) {
    if (channel >= kChannels) return kDiscoveryFailure;
    const uint32_t ip = ReadOverride("GigE.GvcpDestinationIP-Overwrite");
    const uint32_t port = ReadOverride("GigE.GvcpDestinationPort-Overwrite");
    _udp_packet_config config;
    {
        std::lock_guard<std::mutex> lock(m_networkMutex);
        _udp_packet_config& own = m_udpRuntime[channel].packet_config;
        if (ip != kDiscoveryNotSet)
            VNLOG(Poco::Message::PRIO_WARNING, "Sending connection discovery with IP=0x%x instead of IP=0x%x", ip,
                  0xFFFFFFFFu);
        own.dest_ip = ip != kDiscoveryNotSet ? ip : 0xFFFFFFFF;
        if (port != kDiscoveryNotSet && port != GVCP::kCameraPort)
            VNLOG(Poco::Message::PRIO_WARNING, "Sending connection discovery with port=%u instead of port=0x%u", port,
                  static_cast<unsigned>(GVCP::kCameraPort));
        own.dest_port = port != kDiscoveryNotSet ? port : GVCP::kCameraPort;
        // A new id each time; the acknowledge is taken only with the latest.
        own.request_id = m_requestIdCounter.fetch_add(2);
        // The copy lets the send run without m_networkMutex, which the receive path needs to store
        // the acknowledge.
        config = own;
    }
    int requestId = config.request_id;
    if (VNGVCP_Command(channel, GVCP::DISCOVERY_CMD, config, &requestId, true, 0, nullptr, 0, 0, 0) != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Wasn't able to send discovery command to camera on channel=%u", channel);
        return kDiscoveryFailure;
    }
    return 0;
}

// Turns an acknowledge into the channel's camera address, MAC and texts, then moves the board into
// the camera's network. No length is passed, so the caller must supply at least 248 bytes: the
// last field starts at 232 and is 16 bytes wide.
uint32_t GigE_Device::_ReceiveLinkDiscoveryAck(uint32_t channel, const uint8_t* ack) {
    if (channel >= kChannels || ack == nullptr) return kDiscoveryFailure;
    const uint32_t cameraIp = GVCP::ReadBig32(ack + kAckCurrentIp);
    const uint32_t cameraMask = GVCP::ReadBig32(ack + kAckSubnetMask);
    // Tested before anything is stored. A refused acknowledge leaves the channel unanswered, and
    // the next discovery round asks again.
    if (!IsUnicast(cameraIp)) {
        VNLOG(Poco::Message::PRIO_WARNING, "Channel %u: discovery acknowledge with address 0x%x not taken", channel,
              cameraIp);
        return kDiscoveryFailure;
    }
    // The camera answered now, whatever the board's address needs below.
    m_channels[channel].lastReceptionMs = DiscoveryNowMs();
    std::lock_guard<std::mutex> lock(m_networkMutex);
    _vn_udp_driver_runtime_& udp = m_udpRuntime[channel];
    // Replaces the discovery destination, so that commands built from this packet_config go to the
    // camera itself.
    udp.packet_config.dest_ip = cameraIp;
    udp.packet_config.dest_port = GVCP::kCameraPort;
    // The upper part is widened to 64 bits before the shift, since shifting a 32-bit value by 32
    // is undefined. 0x0011 and 0x22334455 give 0x001122334455.
    m_cameraMac[channel] = uint64_t{GVCP::ReadBig16(ack + kAckMacHigh)} << 32 | GVCP::ReadBig32(ack + kAckMacLow);
    GIGE_CAMERA_INFO& info = m_cameraInfo[channel];
    DiscoveryCopyText(info.manufacturerName, ack + kAckManufacturerName, 32);
    DiscoveryCopyText(info.modelName, ack + kAckModelName, 32);
    DiscoveryCopyText(info.deviceVersion, ack + kAckDeviceVersion, 32);
    DiscoveryCopyText(info.manufacturerInfo, ack + kAckManufacturerInfo, 48);
    DiscoveryCopyText(info.serialNumber, ack + kAckSerialNumber, 16);
    DiscoveryCopyText(info.userDefinedName, ack + kAckUserDefinedName, 16);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Found camera on channel %u:", channel);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Device IP=0x%x, port=%u", cameraIp, udp.packet_config.dest_port);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Device version: %s", info.deviceVersion);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Manufacturer Name: %s", info.manufacturerName);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Manufacturer Info: %s", info.manufacturerInfo);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Model Name: %s", info.modelName);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Serial Number: %s", info.serialNumber);
    VNLOG(Poco::Message::PRIO_INFORMATION, "User Defined Name: %s", info.userDefinedName);
    // The board takes an address in the camera's network; each change needs
    // kAddressSettleMs before the camera is spoken to, which the next command
    // to it waits out (not this receive path, which holds m_networkMutex).
    int64_t settle = 0;
    if (udp.ip == cameraIp || ((udp.ip ^ cameraIp) & cameraMask) != 0) {
        vn_udp_update_ip(&udp, (cameraIp & 0xFF) == 0xFF ? cameraIp - 1 : cameraIp + 1);
        settle += kAddressSettleMs;
    }
    if (udp.subnet_mask != cameraMask) {
        vn_udp_update_subnet(&udp, cameraMask);
        settle += kAddressSettleMs;
    }
    // Records a time instead of sleeping. When both address and subnet change, it lies 200 ms
    // ahead; when neither does, the earlier value stays.
    if (settle > 0) m_channels[channel].addressSettledMs = DiscoveryNowMs() + settle;
    return 0;
}

// Reads the capabilities, takes control, then writes the options. Control comes before the option
// writes because a GigE Vision camera takes configuration from the application that controls it.
// Failures are logged at most, and the result is 0 in every case.
uint32_t GigE_Device::_SendLinkInitialConfig(uint32_t channel) {
    uint32_t wire = 0;
    // If the read fails, all bits stay set: pending acknowledge and extended status are switched
    // on, and the heartbeat timeout is not written because the camera counts as able to disable
    // its heartbeat.
    uint32_t capabilities = 0xFFFFFFFF;
    // A camera that reads 0 has none of the options; only one that cannot be read is given all of them.
    if (RemotePortRead(channel, kGvcpCapability, &wire, 4, true, 0xFFFFFFFF, 0xFFFFFFFF) != 0)
        VNLOG(Poco::Message::PRIO_WARNING, "Wasn't able to read GVCP capabilities from address 0x%x",
              static_cast<unsigned>(kGvcpCapability));
    else
        capabilities = __builtin_bswap32(wire);
    uint32_t privilege = __builtin_bswap32(kControlAccess);
    if (RemotePortWrite(channel, kControlChannelPrivilege, &privilege, 4, true, 0xFFFFFFFF, 0xFFFFFFFF) != 0)
        VNLOG(Poco::Message::PRIO_WARNING, "Wasn't able to change the Control Channel Privilege register(CCP)");
    else
        m_channels[channel].controlTaken = true;
    // Heartbeat disable is requested in every case, the other bits by capability. With all options
    // the value is 0x1 | 0x2 | 0x4 | 0x40000 = 0x40007.
    uint32_t configuration = kConfigHeartbeatDisable;
    if ((capabilities & kCapabilityPendingAck) != 0) configuration |= kConfigPendingAck;
    if ((capabilities & kCapabilityExtendedStatus) != 0)
        configuration |= kConfigExtendedStatus | kConfigExtendedStatus2;
    uint32_t configurationWire = __builtin_bswap32(configuration);
    if (RemotePortWrite(channel, kGvcpConfiguration, &configurationWire, 4, true, 0xFFFFFFFF, 0xFFFFFFFF) != 0)
        VNLOG(Poco::Message::PRIO_WARNING,
              "Wasn't able to change the Configuration of GVCP optional register to value 0x%x", configurationWire);
    // A camera that does not report the disable option gets a long heartbeat timeout instead.
    if ((capabilities & kCapabilityHeartbeatDisable) == 0) {
        // Big-endian like every other register: 65535 reaches the camera as 65535 ms.
        uint32_t heartbeat = __builtin_bswap32(m_heartbeatTimeoutOverride);
        RemotePortWrite(channel, kHeartbeatTimeout, &heartbeat, 4, true, 0xFFFFFFFF, 0xFFFFFFFF);
    }
    return 0;
}

// The exchange lets one caller alone do the release, even if two come at once, and skips channels
// whose control was never taken. The flag is cleared before the write, so a failed release is not
// tried again.
uint32_t GigE_Device::_ReleaseLinkControl(uint32_t channel) {
    if (channel >= kChannels || !m_channels[channel].controlTaken.exchange(false)) return 0;
    uint32_t released = 0;
    const uint32_t status =
        RemotePortWrite(channel, kControlChannelPrivilege, &released, 4, true, 0xFFFFFFFF, 0xFFFFFFFF);
    if (status != 0)
        VNLOG(Poco::Message::PRIO_WARNING, "Wasn't able to release the control of the camera on channel %u", channel);
    return status;
}

// Returns the first listed channel with the same camera, or -1. It locks m_networkMutex, which is
// not recursive, so the caller must not hold it.
int GigE_Device::_ChannelOfSameCamera(uint32_t channel, const std::vector<uint32_t>& listed) const {
    std::lock_guard<std::mutex> lock(m_networkMutex);
    const auto same = [this](uint32_t a, uint32_t b) {
        const GIGE_CAMERA_INFO& x = m_cameraInfo[a];
        const GIGE_CAMERA_INFO& y = m_cameraInfo[b];
        // All five values must agree. Two cameras of one model with empty serial numbers still
        // differ by their MAC address.
        return m_cameraMac[a] == m_cameraMac[b] &&
               m_udpRuntime[a].packet_config.dest_ip == m_udpRuntime[b].packet_config.dest_ip &&
               std::strcmp(x.manufacturerName, y.manufacturerName) == 0 && std::strcmp(x.modelName, y.modelName) == 0 &&
               std::strcmp(x.serialNumber, y.serialNumber) == 0;
    };
    for (const uint32_t earlier : listed)
        if (same(earlier, channel)) return static_cast<int>(earlier);
    return -1;
}

// A reception time of 0 stands for a channel that has not been heard; a channel out of range
// counts the same.
bool GigE_Device::_IsLinkSynchronizedDiscovery(uint32_t channel) {
    return channel < kChannels && m_channels[channel].lastReceptionMs.load() != 0;
}

// Recent traffic is taken as proof of the link, so the camera is asked only after silence. With a
// poll timeout of 200 ms, a reception 150 ms ago returns true at once, while one 250 ms ago leads
// to a keep-alive read. With the check disabled, a valid channel passes even if no camera was
// found.
bool GigE_Device::IsLinkSynchronized(unsigned link) {
    if (link >= kChannels) return false;
    if (!m_linkSyncCheckEnable) return true;
    if (DiscoveryNowMs() - m_channels[link].lastReceptionMs.load() <= static_cast<int64_t>(m_linkSyncPollTimeout))
        return true;
    return _SendLinkKeepAlive(link) == 0;
}

// Success of the read is what counts; the value is dropped. The poll timeout also serves as the
// timeout of this transfer.
uint32_t GigE_Device::_SendLinkKeepAlive(uint32_t channel) {
    uint32_t value = 0;
    return Transfer(channel, kControlChannelPrivilege, &value, 4, 0xFFFFFFFF, m_linkSyncPollTimeout, TransferRead);
}
