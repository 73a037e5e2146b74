#pragma once

// The device of a Camera Link HS frame grabber. Each of its eight channels
// (links 0 to 7) carries GenCP messages to and from one camera port through
// a 4 KiB register window of the board (GetChannelAddr):
//
//     0x00  control: Init writes 5, then 1; Close writes 4, then 0
//     0x04  status: bit 0 a message is pending (written back as
//           (value & 0x1C) | 3 to clear it), bit 3 the link is synchronised
//     0x14  transmit FIFO, one word per write
//     0x18  transmit control: bit 4 busy; 1 resets the transmitter, 0xE sends
//     0x1C  receive FIFO, one word per read
//     0x20  receive status: bits 0-7 words left minus 1, bits 16-23 packet
//           number, bit 24 a message is available, bit 25 error
//     0x24  Init writes 640; 0x6C Init writes 1250000, Close 0xFFFFFFFF
//     0x50, 0x54, 0x58  forward error correction: packets received,
//           corrected, corrupted
//
// Board registers: 0x402000 the link block control, 0x404000 written 1 on
// boards with the grabber CSR (capability bit 11), 0x404014 the fibre
// capability word, 0x301000 and 0x301004 the link select and its PHY control.
//
// The board announces an arrival by interrupt 3, whose per-link words name the
// channels. While a transfer waits on a channel, the hardware-message callback
// hands the arrival to it (ArrivalHandOff.h) and the transfer reads the
// message itself: an answer goes into the channel's queue at once, any other
// message to the message thread. Otherwise the callback hands the channel
// mask to the device's message thread, which reads the message
// (VNCLHS_Receive): answers go into the channel's queue and wake the transfer
// that waits for them through the channel's completion signal; camera events
// go to the channel's callback and to the device events (always on the
// message thread, in arrival order); commands from the camera are refused.
//
// Transfer carries a register read or write of any size as a series of
// commands, matches each answer by message id and request id, honours
// PENDING_ACK, and resends a chunk twice after a time-out.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/ArrivalHandOff.h"
#include "device/ChannelStatistics.h"
#include "device/GenCPMessage.h"
#include "device/VNFG_Device.h"
#include "locks/VNEventMsg.h"

struct VNHWMSG_DETAILS;
namespace neosmart {
struct Event;
}

// Posts a value to a device's message thread by the thread's id (the value in
// wParam; message and lParam are dropped). False when the thread has no queue.
bool VNCLHS_PostThreadMessage(uint32_t threadId, uint32_t message, uint64_t wParam, int64_t lParam);

class VNFG_API CLHS_Device : public VNFG_Device {
public:
    static constexpr uint32_t kChannels = 8;
    static constexpr uint32_t kQueueEntries = 16;
    static constexpr uint32_t kEntryData = 1020;
    // The thread message that carries a channel mask to the message thread.
    static constexpr uint32_t kChannelMessage = 0x474D;

    enum TransferDirection : uint32_t { TransferWrite = 0, TransferRead = 1 };

    // One answer taken from a channel.
    struct CLHS_COMM_DATA {
        uint64_t timestampMs = 0;
        uint32_t channel = 0;
        uint32_t requestId = 0;
        uint32_t commandId = 0;
        uint32_t status = 0;
        uint32_t length = 0;
        uint8_t data[kEntryData] = {};
    };

    // The answers of a channel waiting for their transfer, oldest first.
    // Only the receive appends and only the channel's transfer removes.
    class MSG_QUEUE {
    public:
        MSG_QUEUE();
        // False (the entry dropped) when kQueueEntries are queued.
        bool FillNextAvailableQueueEntry(const CLHS_COMM_DATA* entry);
        // Removes the entry at `position` (0 the oldest), copying it to `out`
        // when given; false when there is none.
        bool PopQueueEntry(uint32_t position, CLHS_COMM_DATA* out);
        // A copy of the entry at `position`; false when there is none.
        bool PeekQueueEntry(uint32_t position, CLHS_COMM_DATA& out);
        uint64_t Count();
        void Reset();

    private:
        VN_FlexMutex m_MsgQueueMutex;
        CLHS_COMM_DATA m_Entries[kQueueEntries];
        uint32_t m_Head = 0;
        uint32_t m_Tail = 0;
        uint64_t m_Count = 0;
    };

    struct ChannelInfo {
        ChannelInfo();
        ~ChannelInfo();
        VN_FlexMutex m_CommandMutex;  // the channel's FIFOs
        EventCallback m_EventCallback = nullptr;
        void* m_EventContext = nullptr;
        neosmart::Event* m_HwEvent = nullptr;
        VNEventMsg m_CommandComplete;
        // Held by a transfer from start to end and by the statistics calls.
        VN_FlexMutex m_CommandCompleteMutex;
        // The counters; their own lock, since the message thread counts while
        // a transfer holds the command-completion lock.
        std::mutex m_StatisticsMutex;
        ChannelStatistics m_Statistics;
        MSG_QUEUE m_MsgQueue;
        // A waiting transfer reads the channel itself.
        ArrivalHandOff m_HandOff;
        // Held while a message is taken out of the receive FIFO, by the
        // message thread or by a waiting transfer, so that they leave in order.
        std::mutex m_ReceiveMutex;
        // Messages a waiting transfer took out that only the message thread
        // acts on (events, commands of the camera), oldest first; under
        // m_ReceiveMutex.
        std::deque<std::vector<uint32_t>> m_Deferred;
    };

