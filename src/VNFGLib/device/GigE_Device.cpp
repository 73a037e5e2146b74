/*
 * Runs the command side of a multi-channel 10GigE board: it sets up the channels, receives their
 * packets and holds their network settings, camera data and statistics. An interrupt callback
 * offers each signalled channel to a transfer waiting on it and posts the others as a bit mask to
 * a message thread, which empties the receive buffers and acts on the packets. Remote port reads
 * and writes both go through Transfer. m_networkMutex guards addresses and camera data, and each
 * channel's receiveMutex guards the emptying of its buffers. Init must come first, and Close gives
 * camera control back while the message thread still runs.
 */
#include "device/GigE_Device.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "VNHWMessages.h"
#include "VNHWRegisters.h"
#include "VNHWThreadMessages.h"
#include "VNSettings.h"
#include "VNThreadScheduling.h"
#include "core/FGLibLogger.h"
#include "device/DefaultMacAddress.h"
#include "peThreadMessages.h"
#include "records/Handles.h"
#include "serial/SerialDeviceBridge.h"
#include "streams/StreamControlGIGE.h"

VNFG_BIND_UNIT_LOGGER("vn_GigE_comm");

namespace {

// Each channel has a register window of 1 << 19 = 0x80000 bytes from here on: channel 1 starts at
// 0xC80000 and channel 7 at 0xF80000.
constexpr uint64_t kGigEDeviceChannelWindowBase = 0xC00000;
constexpr uint32_t kGigEDeviceChannelWindowShift = 19;
constexpr uint32_t kWindowChannels = 8;
constexpr uint32_t kGigEDeviceNoChannel = 0xFFFFFFFF;
// The channel handle of camera 0, for the board-wide stream controller.
constexpr uint32_t kGigECameraZeroChannel = 0x100;
constexpr uint64_t kBoardControl = 0x800000;
constexpr uint32_t kPatternRegister = 0x30010;
constexpr uint32_t kInterruptStatus = 0x30028;
constexpr uint32_t kInterruptMask = 0x3002C;
// All bits except 0x4, 0x8 and 0x8000, the three that describe the receive buffers.
constexpr uint32_t kInterruptSetup = 0xFFFF7FF3;
constexpr uint32_t kBuffer0Filled = 0x4;
constexpr uint32_t kBuffer1Filled = 0x8;
// Tells the order of arrival, and is looked at for that only when both buffers are filled.
constexpr uint32_t kBuffer0Older = 0x8000;
// Status bits cleared one per pass without other action.
constexpr uint32_t kQuietBits[] = {0x8000, 0x10, 0x20, 0x10000, 0x20000};
constexpr uint32_t kDefaultIp = 0xA9FEBE1B;
constexpr uint32_t kDefaultSubnetMask = 0xFFFF0000;
constexpr uint32_t kGigEDeviceCommandInterrupt = 3;
constexpr uint32_t kGigEDeviceFailure = 0x80000000;
constexpr uint32_t kBadText = 0x300C;

void GigEDeviceSleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The default is both the starting value and the fallback handed to the settings, so a missing key
// gives defaultValue.
uint32_t GigEDeviceConfSetting(const char* key, uint32_t defaultValue) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, defaultValue, true, nullptr);
    return value;
}

// Splits `text` at `separator`; a trailing separator adds no part.
std::vector<std::string> Split(const char* text, char separator) {
    // Empty parts in the middle are kept, so "1..2" gives three parts, while "1.2." gives two and
    // an empty text none. The address parsers rely on the number of parts.
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += *c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

bool VNGIGE_PostThreadMessage(uint32_t threadId, uint32_t message, uint64_t wParam, int64_t lParam) {
    return PostThreadMessage(threadId, message, wParam, lParam) != FALSE;
}

// ---- queue --------------------------------------------------------------------

void GigE_Device::VN_GIGE_MSG_QUEUE::Copy(const GVCP_COMM_DATA& from, GVCP_COMM_DATA& to) {
    // At least this many data bytes are copied even when the record's length is smaller, and at
    // most kRecordData, so a large length cannot run past the array.
    constexpr uint32_t kPendingAckData = 4;
    to.channel = from.channel;
    to.ackId = from.ackId;
    to.answer = from.answer;
    to.error = from.error;
    to.length = from.length;
    to.address = from.address;
    to.timestampMs = from.timestampMs;
    std::memcpy(to.data, from.data, std::min(kRecordData, std::max(from.length, kPendingAckData)));
}

// Appends at the end, so position 0 is the oldest record. A full queue refuses the new record and
// keeps what it has; the caller learns this from the result.
bool GigE_Device::VN_GIGE_MSG_QUEUE::FillNextAvailableQueueEntry(const GVCP_COMM_DATA& record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count >= kQueueEntries) return false;
    Copy(record, m_records[m_count++]);
    return true;
}

