#pragma once

// The device of a 10GigE Vision frame grabber. Each of its four channels
// reaches one camera through the board's UDP offload core, with a register
// window at GetChannelAddr(channel):
//
//     0x10000, 0x10400  transmit slots 1 and 2; 0x3001C, 0x30020 their
//                       controls (bit 1 busy; (length << 16) | 1 sends)
//     0x20000, 0x20400  receive buffers 0 and 1; 0x30014, 0x30018 their
//                       controls (0x200 releases the buffer)
//     0x30010           written with two patterns at Init
//     0x30028           interrupt status (bit 2 buffer 0, bit 3 buffer 1
//                       filled, bit 15 buffer 0 the older); writing read bits
//                       back clears them; 0x3002C its mask
//     0x50000, 0x70000  the UDP offload core and the 10G MAC core
//
// The board-wide register 0x800000 is written 0 before the channels are set
// up and 2, then 1, once the message thread runs.
//
// Interrupt 3 names the channels with a received packet. While a transfer
// waits on a channel, the hardware-message callback hands the arrival to it
// (ArrivalHandOff.h) and the transfer reads the packets itself: acknowledges
// go into the channel's queue at once, other packets to the message thread.
// Otherwise the callback posts the channel mask to the device's message
// thread, which reads the packets (VNGIGE_Receive). Acknowledges of the
// channel's camera go into the channel's two-entry queue and wake the transfer
// that waits for them; event data goes to the channel's callback and to the
// device events, always on the message thread, in arrival order.
//
// Discovery sends GVCP discovery commands on the selected channels, takes the
// camera's address from its acknowledge, moves the channel's own address into
// the camera's subnet and takes control of the camera.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "device/ArrivalHandOff.h"
#include "device/ChannelStatistics.h"
#include "device/GvcpMessage.h"
#include "device/VNFG_Device.h"
#include "device/vn_alt_mac_drv.h"
#include "device/vn_alt_udp_drv.h"
#include "locks/VNEventMsg.h"

struct VNHWMSG_DETAILS;

// Posts a value to a device's message thread by the thread's id (the value in
// wParam; message and lParam are dropped). False when the thread has no queue.
bool VNGIGE_PostThreadMessage(uint32_t threadId, uint32_t message, uint64_t wParam, int64_t lParam);

class VNFG_API GigE_Device : public VNFG_Device {
public:
    static constexpr uint32_t kChannels = 4;
    static constexpr uint32_t kRecordData = 3072;
    static constexpr uint32_t kQueueEntries = 2;
    static constexpr uint32_t kFirstHostGvcpPort = 7589;
    // The thread message that carries a channel mask to the message thread.
    static constexpr uint32_t kChannelMessage = 0x4947;

    enum TransferDirectionGigE : uint32_t { TransferWrite = 0, TransferRead = 1 };

    // One acknowledge taken from a channel.
    struct GVCP_COMM_DATA {
        uint32_t channel = 0;
        uint32_t ackId = 0;
        uint32_t answer = 0;
        uint32_t error = 0;
        uint32_t length = 0;
        uint32_t address = 0;  // READMEM_ACK: the address the data was read from
        int64_t timestampMs = 0;
        uint8_t data[kRecordData] = {};
    };

    // The acknowledges of a channel waiting for their command, oldest first.
    class VN_GIGE_MSG_QUEUE {
    public:
        // False (the record dropped) when kQueueEntries are queued.
        bool FillNextAvailableQueueEntry(const GVCP_COMM_DATA& record);
        bool PopQueueEntry(uint32_t position, GVCP_COMM_DATA* out);
        bool PeekQueueEntry(uint32_t position, GVCP_COMM_DATA& out);

    private:
        // The fields and the data bytes an acknowledge holds (its length, at least a pending acknowledge's
        // four): what the readers of a record look at.
        static void Copy(const GVCP_COMM_DATA& from, GVCP_COMM_DATA& to);

        std::mutex m_mutex;
        // In place, oldest first: a command's acknowledge costs no allocation.
        std::array<GVCP_COMM_DATA, kQueueEntries> m_records;
        uint32_t m_count = 0;
    };

    // One packet taken from a receive buffer.
    struct ReceivedPacket {
        uint32_t senderIp = 0;
        uint32_t senderPort = 0;
        std::vector<uint8_t> bytes;
    };

    struct GIGE_CAMERA_INFO {
        char manufacturerName[32];
        char modelName[32];
        char deviceVersion[32];
        char manufacturerInfo[48];
        char serialNumber[16];
        char userDefinedName[16];
    };

    struct GIGE_CH_CONNECTION_INFO {
        uint32_t macHigh;
        uint32_t macLow;
        uint32_t hostIp;
        uint32_t hostSubnetMask;
        uint32_t hostGvcpPort;
        uint32_t streamPort;
        uint32_t cameraIp;
        uint32_t cameraGvcpPort;
    };

