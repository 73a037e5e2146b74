#pragma once

// Command controllers of a CoaXPress grabber whose control channels run in
// software. A remote-port transfer splits into chunks, sends one control
// command per chunk into the link's transmit FIFO and waits on the link's
// waiting channel; the interrupt path hands the camera's acknowledge to
// AckMsgHandler, which records the outcome and wakes the sender. Heartbeats
// and CoaXPress 2.0 events go on to the device's command-channel callbacks
// (type 9 with a VN_CXP_HEARTBEAT_RECORD, type 7 with a VN_CXP_EVENT_RECORD).
//
// The first generation processes one packet per interrupt and goes through
// its chunks with waits counted per chunk; the second (V2) drains the receive
// FIFO per interrupt, holds a per-link transfer lock for a whole transfer,
// takes only expected acknowledges and stops at the first failed chunk.
//
// Settings: VNHWLib.CxpControl.DefaultTimeoutMs (microseconds, in spite of
// its name), .Waiting.Limit, .Waiting.AckWaitPolicy,
// .Waiting.AckThrottlePolicy, .Waiting.AckThrottleSleepingUs,
// .WaitingChannel.DataPointerMutex, .UseOuterLock and
// .Dumps._LogLevelHeartBeats.

#include <cstdint>
#include <memory>
#include <string>

#include "CommandController.h"

struct VN_RX_DATA;
class CommandControllerCXPPimpl;
struct WaitingChannel;

#pragma pack(push, 1)
// What a heartbeat hands to the command-channel callbacks (type 9).
struct VN_CXP_HEARTBEAT_RECORD {
    uint32_t hostConnectionId;
    uint64_t deviceTimeStamp;
};
// What an event hands to the command-channel callbacks (type 7); size counts
// 32-bit words, of which at most 1024 bytes are filled.
struct VN_CXP_EVENT_RECORD {
    uint32_t id;
    uint8_t tag;
    uint16_t size;
    uint8_t data[1024];
};
#pragma pack(pop)

// The transfer-options word of a remote-port transfer.
struct TransmitOptions {
    static constexpr uint64_t kDefault = 0x2000000;  // MaxRetries 2

    uint64_t word = kDefault;

    uint32_t PostChunkSleep() const { return Field(0, 12); }
    uint32_t ChunkSizeMax() const { return Field(12, 10); }
    uint32_t Tags() const { return Field(22, 2); }
    uint32_t MaxRetries() const { return Field(24, 2); }
    uint32_t CmdThrottle() const { return Field(26, 6); }
    uint32_t InjectCmdCrcErrors() const { return Field(32, 16); }
    uint32_t InjectAckCrcErrors() const { return Field(48, 16); }
    void SetTags(uint32_t value) { SetField(22, 2, value); }
    void SetMaxRetries(uint32_t value) { SetField(24, 2, value); }
    void ClearInjections() { word &= 0xFFFFFFFFull; }

private:
    uint32_t Field(unsigned shift, unsigned bits) const {
        return static_cast<uint32_t>((word >> shift) & ((1ull << bits) - 1));
    }
    void SetField(unsigned shift, unsigned bits, uint32_t value) {
        const uint64_t mask = ((1ull << bits) - 1) << shift;
        word = (word & ~mask) | ((static_cast<uint64_t>(value) << shift) & mask);
    }
};

class CommandControllerCXPGrabber : public CommandController {
public:
    // Waiting time a tentative acknowledge grants, microseconds.
    static constexpr uint32_t kTentativeWaitUs = 200000;
    // Camera registers the transfer treats specially.
    static constexpr uint64_t kLinkResetRegister = 0x4000;
    static constexpr uint64_t kVersionUsedRegister = 0x4048;
    static constexpr uint32_t kTaggedFromVersion = 0x20000;

    CommandControllerCXPGrabber(VNHW_HANDLE_STRUCT& record, const Json::Value& element);
    ~CommandControllerCXPGrabber() override;