// Takes a record from any position and moves the later ones down, which keeps their order: popping
// position 0 of three puts 1 into 0 and 2 into 1. A null `out` just drops the record.
bool GigE_Device::VN_GIGE_MSG_QUEUE::PopQueueEntry(uint32_t position, GVCP_COMM_DATA* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (position >= m_count) return false;
    if (out != nullptr) Copy(m_records[position], *out);
    for (uint32_t later = position + 1; later < m_count; ++later) Copy(m_records[later], m_records[later - 1]);
    --m_count;
    return true;
}

// The record stays in the queue. The lock ends with the call, so a pop by another thread can shift
// positions before the next one.
bool GigE_Device::VN_GIGE_MSG_QUEUE::PeekQueueEntry(uint32_t position, GVCP_COMM_DATA& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (position >= m_count) return false;
    Copy(m_records[position], out);
    return true;
}

// ---- device -------------------------------------------------------------------

GigE_Device::ChannelInfo::ChannelInfo()
    : mutex(static_cast<VN_FlexMutex::Impl>(GigEDeviceConfSetting("Serialize.GigECommand.Channel", 1)), nullptr),
      commandCompleteMutex(GigEDeviceConfSetting("Serialize.GigECommand.ChannelCommandComplete", 1) != 0
                               ? VN_FlexMutex::Fast
                               : VN_FlexMutex::Dummy,
                           nullptr) {}

// The settings' numbers select the kind of lock. The device-wide lock defaults to kind 0 and the
// channel locks to kind 1. The settings read here are kept for the life of the device.
GigE_Device::GigE_Device()
    : m_gigeDeviceMutex(static_cast<VN_FlexMutex::Impl>(GigEDeviceConfSetting("Serialize.GigECommand.Device", 0)),
                        nullptr) {
    for (_vn_udp_driver_runtime_& runtime : m_udpRuntime) {
        runtime = _vn_udp_driver_runtime_{};
        // Stands for no discovery request sent yet; StartConnectionsDiscovery puts the same value
        // back before each scan.
        runtime.packet_config.request_id = -1;
    }
    std::memset(m_cameraInfo, 0, sizeof m_cameraInfo);
    for (_vn_mac_driver_runtime_& runtime : m_macRuntime) runtime = _vn_mac_driver_runtime_{};
    m_commandTimeout = GigEDeviceConfSetting("GigE.CommandTimeout", 400);
    m_linkSyncTimeoutTotal = GigEDeviceConfSetting("GigE.LinkSynchronizationTimeoutTotal", 1000);
    m_linkSyncTimeoutTries = GigEDeviceConfSetting("GigE.LinkSynchronizationTimeoutTries", 10);
    m_heartbeatTimeoutOverride = GigEDeviceConfSetting("GigE.HeartbeatTimeoutOverrideValue", 65535);
    m_linkSyncPollTimeout = GigEDeviceConfSetting("GigE.LinkSynchronizationPollTimeout", 200);
    m_linkSyncCheckEnable = GigEDeviceConfSetting("GigE.LinkSynchronizationCheckEnable", 0) != 0;
    VNLOG(Poco::Message::PRIO_INFORMATION, "GigE.CommandTimeout: %u", m_commandTimeout);
    // A camera is expected on the links.
    m_cameraDescriptors.push_back(CameraDescriptor{});
}