    struct ChannelInfo {
        ChannelInfo();
        VN_FlexMutex mutex;  // the channel's buffers
        EventCallback eventCallback = nullptr;
        void* eventContext = nullptr;
        VNEventMsg eventMsg;
        VN_GIGE_MSG_QUEUE msgQueue;
        // Held for a whole transfer and by the statistics calls.
        VN_FlexMutex commandCompleteMutex;
        // The counters and the callback pair; their own lock, since the
        // message thread writes them while a transfer holds the lock above.
        std::mutex statisticsMutex;
        ChannelStatistics statistics;
        std::atomic<int64_t> lastReceptionMs{0};
        // When the board's own address or subnet, changed to reach the camera
        // of the channel, has settled (ms of the steady clock); the next
        // command to the camera waits until then.
        std::atomic<int64_t> addressSettledMs{0};
        // The request id of the command whose acknowledge is awaited; -1 when none.
        std::atomic<int32_t> outstandingId{-1};
        // The camera on the channel granted this host control access; the
        // close gives it back.
        std::atomic<bool> controlTaken{false};
        // A waiting transfer reads the channel itself.
        ArrivalHandOff handOff;
        // Held while packets are taken out of the receive buffers, by the
        // message thread or by a waiting transfer, so that they leave in order.
        std::mutex receiveMutex;
        // Packets a waiting transfer took out that only the message thread acts
        // on (event data, discovery acknowledges, commands of the camera),
        // oldest first; under receiveMutex.
        std::deque<ReceivedPacket> deferred;
        void resetDiscoveryParameters() { lastReceptionMs = 0; }
    };

    GigE_Device();
    ~GigE_Device() override;

    uint64_t OverriddenSlots() const override;
    // 0, or 0x80000000 when a completion signal or a MAC core cannot be set up.
    uint32_t Init(int index, VNHWHANDLE hwHandle, uint64_t capabilities) override;
    // Takes the number of streams the decoders support (their parameters
    // need no reset).
    uint32_t InitStreamController() override;
    // Serial-port bridging to another process: switched on at grabber open and
    // off at close.
    void SerialPortIPCEnable(bool enable) override;
    uint32_t Close() override;
    bool IsLinkSynchronized(unsigned link) override;
    const std::vector<CXP_CONNECTION_INFO>* GetCXPConnectionsInfo() const override;
    uint32_t ResetStatistics(unsigned channel) override;
    uint32_t PrintStatistics(unsigned channel) override;
    // One event message; data longer than one message holds is refused with
    // 0x80000000 and nothing is sent.
    VN_RESULT SendEvent(unsigned short eventId, unsigned port, const void* data, unsigned long size) override;
    uint32_t RegisterEventCallback(unsigned channel, EventCallback callback, void* context) override;
    uint32_t _RemotePortWrite(unsigned channel, unsigned long address, const void* data, unsigned long size,
                              bool checkStatus, unsigned long burstSize, unsigned timeout) override;
    uint32_t _RemotePortRead(unsigned channel, unsigned long address, void* data, unsigned long size, bool checkStatus,
                             unsigned long burstSize, unsigned timeout) override;

    // 0xC00000 + (channel << 19) for channels 0 to 7, else 0xFFFFFFFF.
    static uint32_t GetChannelAddr(uint32_t channel);
    static int VNGIGE_HwMsgCallback(VNHWMSG_DETAILS* details, void* device);
    uint32_t DevHwMsgCallback(VNHWMSG_DETAILS* details);
    uint32_t VNGIGE_ResetInt(uint32_t channel, bool clear, uint32_t* status);

    // The channel the network setters act on: 0, or 0x80000000 above 3.
    uint32_t SetUdpConfigChannel(uint32_t channel);
    uint32_t SetIPAddress(uint32_t ip);
    uint32_t SetSubnetMask(uint32_t mask);
    uint32_t SetMacAddress(uint64_t mac);
    uint32_t SetGVCPPort(uint16_t port);
    uint32_t VNGIGE_GetConnectionDetails(uint32_t channel, GIGE_CH_CONNECTION_INFO* out);
    uint32_t VNGIGE_GetCameraDetails(uint32_t channel, GIGE_CAMERA_INFO* out);