    CLHS_Device();
    ~CLHS_Device() override;

    uint64_t OverriddenSlots() const override;
    // 0, or 0x80000000 when a channel's completion signal cannot be set up.
    uint32_t Init(int index, VNHWHANDLE hwHandle, uint64_t capabilities) override;
    // Resets the decoders of every stream and takes the number of streams
    // the decoders support.
    uint32_t InitStreamController() override;
    // Serial-port bridging to another process: switched on at grabber open and
    // off at close.
    void SerialPortIPCEnable(bool enable) override;
    uint32_t getFiberDeviceCapabilities() override;
    uint32_t Close() override;
    bool IsLinkSynchronized(unsigned link) override;
    bool IsLinkSynchronizedMask(unsigned mask, unsigned long& failedLink) override;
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

    // The base of a channel's register window; 0xFFFFFFFF above channel 7.
    static uint32_t GetChannelAddr(uint32_t channel);
    static int VNCLHS_HwMsgCallback(VNHWMSG_DETAILS* details, void* context);
    uint32_t DevHwMsgCallback(VNHWMSG_DETAILS* details);
    // Reads the channel's status; gives its pending bit and, with `clear`,
    // clears it. 0.
    uint32_t VNCLHS_ResetInt(uint32_t channel, bool clear, uint32_t* pending = nullptr);

    // Sends one message (see GenCPMessage.h): 0, or 0x80000000 for an id this
    // host does not send. `requestId` and `size` are in and out.
    uint32_t VNCLHS_Command(uint32_t channel, uint16_t commandId, int* requestId, bool resend, uint64_t address,
                            const void* data, uint32_t* size, uint16_t status, uint16_t eventId);
    // Reads the message waiting in the channel's receive FIFO and acts on it:
    // 0, or 0x80000000.
    uint32_t VNCLHS_Receive(uint32_t channel);
    // A register read or write over the channel: 0, 0x80000000, or
    // 0x83004000 | the camera's status. A chunk of 0xFFFFFFFF means 1016
    // bytes, a time-out of 0xFFFFFFFF 400 ms.
    uint32_t Transfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size, uint64_t maxChunk,
                      uint32_t timeout, TransferDirection direction);

    // A copy of the channel's counters (zero for a channel above 7).
    ChannelStatistics StatisticsOf(unsigned channel);
    bool UsesThreadMessages() const { return m_UseThreadMessages; }

private:
    uint32_t ReadChannel(uint32_t channel, uint32_t offset);
    void WriteChannel(uint32_t channel, uint32_t offset, uint32_t value);
    uint32_t ReadBoard(uint64_t address);
    void WriteBoard(uint64_t address, uint32_t value);
    uint16_t NextRequestId();
    bool TransferSignalValidResponce(uint32_t channel);
    // Waits for the channel's answer; with the remote-port statistics on,
    // logs the wait's end and the time since `timestamp`, then moves it on.
    bool TransferWaitForInterrupt(uint32_t channel, uint32_t waitMs, int64_t& timestamp);
    // Acts on one received message of `received` bytes; 0 or 0x80000000.
    // `signal` wakes the waiting transfer for an answer (the transfer that
    // took the message out needs no wake-up).
    uint32_t Dispatch(uint32_t channel, const uint8_t* bytes, uint32_t received, bool signal);
    // Takes the waiting message out of the receive FIFO (under the channel's
    // m_ReceiveMutex): 0 with its words, or 0x80000000 when none could be read.
    uint32_t ReadMessage(uint32_t channel, std::vector<uint32_t>& words);
    // Acts on a message taken out: answers go into the queue, commands of the
    // camera are refused. 0 or 0x80000000.
    uint32_t ActOn(uint32_t channel, const std::vector<uint32_t>& words, bool signal);
    // The waiting transfer's side of a hand-off: takes the message out,
    // queues an answer and leaves any other message to the message thread.
    // False when no arrival was handed over.
    bool TakeArrivals(uint32_t channel);
    void PostToMessageThread(uint32_t mask);
    void CountMalformed(uint32_t channel, const char* what, uint32_t length);
    // Runs `update` on the channel's counters under their lock.
    template <class F>
    void Count(uint32_t channel, F&& update) {
        if (channel >= kChannels) return;
        std::lock_guard<std::mutex> lock(m_ChannelInfo[channel].m_StatisticsMutex);
        update(m_ChannelInfo[channel].m_Statistics);
    }
    void ServiceChannel(uint32_t channel);
    void HWMsgHandleRoutine();
    void StopMessageThread();

    ChannelInfo m_ChannelInfo[kChannels];
    VNHWHANDLE m_HwDeviceHandle;
    std::atomic<bool> m_Running{false};
    std::thread m_MsgThread;
    std::atomic<uint32_t> m_MsgThreadId{0};
    bool m_UseThreadMessages = false;
    bool m_FgCSR = false;
    std::atomic<uint16_t> m_RequestId{1};
    VN_FlexMutex m_DeviceCommandMutex;
    uint32_t m_TransferTimeout = 0;
    uint32_t m_WaitTxBusyTimeout = 1;
};