// A device that was never closed still ends its message thread.
GigE_Device::~GigE_Device() { StopMessageThread(); }

// Names the methods this class implements itself. The list is kept by hand, so it has to follow
// when an override is added or removed.
uint64_t GigE_Device::OverriddenSlots() const {
    return SlotBit(Slot_Init) | SlotBit(Slot_InitStreamController) | SlotBit(Slot_SerialPortIPCEnable) |
           SlotBit(Slot_Close) | SlotBit(Slot_IsLinkSynchronized) | SlotBit(Slot_GetCXPConnectionsInfo) |
           SlotBit(Slot_ResetStatistics) | SlotBit(Slot_PrintStatistics) | SlotBit(Slot_SendEvent) |
           SlotBit(Slot_RegisterEventCallback) | SlotBit(Slot__RemotePortWrite) | SlotBit(Slot__RemotePortRead);
}

void GigE_Device::SerialPortIPCEnable(bool enable) {
    if (enable)
        VNFGIPC_Init();
    else
        VNFGIPC_Release();
}

// The stream controller lives for this call only. What the device keeps from it is
// m_maxAvailableStreams; the results of the two calls are not looked at.
uint32_t GigE_Device::InitStreamController() {
    const FGHANDLE grabber = MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex));
    StreamControlGIGE control(m_hwHandle, grabber | kGigECameraZeroChannel, nullptr, 0, false, GigEStreamConnection{});
    control.stream_reset_decoder_parameters(grabber);
    control.stream_check_supported_amount(grabber, &m_maxAvailableStreams);
    return 0;
}

// The result for a channel out of range is a marker, not an address. The accessors below add their
// offset without testing for it, so they need a valid channel.
uint32_t GigE_Device::GetChannelAddr(uint32_t channel) {
    if (channel >= kWindowChannels) return kGigEDeviceNoChannel;
    return static_cast<uint32_t>(kGigEDeviceChannelWindowBase + (uint64_t{channel} << kGigEDeviceChannelWindowShift));
}

// Starts at 0, so a read that stores nothing gives 0, which CollectPackets takes as no pending
// status.
uint32_t GigE_Device::ReadChannel(uint32_t channel, uint32_t offset) {
    uint32_t value = 0;
    VNHW_RegisterRead(m_hwHandle, uint64_t{GetChannelAddr(channel)} + offset, &value, 1);
    return value;
}

void GigE_Device::WriteChannel(uint32_t channel, uint32_t offset, uint32_t value) {
    VNHW_RegisterWrite(m_hwHandle, uint64_t{GetChannelAddr(channel)} + offset, &value, 1);
}

// A count of 0 makes no register access; the offset is relative to the channel's window.
void GigE_Device::ReadChannelWords(uint32_t channel, uint32_t offset, uint32_t* words, uint32_t count) {
    if (count != 0) VNHW_RegisterRead(m_hwHandle, uint64_t{GetChannelAddr(channel)} + offset, words, count);
}

void GigE_Device::WriteChannelWords(uint32_t channel, uint32_t offset, const uint32_t* words, uint32_t count) {
    if (count != 0)
        VNHW_RegisterWrite(m_hwHandle, uint64_t{GetChannelAddr(channel)} + offset, const_cast<uint32_t*>(words), count);
}

// Takes a board address as it is, without a channel window.
void GigE_Device::WriteBoard(uint64_t address, uint32_t value) { VNHW_RegisterWrite(m_hwHandle, address, &value, 1); }