    // Runs the base's Init with eight channels preset and, on success,
    // installs the receive callback.
    VNHWSTATUS Init() override;
    // Reads or writes `size` bytes of camera memory at `address` over link
    // `channel` (0..7). Statuses: HW_OK, HW_TIMEOUT, 0x1402 (CRC error in the
    // acknowledge), 0x1440..0x1447 and 0x1480 (camera refusals),
    // HW_UNKNOWN_ERROR; HW_INVALID_VALUE for a link outside 0..7, a missing
    // buffer or a burst count of 0.
    VNHWSTATUS RemotePortTransfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size, uint64_t burstCount,
                                  uint32_t timeout8ns, HostTransferDirection direction, bool checkStatus,
                                  void* options) override;
    int RxMsgHandler(VN_RX_DATA* received) override;
    VNHWSTATUS GetHeartbeatsThrottling(uint32_t* value) override;
    VNHWSTATUS SetHeartbeatsThrottling(uint32_t value) override;
    void RegisterKnownAddress(const std::string& name, int64_t address) override;

    virtual int AckMsgHandler(VN_RX_DATA* received);
    virtual int HeartbeatMsgHandler(VN_RX_DATA* received);
    virtual int Cxp2EventMsgHandler(VN_RX_DATA* received);

    // The chunk size of a transfer for a burst count and a ChunkSizeMax.
    static uint64_t ChunkLimit(uint64_t burstCount, uint32_t chunkSizeMax);
    // The packet type commands of a link are sent with (2 untagged, 5 tagged).
    uint8_t DefaultPacketType(uint32_t channel) const;
    int64_t LongestWaitingTimeUS() const;

protected:
    struct Transfer;
    // Checks the request and reads the options and the link's timeout;
    // HW_OK or the status that ends the transfer at once.
    VNHWSTATUS Prepare(Transfer& t);
    // Fixes the chunk limit from the burst count and the options; HW_OK or
    // the status that ends the transfer at once.
    VNHWSTATUS PlanChunks(Transfer& t);
    void ArmChunk(Transfer& t, WaitingChannel& w, uint64_t chunk);
    void RearmChunk(Transfer& t, WaitingChannel& w);
    void Send(Transfer& t, WaitingChannel& w);
    void FinishChunk(Transfer& t, WaitingChannel& w);
    // Packet type by the options' Tags, and the injected CRC errors.
    void ApplyOptions(Transfer& t, WaitingChannel& w);
    void LogRepeat(const Transfer& t, WaitingChannel& w, uint32_t attempt);
    // Records the waiting channel's outcome in the transfer, under the waiting channel's mutex.
    static void TakeOutcome(Transfer& t, WaitingChannel& w);
    VNHWSTATUS ResultOf(const Transfer& t) const;
    // Copies the data of an ACK_FINAL_DATA into the armed buffer and checks
    // its CRC word; false when nobody expects data. Each generation words its
    // CRC error record its own way.
    bool CopyAckData(WaitingChannel& w, const VN_RX_DATA& received, uint32_t channel, bool& crcError,
                     bool secondGeneration = false);
    void AfterNotify(uint32_t channel);
    static VNHWSTATUS StatusOfAck(uint8_t ackCode);
    WaitingChannel* WaitingChannelOf(const VN_RX_DATA* received);

    std::unique_ptr<CommandControllerCXPPimpl> m_cxp;

private:
    VNHWSTATUS TransferChunks(Transfer& t);
};

class CommandControllerCXPGrabberV2 : public CommandControllerCXPGrabber {
public:
    CommandControllerCXPGrabberV2(VNHW_HANDLE_STRUCT& record, const Json::Value& element);
    ~CommandControllerCXPGrabberV2() override;

    VNHWSTATUS RemotePortTransfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size, uint64_t burstCount,
                                  uint32_t timeout8ns, HostTransferDirection direction, bool checkStatus,
                                  void* options) override;
    int AckMsgHandler(VN_RX_DATA* received) override;
};

// The receive callback of the grabber controllers: hands a received packet
// to the RxMsgHandler of the command controller of the record's device.
int HW_PROCESS_RX_IMPL(VN_RX_DATA* received);