    // GVCP (see GvcpMessage.h): one packet to the channel's camera.
    uint32_t VNGVCP_Command(uint32_t channel, uint16_t code, _udp_packet_config& config, int* requestId, bool reuseId,
                            uint32_t address, const void* data, uint32_t size, uint16_t status, uint16_t eventId);
    // Reads and acts on the packet in receive buffer `buffer` (0 or 1).
    uint32_t VNGIGE_Receive(uint32_t channel, uint32_t buffer);
    uint32_t Transfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size, uint64_t chunk, uint32_t timeout,
                      TransferDirectionGigE direction);

    // Discovery and keep-alive.
    uint32_t StartConnectionsDiscovery(uint32_t channelMask);
    uint32_t _SendLinkDiscovery(uint32_t channel);
    uint32_t _ReceiveLinkDiscoveryAck(uint32_t channel, const uint8_t* ack);
    uint32_t _SendLinkInitialConfig(uint32_t channel);
    // Gives the control access the channel's camera granted back (its
    // privilege register to 0), so that its next controller need not wait
    // out the heartbeat time-out.
    uint32_t _ReleaseLinkControl(uint32_t channel);
    bool _IsLinkSynchronizedDiscovery(uint32_t channel);
    // The earlier channel of `listed` whose camera is the camera `channel`
    // found (same device MAC, address and identification), or -1: channels
    // on one network reach the same camera, which is one camera.
    int _ChannelOfSameCamera(uint32_t channel, const std::vector<uint32_t>& listed) const;
    uint32_t _SendLinkKeepAlive(uint32_t channel);

    ChannelStatistics StatisticsOf(unsigned channel);
    // The channel's own address and mask as last programmed.
    uint32_t OwnIp(uint32_t channel) const {
        std::lock_guard<std::mutex> lock(m_networkMutex);
        return m_udpRuntime[channel].ip;
    }
    // When the channel's address, changed for its camera, has settled (ms of
    // the steady clock; 0 before any change).
    int64_t AddressSettledMs(uint32_t channel) const { return m_channels[channel].addressSettledMs.load(); }
    uint32_t OwnSubnetMask(uint32_t channel) const {
        std::lock_guard<std::mutex> lock(m_networkMutex);
        return m_udpRuntime[channel].subnet_mask;
    }

private:
    uint32_t ReadChannel(uint32_t channel, uint32_t offset);
    void WriteChannel(uint32_t channel, uint32_t offset, uint32_t value);
    // `count` consecutive words from `offset` on, in one register access.
    void ReadChannelWords(uint32_t channel, uint32_t offset, uint32_t* words, uint32_t count);
    void WriteChannelWords(uint32_t channel, uint32_t offset, const uint32_t* words, uint32_t count);
    void WriteBoard(uint64_t address, uint32_t value);
    void HWMsgHandleRoutine();
    void ServiceChannel(uint32_t channel);
    // Takes the packets of the filled receive buffers out, oldest first
    // (under the channel's receiveMutex).
    void CollectPackets(uint32_t channel, std::vector<ReceivedPacket>& packets);
    // Copies the packet of receive buffer `buffer` out and releases the buffer.
    void ReadPacket(uint32_t channel, uint32_t buffer, ReceivedPacket& packet);
    // Acts on one packet taken out; `signal` wakes the waiting transfer for
    // an acknowledge (the transfer that took it out needs no wake-up).
    uint32_t ActOn(uint32_t channel, const ReceivedPacket& packet, bool signal);
    // The waiting transfer's side of a hand-off: takes the packets out, queues
    // the acknowledges and leaves the others to the message thread.
    void TakeArrivals(uint32_t channel);
    void PostToMessageThread(uint32_t mask);
    void StopMessageThread();
    // Acts on one received packet; `answer` receives the camera command to refuse, if any.
    uint32_t Dispatch(uint32_t channel, uint32_t senderIp, uint32_t senderPort, const uint8_t* packet,
                      uint32_t received, GVCP::AckHeader& refuse, bool signal);
    void CountMalformed(uint32_t channel, const char* what, uint32_t length);
    bool TransferSignalValidResponce(uint32_t channel);
    // Waits for the channel's answer; with the remote-port statistics on,
    // logs the wait's end and the time since `timestamp`, then moves it on.
    bool TransferWaitForInterrupt(uint32_t channel, uint32_t waitMs, int64_t& timestamp);

    std::thread m_msgThread;
    std::atomic<uint32_t> m_msgThreadId{0};
    std::atomic<bool> m_running{false};
    // The UDP records; the discovery acknowledge writes a channel's record on
    // the message thread, so every use takes m_networkMutex.
    mutable std::mutex m_networkMutex;
    _vn_udp_driver_runtime_ m_udpRuntime[kChannels];
    uint32_t m_udpConfigChannel = 0;
    ChannelInfo m_channels[kChannels];
    std::atomic<uint16_t> m_requestIdCounter{1};
    VN_FlexMutex m_gigeDeviceMutex;
    GIGE_CAMERA_INFO m_cameraInfo[kChannels];
    uint64_t m_cameraMac[kChannels] = {};  // from the discovery acknowledge, under m_networkMutex
    _vn_mac_driver_runtime_ m_macRuntime[kChannels];
    uint32_t m_commandTimeout = 400;
    uint32_t m_linkSyncTimeoutTotal = 1000;
    uint32_t m_linkSyncTimeoutTries = 10;
    uint32_t m_heartbeatTimeoutOverride = 65535;
    uint32_t m_linkSyncPollTimeout = 200;
    bool m_linkSyncCheckEnable = false;
    std::vector<CXP_CONNECTION_INFO> m_connections;
};

// Parses a dotted IPv4 address ("192.168.1.10" gives 0xC0A8010A): 0, or
// 0x300C for another number of parts or a part above 255.
VNFG_API uint32_t str_2_ip(const char* text, uint32_t& ip);
// Parses six decimal parts separated by ':' into the first two bytes (`high`)
// and the last four (`low`): 0, or 0x300C for another number of parts, a part
// above 255 or a character that is no decimal digit.
VNFG_API uint32_t str_2_mac(const char* text, uint32_t& high, uint32_t& low);