// The order matters: the base device, the channels' events, the channel hardware, the message
// thread, the interrupt callback, and last the board's start. Each failure return lies before the
// thread is started, so no thread is left running by it.
uint32_t GigE_Device::Init(int index, VNHWHANDLE hwHandle, uint64_t capabilities) {
    const uint32_t base = VNFG_Device::Init(index, hwHandle, capabilities);
    if (base != 0) return base;
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        // Handle and channel together keep the names of several boards and channels apart.
        const std::string id =
            "gigeTransferCommand_" + std::to_string(hwHandle.value()) + "_" + std::to_string(channel);
        if (m_channels[channel].eventMsg.Init(id) != 0) return kGigEDeviceFailure;
    }
    // Written before the channels are touched; the closing writes to this register follow once
    // thread and callback are in place.
    WriteBoard(kBoardControl, 0);
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        const uint32_t window = GetChannelAddr(channel);
        WriteChannel(channel, kPatternRegister, 0xDEADDEAD);
        GigEDeviceSleepMs(5);
        WriteChannel(channel, kPatternRegister, 0xBA5EBA5E);
        GigEDeviceSleepMs(5);
        WriteChannel(channel, kInterruptMask, kInterruptSetup);
        WriteChannel(channel, kInterruptStatus, kInterruptSetup);
        m_macRuntime[channel].base = window;
        m_macRuntime[channel].hw_handle = hwHandle;
        if (vn_mac_init(&m_macRuntime[channel]) != 0) return kGigEDeviceFailure;
        std::lock_guard<std::mutex> lock(m_networkMutex);
        _vn_udp_driver_runtime_& udp = m_udpRuntime[channel];
        udp.base = window;
        udp.hw_handle = hwHandle;
        udp.ip = kDefaultIp;
        udp.subnet_mask = kDefaultSubnetMask;
        udp.reg14 = 0;
        udp.version = 0;
        // Broadcast until a camera answers. VNGIGE_GetCameraDetails takes this value as no camera
        // found.
        udp.packet_config.dest_ip = 0xFFFFFFFF;
        udp.packet_config.dest_port = GVCP::kCameraPort;
        // Each channel gets a host port of its own, counted up from the first.
        udp.packet_config.gvcp_port = kFirstHostGvcpPort + channel;
        vn_udp_init(&udp);
    }
    // Set before the thread starts, because its loop ends as soon as it wakes and finds this
    // false.
    m_running = true;
    // The thread has its message queue before any arrival is posted.
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    m_msgThread = std::thread([this, &ready] {
        MSG message;
        PeekMessage(&message, nullptr, 0, 0, 0);
        m_msgThreadId = neosmart::peGetCurrentThreadId();
        ready.set_value();
        HWMsgHandleRoutine();
    });
    // `ready` lives on this stack and is used by the thread, so Init must not go on before it is
    // set. After the wait m_msgThreadId is valid too; without it the callback registered next
    // would turn arrivals away.
    started.wait();
    VNHW_HWMSGCallbackRegister(hwHandle, &GigE_Device::VNGIGE_HwMsgCallback, this);
    WriteBoard(kBoardControl, 2);
    GigEDeviceSleepMs(1);
    WriteBoard(kBoardControl, 1);
    return 0;
}

// Static entry for the driver: the registered pointer is the device. Other interrupt numbers
// return 0 with `handled` untouched.
int GigE_Device::VNGIGE_HwMsgCallback(VNHWMSG_DETAILS* details, void* device) {
    if (details == nullptr || device == nullptr || details->interruptNumber != kGigEDeviceCommandInterrupt) return 0;
    return static_cast<int>(static_cast<GigE_Device*>(device)->DevHwMsgCallback(details));
}

uint32_t GigE_Device::DevHwMsgCallback(VNHWMSG_DETAILS* details) {
    if (m_remotePortStatisticsEnable)
        VNLOG(Poco::Message::PRIO_INFORMATION, "HW interrupt msg callback timepoint=%ld",
              static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count()));
    // The message carries one 16-bit word per channel, and bit 0 of each signals an arrival. A set
    // bit in words[1] becomes 0x2 in the mask.
    uint16_t words[kChannels];
    std::memcpy(words, details->element, sizeof words);
    uint32_t mask = 0;
    for (uint32_t channel = 0; channel < kChannels; ++channel) mask |= (words[channel] & 1u) << channel;
    // 0 means the message thread has not started or has been stopped. The interrupt is then not
    // marked as handled, and no channel is offered to a waiting transfer.
    const uint32_t thread = m_msgThreadId.load();
    if (thread == 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "Device wasn't signaled of new command because msg event is invalid");
        return 0xFFFFFFFF;
    }
    // A transfer that waits on a channel reads it itself.
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        const uint32_t bit = 1u << channel;
        if ((mask & bit) != 0 && m_channels[channel].handOff.Offer()) mask &= ~bit;
    }
    // When waiting transfers have taken all the signalled channels, there is nothing to post.
    if (mask != 0) VNGIGE_PostThreadMessage(thread, kChannelMessage, mask, 0);
    details->handled = 1;
    return 0;
}

// Asks for the same service an interrupt would cause, for the channels in the mask. Once the
// thread has stopped, the request is dropped.
void GigE_Device::PostToMessageThread(uint32_t mask) {
    const uint32_t thread = m_msgThreadId.load();
    if (thread != 0) VNGIGE_PostThreadMessage(thread, kChannelMessage, mask, 0);
}

// Sleeps until a message is posted and tests m_running after each wake. StopMessageThread relies
// on this: it clears the flag first and then posts to end the wait.
void GigE_Device::HWMsgHandleRoutine() {
    VNLOG(Poco::Message::PRIO_TRACE, "threadID: %u (0x%X)", m_msgThreadId.load(), m_msgThreadId.load());
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, 0);
        if (!m_running) break;
        MSG message;
        // One wake can stand for several messages, so the queue is emptied before the next wait. A
        // message with mask 0 services no channel.
        while (PeekMessage(&message, nullptr, 0, 0, 1))
            for (uint32_t channel = 0; channel < kChannels; ++channel)
                if ((message.wParam & (uint64_t{1} << channel)) != 0) ServiceChannel(channel);
    }
    VNLOG(Poco::Message::PRIO_TRACE, "Returning success WAIT_OBJECT_0 (0x%X)", 0u);
}

// Gathers the channel's packets in order of arrival under receiveMutex, then acts on them without
// it. Both sources are read under one lock, so a transfer cannot set packets aside in between and
// upset the order.
void GigE_Device::ServiceChannel(uint32_t channel) {
    ChannelInfo& info = m_channels[channel];
    std::vector<ReceivedPacket> packets;
    {
        std::lock_guard<std::mutex> lock(info.receiveMutex);
        // What a waiting transfer took out before is older than what the buffers hold now.
        std::vector<ReceivedPacket> fresh;
        CollectPackets(channel, fresh);
        packets.assign(std::make_move_iterator(info.deferred.begin()), std::make_move_iterator(info.deferred.end()));
        // The moved-from entries would otherwise still be in the list and be handled again on the
        // next pass.
        info.deferred.clear();
        for (ReceivedPacket& packet : fresh) packets.push_back(std::move(packet));
    }
    // Outside the receive lock: an event callback may start a transfer on the channel.
    for (const ReceivedPacket& packet : packets) ActOn(channel, packet, true);
}

// Empties the channel's receive buffers, oldest first, from a single snapshot of the interrupt
// status. ServiceChannel holds receiveMutex around it, since two readers at once would share out
// the same buffers. Each pass removes at least one bit or leaves the loop, so it ends.
void GigE_Device::CollectPackets(uint32_t channel, std::vector<ReceivedPacket>& packets) {
    auto take = [&](uint32_t buffer) {
        packets.emplace_back();
        ReadPacket(channel, buffer, packets.back());
    };
    uint32_t status = 0;
    // The status is acknowledged before the buffers are read, so that the clearing cannot wipe out
    // a bit raised while they are being read.
    VNGIGE_ResetInt(channel, true, &status);
    while (status != 0) {
        if ((status & (kBuffer0Filled | kBuffer1Filled)) == (kBuffer0Filled | kBuffer1Filled)) {
            // A status of 0x800C means buffer 0 came first, 0x000C that buffer 1 did. In the first
            // case 0x8000 remains and is removed later as a quiet bit.
            const uint32_t first = (status & kBuffer0Older) != 0 ? 0 : 1;
            take(first);
            take(1 - first);
            status &= ~(kBuffer0Filled | kBuffer1Filled);
        } else if ((status & kBuffer0Filled) != 0) {
            take(0);
            status &= ~kBuffer0Filled;
        } else if ((status & kBuffer1Filled) != 0) {
            take(1);
            status &= ~kBuffer1Filled;
        } else {
            const uint32_t* quiet = std::find_if(std::begin(kQuietBits), std::end(kQuietBits),
                                                 [&](uint32_t bit) { return (status & bit) != 0; });
            // Just bits without a known meaning are left. The buffer bits are tested first, so no
            // packet is skipped by leaving here.
            if (quiet == std::end(kQuietBits)) break;
            status &= ~*quiet;
        }
    }
}

uint32_t GigE_Device::VNGIGE_ResetInt(uint32_t channel, bool clear, uint32_t* status) {
    const uint32_t value = ReadChannel(channel, kInterruptStatus);
    if (status != nullptr) *status = value;
    // Writes back the very value read, so a bit raised between the read and the write is not among
    // those acknowledged.
    if (clear) WriteChannel(channel, kInterruptStatus, value);
    return 0;
}

// Can be called repeatedly: without a running thread it returns after clearing the flag, as when
// the destructor follows Close. It must not run on the message thread, which cannot join itself.
void GigE_Device::StopMessageThread() {
    m_running = false;
    if (!m_msgThread.joinable()) return;
    // Mask 0 wakes the thread without servicing a channel.
    for (int wake = 0; wake < 3; ++wake) VNGIGE_PostThreadMessage(m_msgThreadId.load(), kChannelMessage, 0, 0);
    m_msgThread.join();
    // From here on the interrupt callback and PostToMessageThread find no thread and post nothing.
    m_msgThreadId = 0;
}

uint32_t GigE_Device::Close() {
    // While the message thread still takes the acknowledges.
    if (m_hwHandle.value() != 0 && m_hwHandle != INVALID_VNHWHANDLE)
        for (uint32_t channel = 0; channel < kChannels; ++channel) _ReleaseLinkControl(channel);
    StopMessageThread();
    // Without a board the events are left alone, but the base device is closed all the same.
    if (m_hwHandle.value() == 0 || m_hwHandle == INVALID_VNHWHANDLE) {
        VNFG_Device::Close();
        return 0;
    }
    for (ChannelInfo& channel : m_channels) channel.eventMsg.Shutdown();
    // One pause lets what the sockets still hold drain before all of them close.
    GigEDeviceSleepMs(100);
    for (ChannelInfo& channel : m_channels) channel.eventMsg.Close();
    VNFG_Device::Close();
    return 0;
}

// Points to the device's own list, which the next StartConnectionsDiscovery clears and refills;
// copy what has to last longer.
const std::vector<CXP_CONNECTION_INFO>* GigE_Device::GetCXPConnectionsInfo() const { return &m_connections; }

// Hands out a copy made under the lock, so the counters belong together. A channel out of range
// gives fresh counters instead of an error.
ChannelStatistics GigE_Device::StatisticsOf(unsigned channel) {
    if (channel >= kChannels) return ChannelStatistics();
    std::lock_guard<std::mutex> lock(m_channels[channel].statisticsMutex);
    return m_channels[channel].statistics;
}

// With resetting switched off, the call succeeds and changes nothing, even for an invalid channel.
uint32_t GigE_Device::ResetStatistics(unsigned channel) {
    if (!m_resetStatistics) return 0;
    if (channel >= kChannels) return kGigEDeviceFailure;
    // commandCompleteMutex comes before statisticsMutex, the order PrintStatistics also follows
    // through StatisticsOf. Taking them the other way round could deadlock.
    std::lock_guard<VN_FlexMutex> complete(m_channels[channel].commandCompleteMutex);
    std::lock_guard<std::mutex> lock(m_channels[channel].statisticsMutex);
    m_channels[channel].statistics = ChannelStatistics();
    return 0;
}

uint32_t GigE_Device::PrintStatistics(unsigned channel) {
    // 0xFFFFFFFF prints every channel and does so even when m_printStatistics is off; a single
    // channel obeys the switch.
    const bool all = channel == 0xFFFFFFFF;
    if (!all && !m_printStatistics) return 0;
    if (!all && channel >= kChannels) return kGigEDeviceFailure;
    const uint32_t first = all ? 0 : channel;
    const uint32_t last = all ? kChannels - 1 : channel;
    for (uint32_t ch = first; ch <= last; ++ch) {
        std::lock_guard<VN_FlexMutex> complete(m_channels[ch].commandCompleteMutex);
        const ChannelStatistics s = StatisticsOf(ch);
        for (const auto& [name, value] : ChannelCounters(s))
            VNLOG(Poco::Message::PRIO_INFORMATION, "CH%u: %s = %u", ch, name, value);
    }
    PrintRemotePortStatistics(channel);
    return 0;
}

uint32_t GigE_Device::RegisterEventCallback(unsigned channel, EventCallback callback, void* context) {
    if (channel >= kChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Channel %u exceeds the %u channels", channel, kChannels);
        return kGigEDeviceFailure;
    }
    // Callback and context change under one lock, so a reader holding it cannot pair a new
    // callback with an old context.
    std::lock_guard<std::mutex> lock(m_channels[channel].statisticsMutex);
    m_channels[channel].eventCallback = callback;
    m_channels[channel].eventContext = context;
    return 0;
}

// Sends from a copy of the channel's addresses, so m_networkMutex is not held during the command.
// The size is tested before it is narrowed to 32 bits.
VN_RESULT GigE_Device::SendEvent(unsigned short eventId, unsigned port, const void* data, unsigned long size) {
    if (port >= kChannels) return kGigEDeviceFailure;
    _udp_packet_config config;
    {
        std::lock_guard<std::mutex> lock(m_networkMutex);
        config = m_udpRuntime[port].packet_config;
    }
    // Data that one message cannot hold is refused, not cut.
    if (size > kRecordData) return kGigEDeviceFailure;
    int requestId = -1;
    return VNGVCP_Command(port, GVCP::EVENTDATA_CMD, config, &requestId, false, 0, data, static_cast<uint32_t>(size), 0,
                          eventId);
}

// Selects the channel for the four setters that follow. A refused channel leaves the former
// selection. The selection is shared by the whole device, so threads that select and then set must
// coordinate: each call locks only for itself.
uint32_t GigE_Device::SetUdpConfigChannel(uint32_t channel) {
    if (channel >= kChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "udpConfigChannel=%u eceed supported %u channels", channel, kChannels);
        VNFG_LOG_EXIT_ERROR("0x80000000", kGigEDeviceFailure);
        return kGigEDeviceFailure;
    }
    std::lock_guard<std::mutex> lock(m_networkMutex);
    m_udpConfigChannel = channel;
    return 0;
}

uint32_t GigE_Device::SetIPAddress(uint32_t ip) {
    std::lock_guard<std::mutex> lock(m_networkMutex);
    vn_udp_update_ip(&m_udpRuntime[m_udpConfigChannel], ip);
    return 0;
}

uint32_t GigE_Device::SetSubnetMask(uint32_t mask) {
    std::lock_guard<std::mutex> lock(m_networkMutex);
    vn_udp_update_subnet(&m_udpRuntime[m_udpConfigChannel], mask);
    return 0;
}

// The address is passed on in two halves: 0x001122334455 gives 0x0011 and 0x22334455.
uint32_t GigE_Device::SetMacAddress(uint64_t mac) {
    std::lock_guard<std::mutex> lock(m_networkMutex);
    vn_udp_update_mac(&m_udpRuntime[m_udpConfigChannel], static_cast<uint32_t>(mac >> 32), static_cast<uint32_t>(mac));
    return 0;
}

uint32_t GigE_Device::SetGVCPPort(uint16_t port) {
    std::lock_guard<std::mutex> lock(m_networkMutex);
    // Just stored in the runtime; commands pick it up when they copy packet_config.
    m_udpRuntime[m_udpConfigChannel].packet_config.gvcp_port = port;
    return 0;
}

uint32_t GigE_Device::VNGIGE_GetConnectionDetails(uint32_t channel, GIGE_CH_CONNECTION_INFO* out) {
    if (out == nullptr || channel >= kChannels) return kGigEDeviceFailure;
    // Held for the whole copy, so the host and camera addresses come from the same moment.
    std::lock_guard<std::mutex> lock(m_networkMutex);
    const _vn_udp_driver_runtime_& udp = m_udpRuntime[channel];
    out->macHigh = static_cast<uint32_t>(VN_DEFAULT_MAC_ADDRESS >> 32);
    out->macLow = static_cast<uint32_t>(VN_DEFAULT_MAC_ADDRESS);
    out->hostIp = udp.ip;
    out->hostSubnetMask = udp.subnet_mask;
    out->hostGvcpPort = udp.packet_config.gvcp_port;
    out->streamPort = GigEDeviceConfSetting("GigE.GvcpStreamPort", 64606);
    out->cameraIp = udp.packet_config.dest_ip;
    out->cameraGvcpPort = udp.packet_config.dest_port;
    return 0;
}

uint32_t GigE_Device::VNGIGE_GetCameraDetails(uint32_t channel, GIGE_CAMERA_INFO* out) {
    if (out == nullptr || channel >= kChannels) return kGigEDeviceFailure;
    std::lock_guard<std::mutex> lock(m_networkMutex);
    // Each discovery request without an address override sets this back to broadcast, so the texts
    // of an earlier camera are not handed out while a new scan is unanswered.
    const uint32_t camera = m_udpRuntime[channel].packet_config.dest_ip;
    if (camera == 0 || camera == 0xFFFFFFFF) return kGigEDeviceFailure;
    *out = m_cameraInfo[channel];
    return 0;
}

// Transfer uses one buffer pointer for both directions, hence the const_cast; TransferWrite sets
// the direction. The unnamed flag has no effect here.
uint32_t GigE_Device::_RemotePortWrite(unsigned channel, unsigned long address, const void* data, unsigned long size,
                                       bool, unsigned long burstSize, unsigned timeout) {
    return Transfer(channel, address, const_cast<void*>(data), size, burstSize, timeout, TransferWrite);
}

uint32_t GigE_Device::_RemotePortRead(unsigned channel, unsigned long address, void* data, unsigned long size, bool,
                                      unsigned long burstSize, unsigned timeout) {
    return Transfer(channel, address, data, size, burstSize, timeout, TransferRead);
}

// ---- address texts --------------------------------------------------------------

uint32_t str_2_ip(const char* text, uint32_t& ip) {
    // The results are assigned after the last check, so `ip` keeps its value when the text is
    // refused.
    if (text == nullptr) return kBadText;
    const std::vector<std::string> parts = Split(text, '.');
    if (parts.size() != 4) return kBadText;
    uint32_t value = 0;
    for (const std::string& part : parts) {
        char* end = nullptr;
        const long number = std::strtol(part.c_str(), &end, 10);
        if (end == part.c_str() || number < 0 || number > 255) return kBadText;
        value = value << 8 | static_cast<uint32_t>(number);
    }
    ip = value;
    return 0;
}

uint32_t str_2_mac(const char* text, uint32_t& high, uint32_t& low) {
    if (text == nullptr) return kBadText;
    const std::vector<std::string> parts = Split(text, ':');
    if (parts.size() != 6) return kBadText;
    uint64_t value = 0;
    for (const std::string& part : parts) {
        // The parts are decimal, so "0A" is refused. At most three digits are let through, which
        // keeps the conversion below from overflowing.
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return kBadText;
        const unsigned long number = std::strtoul(part.c_str(), nullptr, 10);
        if (number > 255) return kBadText;
        value = value << 8 | number;
    }
    // "0:17:34:51:68:85" gives high 0x0011 and low 0x22334455, the same halves that
    // vn_udp_update_mac is given.
    high = static_cast<uint32_t>(value >> 32);
    low = static_cast<uint32_t>(value);
    return 0;
}
