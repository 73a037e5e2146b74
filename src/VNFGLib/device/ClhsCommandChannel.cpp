// The GenCP command channel of the Camera Link HS device: sending a message
// into a channel's transmit FIFO, reading one from its receive FIFO and acting
// on it, and the register transfer built on both.

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "device/CLHS_Device.h"
#include "device/PendingAcknowledge.h"
#include "records/Handles.h"

// Moves register reads and writes, and the camera's own messages, over a channel's FIFOs. Transfer
// cuts a request into chunks, sends each with VNCLHS_Command and sleeps in
// TransferWaitForInterrupt. An incoming message is taken out either by the waiting transfer
// (TakeArrivals) or through VNCLHS_Receive; both use ReadMessage, ActOn and Dispatch, which puts
// answers into the channel's queue, where Transfer matches them by id. Locks nest in one order
// here: m_CommandCompleteMutex, m_ReceiveMutex, m_DeviceCommandMutex, m_CommandMutex.
// m_StatisticsMutex is held only for a counter update or to copy the callback.
VNFG_BIND_UNIT_LOGGER("vn_clhs_comm");

namespace {

constexpr uint32_t kTxFifo = 0x14;
constexpr uint32_t kClhsChannelTxControl = 0x18;
constexpr uint32_t kRxFifo = 0x1C;
constexpr uint32_t kClhsChannelRxStatus = 0x20;
constexpr uint32_t kTxBusy = 1u << 4;
constexpr uint32_t kClhsChannelTxReset = 1;
constexpr uint32_t kTxSend = 0xE;
constexpr uint32_t kRxCountMask = 0xFF;
constexpr uint32_t kRxAvailable = 1u << 24;
// The most words taken from the FIFO for one message: 254 words are 1016 bytes. ActOn sizes its
// buffer by the same constant, so the two must change together.
constexpr uint32_t kRxBufferWords = 254;
// Compared with the raw count field of the receive status, not with a number of words.
constexpr uint32_t kStuckCount = 255;
constexpr int64_t kBusyWaitMs = 99;
constexpr int64_t kReceiveWaitMs = 99;
// Must stay an age on the clock of ClhsChannelNowMs, since Dispatch stamps queue entries with it.
constexpr uint64_t kStaleAnswerMs = 600;
constexpr uint32_t kDefaultChunk = 1016;
constexpr uint32_t kDefaultTimeoutMs = 400;
constexpr uint32_t kExtraWaitMs = 100;
// Counts all sends of one chunk, the first included, so 3 means one send and two resends.
constexpr uint32_t kTries = 3;
// Pending acknowledges that may extend the wait of one chunk; later ones are
// taken without extending it, so that a camera cannot hold a transfer open.
constexpr uint32_t kPendingExtensions = 8;
constexpr uint32_t kEventHeader = 12;
// Counted from the start of the message, while kEventHeader counts from the start of the event's
// own part.
constexpr uint32_t kEventDataOffset = 28;
constexpr uint32_t kEventRecordData = 1024;
constexpr uint32_t kClhsChannelFailure = 0x80000000;
constexpr uint32_t kGenCPError = 0x83004000;

// A steady clock, so a change of the system time can neither cut a wait short nor make a queued
// answer look stale. The values only make sense as differences.
int64_t ClhsChannelNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#pragma pack(push, 1)
// The device event of a camera event on a Camera Link HS channel.
struct ClhsEventRecord {
    // Packed, so the offsets are fixed: dataSize at 8, cameraEventId at 10, timestamp at 12, data
    // at 20, 1044 bytes in all. Dispatch copies the record bytewise over a _VNDEVICE_EVENT, so
    // changing a field here changes what every reader of the device event sees.
    uint32_t eventId;
    uint32_t channel;
    uint16_t dataSize;
    uint16_t cameraEventId;
    uint64_t timestamp;
    uint8_t data[kEventRecordData];
};
#pragma pack(pop)
static_assert(sizeof(ClhsEventRecord) <= sizeof(_VNDEVICE_EVENT), "the device event holds a camera event");
constexpr uint32_t kClhsCameraEvent = 5;

// The answers a waiting transfer acts on itself: they only fill the channel's queue.
bool IsClhsTransferAnswer(const std::vector<uint32_t>& words) {
    // A message too short for the common header must not be decoded. It counts as no answer and so
    // goes to the message thread like an event.
    if (words.size() * 4 < GenCP::kSpecificOffset) return false;
    const uint32_t id = GenCP::DecodeHeader(reinterpret_cast<const uint8_t*>(words.data())).id;
    return id == GenCP::READMEM_ACK || id == GenCP::WRITEMEM_ACK || id == GenCP::PENDING_ACK;
}

uint32_t ByteSwap32(uint32_t value) { return __builtin_bswap32(value); }
uint64_t ByteSwap64(uint64_t value) { return __builtin_bswap64(value); }

}  // namespace

// Starting from 1 in steps of 2, the ids stay odd and skip 0 even when they wrap: 65535 + 2
// becomes 1. VNCLHS_Command relies on this, because it takes an id of 0 or less as "none given
// yet". The atomic step keeps ids distinct between channels that send at the same time.
uint16_t CLHS_Device::NextRequestId() { return m_RequestId.fetch_add(2); }

// Clears what is left in the receive FIFO, waits for the transmitter, then loads the message and
// starts it. Both locks are held throughout, so the words of two messages cannot mix in a FIFO and
// no ReadMessage runs in between. On a failed build nothing is sent, but *requestId has already
// been set.
uint32_t CLHS_Device::VNCLHS_Command(uint32_t channel, uint16_t commandId, int* requestId, bool resend,
                                     uint64_t address, const void* data, uint32_t* size, uint16_t status,
                                     uint16_t eventId) {
    VNLOG(Poco::Message::PRIO_DEBUG, "nDevice#%x nChannel#%u: command=0x%X, address=0x%lx, size=%u, sequence=%d",
          m_grabberIndex, channel, commandId, static_cast<unsigned long>(address), size != nullptr ? *size : 0,
          requestId != nullptr ? *requestId : -1);
    if (channel >= kChannels) return kClhsChannelFailure;
    std::lock_guard<VN_FlexMutex> device(m_DeviceCommandMutex);
    // A resend keeps its id, so that a late answer to the first send still matches. Transfer
    // starts each chunk with -1, which draws a new id even while its resend flag is still set from
    // an earlier chunk.
    const bool reuse = resend && requestId != nullptr && *requestId > 0;
    const uint16_t id = reuse ? static_cast<uint16_t>(*requestId) : NextRequestId();
    if (requestId != nullptr) *requestId = id;
    ChannelInfo& info = m_ChannelInfo[channel];
    std::lock_guard<VN_FlexMutex> lock(info.m_CommandMutex);

    const uint32_t rx = ReadChannel(channel, kClhsChannelRxStatus);
    const uint32_t left = rx & kRxCountMask;
    // The count field is the number of words minus 1, so a field of 5 means 6 reads, hence the
    // loop up to and including `left`. The words are thrown away unread; a field of 0 or 255 is
    // not drained here.
    if ((rx & kRxAvailable) != 0 && left >= 1 && left <= 254) {
        Count(channel, [](ChannelStatistics& s) { ++s.SendCommandUnhandledHwReceivedAck; });
        for (uint32_t n = 0; n <= left; ++n) ReadChannel(channel, kRxFifo);
    }
    uint32_t tx = ReadChannel(channel, kClhsChannelTxControl);
    const int64_t first = ClhsChannelNowMs();
    int64_t now = first;
    // Polls until the busy bit clears or more than 99 ms have gone by, sleeping
    // m_WaitTxBusyTimeout ms per round; 0 there makes it poll without a pause. Each round counts
    // once in SendCommandHwTxBusy.
    while ((tx & kTxBusy) != 0 && now - first <= kBusyWaitMs) {
        Count(channel, [](ChannelStatistics& s) { ++s.SendCommandHwTxBusy; });
        if (m_WaitTxBusyTimeout != 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_WaitTxBusyTimeout));
        tx = ReadChannel(channel, kClhsChannelTxControl);
        now = ClhsChannelNowMs();
    }
    if (now - first > kBusyWaitMs) {
        // A transmitter that stays busy does not fail the send: it is reset and the message is
        // loaded all the same.
        WriteChannel(channel, kClhsChannelTxControl, kClhsChannelTxReset);
        Count(channel, [](ChannelStatistics& s) { ++s.SendCommandHwTxBusyTimeout; });
    }

    uint32_t bytes = size != nullptr ? *size : 0;
    GenCP::Image image;
    // Built completely before the first FIFO write, so a refused command leaves no partial message
    // in the transmitter.
    if (!GenCP::Build(commandId, id, resend, address, data, bytes, status, eventId, image)) return kClhsChannelFailure;
    // Hands back the size Build settled on; Transfer advances by this value, not by the one it
    // asked for.
    if (size != nullptr) *size = bytes;
    for (size_t n = 0; n < image.words.size(); ++n) {
        if (n < image.headerWords)
            VNLOG(Poco::Message::PRIO_TRACE, "(CLHS_COMMAND_TX): command: 0x%X, channel: %d, Header: 0x%08X", commandId,
                  channel, image.words[n]);
        else
            VNLOG(Poco::Message::PRIO_TRACE, "(CLHS_COMMAND_TX): command: 0x%X, channel: %d, Data: 0x%08X", commandId,
                  channel, image.words[n]);
        WriteChannel(channel, kTxFifo, image.words[n]);
    }
    // The send bits go in last: the transmitter is started only when the FIFO holds the whole
    // message.
    WriteChannel(channel, kClhsChannelTxControl, kTxSend);
    return 0;
}

// The receive lock covers only taking the message out and is released before ActOn, because ActOn
// may run an event callback or send a refusal. Passing true for the signal wakes a transfer
// waiting in another thread.
uint32_t CLHS_Device::VNCLHS_Receive(uint32_t channel) {
    if (channel >= kChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Channel %u exceeds the maximum available channels %u", channel, kChannels);
        VNFG_LOG_EXIT_ERROR("0x80000000", kClhsChannelFailure);
        return kClhsChannelFailure;
    }
    std::vector<uint32_t> words;
    {
        std::lock_guard<std::mutex> lock(m_ChannelInfo[channel].m_ReceiveMutex);
        if (ReadMessage(channel, words) != 0) return kClhsChannelFailure;
    }
    return ActOn(channel, words, true);
}

// Polls the receive status for up to 99 ms, then reads as many words as the count field announces.
// The caller holds the channel's m_ReceiveMutex. On failure `words` is left as it was and the
// status is logged field by field.
uint32_t CLHS_Device::ReadMessage(uint32_t channel, std::vector<uint32_t>& words) {
    // With the remote-port statistics on, every read of a message from the
    // channel is timed, whichever thread reads it.
    uint64_t receiveDuration = 0;
    VNLOG_NAMEDSCOPE_DURATION_t<char> timing(
        m_remotePortStatisticsEnable, receiveDuration, VNLOG_FILE_LOGGER, "VNFG_Device.Transfer.ReceiveResponse",
        __FUNCTION__, Poco::Message::PRIO_INFORMATION, [channel] {
            VNFG_LogAt(VNLOG_FILE_LOGGER, "ReadMessage", Poco::Message::PRIO_INFORMATION,
                       "[%d]: Command response read from hw for channel=%u", __LINE__, channel);
        });
    const char* reason = nullptr;
    uint32_t rx = 0;
    // Held to the end of the method, beyond the channel lock below, so that no send can start
    // before the check for stuck words is done. Sends on the other channels wait as well, for the
    // whole poll.
    std::lock_guard<VN_FlexMutex> device(m_DeviceCommandMutex);
    {
        std::lock_guard<VN_FlexMutex> lock(m_ChannelInfo[channel].m_CommandMutex);
        const int64_t start = ClhsChannelNowMs();
        for (;;) {
            rx = ReadChannel(channel, kClhsChannelRxStatus);
            if ((rx & kRxAvailable) != 0) break;
            if (ClhsChannelNowMs() - start > kReceiveWaitMs) {
                reason = "Timeout";
                break;
            }
            std::this_thread::yield();
        }
        // A field of 0 stands for a single word, which cannot hold a message header; it is refused
        // without reading the FIFO.
        if (reason == nullptr && (rx & kRxCountMask) == 0) reason = "Zero RxCmdDataQty";
        if (reason == nullptr) {
            // The field holds the count minus 1: 5 gives 6 words, 24 bytes. The limit of 254 keeps
            // the message within ActOn's buffer.
            words.resize(std::min((rx & kRxCountMask) + 1, kRxBufferWords));
            for (uint32_t& word : words) {
                word = ReadChannel(channel, kRxFifo);
                VNLOG(Poco::Message::PRIO_TRACE, "(CLHS_COMMAND_RX): channel: %d, Header: 0x%08X", channel, word);
            }
        }
    }
    if (reason != nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "Error '%s' in message reception on FGHANDLE 0x%X,  channel %u. RX error=%X\ncRxCmdDataQty: %u, "
              "cRxCmdTrgtMaster: %u, cRxCmdTrgtAddr: %x, cRxCmdSrcMaster: %u, cRxCmdSrcAddr: %x, "
              "cRxCmdSwPktID: %u, cRxCmdAvailable: %u, cRxCmdErr: %u",
              reason, MakeGrabberHandle(static_cast<uint32_t>(m_grabberIndex)), channel, rx, rx & 0xFF, (rx >> 8) & 1,
              (rx >> 9) & 3, (rx >> 11) & 1, (rx >> 12) & 3, (rx >> 16) & 0xFF, (rx >> 24) & 1, (rx >> 25) & 1);
    }
    // Checked after a failure too, so that words stuck in the FIFO are not taken for the start of
    // the next message.
    const uint32_t after = ReadChannel(channel, kClhsChannelRxStatus);
    if ((after & kRxCountMask) == kStuckCount) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Some more data is still stuck in reception on channel addr=0x%X. RX status=%X", GetChannelAddr(channel),
              after);
        for (uint32_t n = 0; n < kRxBufferWords; ++n) ReadChannel(channel, kRxFifo);
    }
    return reason == nullptr ? 0 : kClhsChannelFailure;
}

// Sorts a message by who has to respond. Commands of the camera are refused from here, before the
// device lock is taken; everything else goes to Dispatch under that lock. `received` counts the
// bytes really read, not the zero padding, so that Dispatch can check announced lengths against
// it.
uint32_t CLHS_Device::ActOn(uint32_t channel, const std::vector<uint32_t>& words, bool signal) {
    // The message in a buffer of the receive FIFO's size: a short one reads as zeros past its end.
    uint32_t buffer[kRxBufferWords] = {};
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(words.size()), kRxBufferWords);
    std::copy(words.begin(), words.begin() + count, buffer);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer);
    const uint32_t received = count * 4;
    const GenCP::Header header = GenCP::DecodeHeader(bytes);
    if (header.id == GenCP::READMEM_CMD || header.id == GenCP::WRITEMEM_CMD) {
        // A command of the camera is answered once the device lock is free.
        int requestId = header.requestId;
        uint32_t none = 0;
        const uint16_t answer = header.id == GenCP::READMEM_CMD ? GenCP::READMEM_ACK : GenCP::WRITEMEM_ACK;
        // With resend true VNCLHS_Command keeps the camera's nonzero request id instead of drawing
        // a new one, so that the camera can match the refusal. The result is not passed on: the
        // message counts as handled either way.
        VNCLHS_Command(channel, answer, &requestId, true, 0, nullptr, &none, GenCP::kStatusNotImplemented, 0);
        return 0;
    }
    // Event callbacks called from Dispatch run with this lock held.
    std::lock_guard<VN_FlexMutex> device(m_DeviceCommandMutex);
    return Dispatch(channel, bytes, received, signal);
}

// True means only that an arrival was handed over, not that an answer is queued: it may have been
// an event, have had no pending bit or have failed to read. Transfer therefore looks at the queue
// afterwards.
bool CLHS_Device::TakeArrivals(uint32_t channel) {
    ChannelInfo& info = m_ChannelInfo[channel];
    if (!info.m_HandOff.Take()) return false;
    bool leftOver = false;
    {
        // Covers reading as well as queuing or deferring, so that messages keep the order in which
        // they left the FIFO.
        std::lock_guard<std::mutex> lock(info.m_ReceiveMutex);
        uint32_t pending = 0;
        VNCLHS_ResetInt(channel, true, &pending);
        std::vector<uint32_t> words;
        if (pending == 0 || ReadMessage(channel, words) != 0) return true;
        if (IsClhsTransferAnswer(words)) {
            // No signal is sent, since the thread that waits for the answer is this one. Only
            // answers reach ActOn here, so no event callback runs under the receive lock.
            ActOn(channel, words, false);
        } else {
            info.m_Deferred.push_back(std::move(words));
            leftOver = true;
        }
    }
    // Posted after the lock is released, so that the message thread does not wake only to block on
    // m_ReceiveMutex.
    if (leftOver) PostToMessageThread(1u << channel);
    return true;
}

void CLHS_Device::CountMalformed(uint32_t channel, const char* what, uint32_t length) {
    VNLOG(Poco::Message::PRIO_WARNING, "Channel %u: %s with length %u dropped as malformed", channel, what, length);
    Count(channel, [](ChannelStatistics& s) { ++s.MalformedMessage; });
}

// Checks each announced length against the bytes received before copying. Events go out to
// callback and device event; answers become a queue entry. An answer with an error status is
// queued with length 0, so that the transfer sees the error at once instead of timing out.
uint32_t CLHS_Device::Dispatch(uint32_t channel, const uint8_t* bytes, uint32_t received, bool signal) {
    const GenCP::Header header = GenCP::DecodeHeader(bytes);
    const uint32_t carried = received > GenCP::kSpecificOffset ? received - GenCP::kSpecificOffset : 0;
    const uint8_t* specific = bytes + GenCP::kSpecificOffset;
    CLHS_COMM_DATA entry;
    entry.timestampMs = static_cast<uint64_t>(ClhsChannelNowMs());
    entry.channel = channel;
    entry.requestId = header.requestId;
    entry.commandId = header.id;
    entry.status = header.flagsOrStatus;
    switch (header.id) {
    case GenCP::EVENT_CMD: {
        if (carried < kEventDataOffset - GenCP::kSpecificOffset) {
            CountMalformed(channel, "EVENT_CMD", header.length);
            return kClhsChannelFailure;
        }
        const uint16_t eventSize = GenCP::ReadBig16(specific);
        const uint16_t eventId = GenCP::ReadBig16(specific + 2);
        const uint64_t timestamp = GenCP::ReadBig64(specific + 4);
        // The event size includes its own 12-byte header: 20 means 8 bytes of data, which start at
        // byte 28 and need 36 received bytes. A size below 12 is taken as an event without data.
        const uint32_t dataSize = eventSize >= kEventHeader ? eventSize - kEventHeader : 0;
        if (kEventDataOffset + dataSize > received || dataSize > kEventRecordData) {
            CountMalformed(channel, "EVENT_CMD", eventSize);
            return kClhsChannelFailure;
        }
        const uint8_t* data = bytes + kEventDataOffset;
        EventCallback callback = nullptr;
        void* context = nullptr;
        {
            // The callback is copied under the lock but called after its release:
            // m_StatisticsMutex is not recursive, and Count takes it again just below, as would a
            // transfer begun in the callback.
            std::lock_guard<std::mutex> lock(m_ChannelInfo[channel].m_StatisticsMutex);
            callback = m_ChannelInfo[channel].m_EventCallback;
            context = m_ChannelInfo[channel].m_EventContext;
        }
        if (callback != nullptr) {
            // `data` points into ActOn's local buffer, so it is valid only until the callback
            // returns.
            callback(channel, eventId, const_cast<uint8_t*>(data), dataSize, context);
            Count(channel, [&](ChannelStatistics& s) { s.EventReceive += dataSize; });
        }
        _VNDEVICE_EVENT event{};
        ClhsEventRecord record{};
        record.eventId = kClhsCameraEvent;
        record.channel = channel;
        record.dataSize = static_cast<uint16_t>(dataSize);
        record.cameraEventId = eventId;
        record.timestamp = timestamp;
        std::memcpy(record.data, data, dataSize);
        // The size is covered by the static_assert at the record; whatever the event holds beyond
        // the record stays zero.
        std::memcpy(&event, &record, sizeof record);
        EventFire(event);
        return 0;
    }
    case GenCP::READMEM_ACK:
        entry.length = header.flagsOrStatus == 0 ? header.length : 0;
        if (entry.length > carried || entry.length > kEntryData) {
            CountMalformed(channel, "READMEM_ACK", entry.length);
            return kClhsChannelFailure;
        }
        std::memcpy(entry.data, specific, entry.length);
        if (header.flagsOrStatus != 0)
            VNLOG(Poco::Message::PRIO_ERROR, "READMEM_ACK nDevice#%x nChannel#%u: sequence=%u failed with error 0x%x",
                  m_grabberIndex, channel, header.requestId, header.flagsOrStatus);
        break;
    case GenCP::WRITEMEM_ACK:
        // The byte count sits in bytes 2 and 3 of the specific part, so a success must carry at
        // least 4 bytes.
        if (header.flagsOrStatus == 0 && carried < 4) {
            CountMalformed(channel, "WRITEMEM_ACK", header.length);
            return kClhsChannelFailure;
        }
        entry.length = header.flagsOrStatus == 0 ? GenCP::ReadBig16(specific + 2) : 0;
        if (header.flagsOrStatus != 0)
            VNLOG(Poco::Message::PRIO_ERROR, "WRITEMEM_ACK nDevice#%x nChannel#%u: sequence=%u failed with error 0x%x",
                  m_grabberIndex, channel, header.requestId, header.flagsOrStatus);
        break;
    case GenCP::PENDING_ACK:
        if (header.flagsOrStatus != 0) {
            VNLOG(Poco::Message::PRIO_DEBUG, "CLHS: PENDING_ACK has failed with error code: %X", header.flagsOrStatus);
            return kClhsChannelFailure;
        }
        // At least 4 bytes are required because Transfer reads the extra time from bytes 2 and 3
        // of the entry.
        if (header.length > carried || header.length > kEntryData || header.length < 4) {
            CountMalformed(channel, "PENDING_ACK", header.length);
            return kClhsChannelFailure;
        }
        entry.status = GenCP::kStatusNone;
        entry.length = header.length;
        std::memcpy(entry.data, specific, entry.length);
        break;
    default: return kClhsChannelFailure;
    }
    // The entry is queued before the signal: a transfer woken to an empty queue treats the wait as
    // timed out.
    m_ChannelInfo[channel].m_MsgQueue.FillNextAvailableQueueEntry(&entry);
    if (signal) TransferSignalValidResponce(channel);
    return 0;
}

bool CLHS_Device::TransferSignalValidResponce(uint32_t channel) {
    return m_ChannelInfo[channel].m_CommandComplete.Send(channel);
}

// Returns true when there is something to look at: an arrival still to be taken out by
// TakeArrivals, or a completion signal, which Read takes off. Only result 1 counts as a time-out;
// any other nonzero result of Read returns false uncounted.
bool CLHS_Device::TransferWaitForInterrupt(uint32_t channel, uint32_t waitMs, int64_t& timestamp) {
    ChannelInfo& info = m_ChannelInfo[channel];
    uint32_t value = 0;
    int result = 1;
    switch (WaitForSignalOrArrival(info.m_CommandComplete, info.m_HandOff, waitMs)) {
    case SignalWait::Arrival: result = 0; break;
    case SignalWait::Signal: result = info.m_CommandComplete.Read(value, waitMs); break;
    case SignalWait::TimedOut: result = 1; break;
    }
    if (m_remotePortStatisticsEnable) {
        const int64_t now = ClhsChannelNowMs();
        VNLOG(Poco::Message::PRIO_INFORMATION, "After Transfer and res=%u, timestamp=%ldtime=%ld",
              static_cast<unsigned>(result), static_cast<long>(now), static_cast<long>(now - timestamp));
        timestamp = now;
    }
    if (result == 1) Count(channel, [](ChannelStatistics& s) { ++s.TransferAckTimeout; });
    return result == 0;
}

// Runs four nested loops: over the chunks, over the sends of a chunk, over the wake-ups until the
// wait ends, and over the queued answers. m_CommandCompleteMutex is held from start to end, so a
// channel carries one transfer at a time. On an error, chunks already done stay written, or stay
// in the buffer.
uint32_t CLHS_Device::Transfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size, uint64_t maxChunk,
                               uint32_t timeout, TransferDirection direction) {
    const bool read = direction == TransferRead;
    const char* label = read ? "REG_READ" : "REG_WRITE";
    VNLOG(Poco::Message::PRIO_DEBUG, "nDevice#%x nChannel#%u: %s addr 0x%lx, size %u, timeout %u", m_grabberIndex,
          channel, read ? "read" : "write", static_cast<unsigned long>(address), static_cast<unsigned>(size), timeout);
    if (channel >= kChannels) {
        VNLOG(Poco::Message::PRIO_ERROR, "Channel %u exceeds the maximum available channels %u", channel, kChannels);
        VNFG_LOG_EXIT_ERROR("0x80000000", kClhsChannelFailure);
        return kClhsChannelFailure;
    }
    ChannelInfo& info = m_ChannelInfo[channel];
    std::lock_guard<VN_FlexMutex> complete(info.m_CommandCompleteMutex);
    // Arrivals come to this thread while it waits; one it did not take goes to the message thread.
    struct HandOffScope {
        CLHS_Device& device;
        uint32_t channel;
        HandOffScope(CLHS_Device& d, uint32_t c) : device(d), channel(c) {
            ChannelInfo& info = device.m_ChannelInfo[c];
            // Without a readable descriptor the hand-off is not begun, and answers come through
            // the message thread and the completion signal.
            if (info.m_CommandComplete.ReadableFd() >= 0) info.m_HandOff.Begin();
        }
        ~HandOffScope() {
            // The scope is declared after the lock and so destroyed before it, on every return
            // path: the hand-off ends before another transfer on the channel can begin one.
            if (device.m_ChannelInfo[channel].m_HandOff.End()) device.PostToMessageThread(1u << channel);
        }
    } handOffScope(*this, channel);
    const uint64_t start = static_cast<uint64_t>(ClhsChannelNowMs());
    const bool statistics = m_remotePortStatisticsEnable;
    const auto logQueued = [&] {
        if (statistics)
            VNLOG(Poco::Message::PRIO_INFORMATION, "Count of command messages left in queue = %zu",
                  static_cast<size_t>(info.m_MsgQueue.Count()));
    };
    // Answers older than the stale limit belong to transfers that gave up.
    logQueued();
    CLHS_COMM_DATA entry;
    for (uint32_t position = 0; info.m_MsgQueue.PeekQueueEntry(position, entry);) {
        uint64_t stepDuration = 0;
        VNLOG_NAMEDSCOPE_DURATION_t<char> stepTiming(true, stepDuration, VNLOG_FILE_LOGGER,
                                                     "CameraCommunication.Transfer.FlushPreviouseMesseges",
                                                     __FUNCTION__, Poco::Message::PRIO_WARNING);
        // With a start at 2000, an answer stamped 1300 (700 ms old) is removed and one stamped
        // 1500 is kept. A kept one does no harm, as its request id will not match. After a removal
        // the positions shift, so the scan starts over at 0.
        if (start - entry.timestampMs > kStaleAnswerMs) {
            info.m_MsgQueue.PopQueueEntry(position, nullptr);
            position = 0;
            logQueued();
        } else {
            ++position;
        }
    }
    const uint32_t threadId = static_cast<uint32_t>(syscall(SYS_gettid));
    Count(channel, [&](ChannelStatistics& s) {
        s.m_LastAddressAceess = address;
        s.m_LastThreadId = threadId;
        ++(read ? s.TransferRdCommand : s.TransferWrCommand);
    });
    const uint16_t command = read ? GenCP::READMEM_CMD : GenCP::WRITEMEM_CMD;
    const uint16_t expected = read ? GenCP::READMEM_ACK : GenCP::WRITEMEM_ACK;
    if (!read && size == 4) {
        uint32_t value = 0;
        std::memcpy(&value, buffer, 4);
        VNLOG(Poco::Message::PRIO_DEBUG, "(%s): Channel=%d, Addr=0x%lx, Value=0x%x(Value swapped=0x%x)", label, channel,
              static_cast<unsigned long>(address), value, ByteSwap32(value));
    } else if (!read && size == 8) {
        uint64_t value = 0;
        std::memcpy(&value, buffer, 8);
        VNLOG(Poco::Message::PRIO_DEBUG, "(%s): Channel=%d, Addr=0x%lx, Value=0x%lx(Value swapped=0x%lx)", label,
              channel, static_cast<unsigned long>(address), static_cast<unsigned long>(value),
              static_cast<unsigned long>(ByteSwap64(value)));
    }
    const uint64_t chunkLimit = maxChunk == 0xFFFFFFFF ? kDefaultChunk : maxChunk;
    const uint32_t timeoutMs = timeout == 0xFFFFFFFF ? kDefaultTimeoutMs : timeout;
    // A nonzero m_TransferTimeout replaces the caller's time-out for the first wait of each chunk;
    // waits after a resend use the caller's value plus 100 ms. With the defaults a silent camera
    // costs 400 + 500 + 500 = 1400 ms before the transfer fails.
    const uint32_t channelWaitMs = m_TransferTimeout != 0 ? m_TransferTimeout : timeoutMs;
    uint32_t waitMs = channelWaitMs;
    bool resend = false;
    int64_t timestamp = ClhsChannelNowMs();
    if (statistics)
        VNLOG(Poco::Message::PRIO_INFORMATION, "Before Transfer ch=%u size=%u, timestamp=%ld", channel,
              static_cast<unsigned>(size), static_cast<long>(timestamp));
    uint8_t* cursor = static_cast<uint8_t*>(buffer);
    uint64_t remaining = size;
    uint64_t current = address;
    // Pending acknowledges extend waits up to one ceiling for the whole
    // transfer, whatever its number of chunks.
    const int64_t transferStart = ClhsChannelNowMs();
    while (remaining > 0) {
        // A chunk limit of 0 is raised to 1 byte, since a chunk of 0 bytes would never reduce
        // `remaining`.
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(remaining, std::max<uint64_t>(chunkLimit, 1)));
        int requestId = -1;
        uint32_t tries = 0;
        uint32_t extensions = 0;
        bool chunkDone = false;
        // An extension a chunk was given ends with it.
        waitMs = channelWaitMs;
        while (!chunkDone) {
            // Send (again).
            const uint32_t sent =
                VNCLHS_Command(channel, command, &requestId, resend, current, read ? nullptr : cursor, &n, 0, 0);
            if (sent != 0) {
                Count(channel, [](ChannelStatistics& s) { ++s.TransferCommandFailed; });
                VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error error (0x%X)", sent);
                return sent;
            }
            // Wait for the answer until a fixed time, which only pending
            // acknowledges move; answers that complete nothing do not.
            int64_t waitEnd = ClhsChannelNowMs() + waitMs;
            bool timedOut = false;
            while (!chunkDone && !timedOut) {
                const int64_t left = std::max<int64_t>(waitEnd - ClhsChannelNowMs(), 0);
                if (statistics) {
                    const int64_t now = ClhsChannelNowMs();
                    VNLOG(Poco::Message::PRIO_INFORMATION,
                          "Start Transfer try=%u and wait=%umsec, timestamp=%ldtime=%ld", tries,
                          static_cast<unsigned>(left), static_cast<long>(now), static_cast<long>(now - timestamp));
                    timestamp = now;
                }
                // A false result ends the wait and leads to the resend below.
                if (!TransferWaitForInterrupt(channel, static_cast<uint32_t>(left), timestamp)) {
                    timedOut = true;
                    break;
                }
                // A message handed over that is no answer (an event) leaves the queue empty: wait on.
                const bool handedOver = TakeArrivals(channel);
                // After a hand-over an empty queue is normal and the wait goes on with the time
                // left. After a completion signal it ends the wait as a time-out.
                if (info.m_MsgQueue.Count() == 0) {
                    if (handedOver) continue;
                    timedOut = true;
                    break;
                }
                bool waitAgain = false;
                for (uint32_t position = 0; !waitAgain && info.m_MsgQueue.PeekQueueEntry(position, entry);) {
                    // Answers that do not fit are stepped over but stay queued, so they are
                    // counted again at each wake-up; the stale check of a later transfer removes
                    // them. If nothing fits, the loop ends and the wait resumes until waitEnd.
                    if (entry.commandId != expected && entry.commandId != GenCP::PENDING_ACK) {
                        Count(channel, [](ChannelStatistics& s) { ++s.TransferWrongAck; });
                        VNLOG(Poco::Message::PRIO_WARNING, "Message arrived with wrong ack=%u, expected=%u",
                              entry.commandId, expected);
                        ++position;
                        continue;
                    }
                    if (entry.requestId != static_cast<uint32_t>(requestId)) {
                        Count(channel, [](ChannelStatistics& s) { ++s.TransferWrongSequenceNumber; });
                        VNLOG(Poco::Message::PRIO_WARNING, "Message arrived with wrong sequence number=%d, expect=%d",
                              static_cast<int>(entry.requestId), requestId);
                        ++position;
                        continue;
                    }
                    // `entry` is a copy, so it can still be used after the removal.
                    info.m_MsgQueue.PopQueueEntry(position, nullptr);
                    if (entry.commandId == GenCP::PENDING_ACK) {
                        Count(channel, [](ChannelStatistics& s) { ++s.TransferAckPending; });
                        if (extensions < kPendingExtensions) {
                            const int64_t now = ClhsChannelNowMs();
                            // The new end counts from now: a camera asking for 500 ms is given 600
                            // before the ceiling, which is worked out from the start of the
                            // transfer.
                            waitEnd = PendingAckWaitEnd(now, GenCP::ReadBig16(entry.data + 2) + kExtraWaitMs,
                                                        transferStart, channelWaitMs);
                            waitMs = static_cast<uint32_t>(waitEnd - now);
                            VNLOG(Poco::Message::PRIO_WARNING, "Message arrived with pending ack, new timeout=%u",
                                  waitMs);
                        } else if (extensions == kPendingExtensions) {
                            VNLOG(Poco::Message::PRIO_WARNING,
                                  "After %u pending acks the wait is not extended any more (address 0x%lx)", extensions,
                                  static_cast<unsigned long>(current));
                        }
                        // Stops at 9, one above the limit, so the warning for the value 8 is
                        // logged once per chunk however many more pending acknowledges come.
                        if (extensions <= kPendingExtensions) ++extensions;
                        waitAgain = true;
                        break;
                    }
                    if (entry.status != 0) {
                        VNLOG(Poco::Message::PRIO_ERROR,
                              "nDevice#%x nChannel#%u: %s addr=0x%lx, size=%u, timeout=%u, error 0x%x", m_grabberIndex,
                              channel, read ? "read" : "write", static_cast<unsigned long>(address),
                              static_cast<unsigned>(size), timeoutMs, entry.status);
                        VNFG_LOG_EXIT_ERROR("GenCP_Error", kGenCPError | (entry.status & 0xFFF));
                        // A status from the camera ends the transfer without a resend. Only its
                        // low 12 bits are kept: 0x8006 gives 0x83004006.
                        return kGenCPError | (entry.status & 0xFFF);
                    }
                    // A shorter answer shrinks the chunk: if 1016 bytes were asked for and 512
                    // came, the cursor moves by 512 and the next chunk asks for the rest. A length
                    // of 0, or one above n, leaves n as sent, so the copy stays within the chunk.
                    if (entry.length != 0 && entry.length <= n) n = entry.length;
                    if (read) std::memcpy(cursor, entry.data, n);
                    VNLOG(Poco::Message::PRIO_TRACE, "Message arrived good=%d", requestId);
                    if (remaining <= n) {
                        if (read && size == 4) {
                            uint32_t value = 0;
                            std::memcpy(&value, buffer, 4);
                            VNLOG(Poco::Message::PRIO_DEBUG,
                                  "(%s): Channel=%d, Addr=0x%lx, Value=0x%x(Value swapped=0x%x)", label, channel,
                                  static_cast<unsigned long>(address), value, ByteSwap32(value));
                        } else if (read && size == 8) {
                            uint64_t value = 0;
                            std::memcpy(&value, buffer, 8);
                            VNLOG(Poco::Message::PRIO_DEBUG,
                                  "(%s): Channel=%d, Addr=0x%lx, Value=0x%lx(Value swapped=0x%lx)", label, channel,
                                  static_cast<unsigned long>(address), static_cast<unsigned long>(value),
                                  static_cast<unsigned long>(ByteSwap64(value)));
                        }
                        // Counted once per transfer, at its last chunk.
                        Count(channel, [](ChannelStatistics& s) { ++s.TransferReceivedAck; });
                        return 0;
                    }
                    current += n;
                    cursor += n;
                    remaining -= n;
                    chunkDone = true;
                    break;
                }
            }
            if (chunkDone) break;
            // Time-out: resend the chunk, twice at most.
            const uint32_t txStatus = ReadChannel(channel, kClhsChannelTxControl);
            const uint32_t rxStatus = ReadChannel(channel, kClhsChannelRxStatus);
            VNLOG(Poco::Message::PRIO_DEBUG, "(%s): Channel: %d, Addr: 0x%X, try: %d ", label, channel,
                  static_cast<unsigned>(current), tries);
            ++tries;
            VNLOG(Poco::Message::PRIO_DEBUG,
                  "(%s): Command timeout: Channel:%d, Addr:0x%X, try:%d. Data transfer completed: %u/%u. TX Error "
                  "0x%X, RX Error 0x%X",
                  label, channel, static_cast<unsigned>(current), tries, static_cast<unsigned>(size - remaining),
                  static_cast<unsigned>(size), txStatus, rxStatus);
            waitMs = timeoutMs + kExtraWaitMs;
            VNLOG(Poco::Message::PRIO_DEBUG, "(%s): Channel: %d, Addr: 0x%X, try: %d ", label, channel,
                  static_cast<unsigned>(current), tries);
            // The request id is left alone, so the resend repeats it and an answer to either send
            // completes the chunk.
            resend = true;
            if (tries >= kTries) {
                VNLOG(Poco::Message::PRIO_ERROR,
                      "(%s) nDevice#%x nChannel#%u: FAILED for address=0x%lx, sequence=%d after timeout=%umsec for "
                      "tries=%zu",
                      label, m_grabberIndex, channel, static_cast<unsigned long>(current), requestId, timeoutMs,
                      static_cast<size_t>(kTries));
                VNFG_LOG_EXIT_ERROR("0x80000000", kClhsChannelFailure);
                return kClhsChannelFailure;
            }
        }
    }
    // Reached only for a size of 0, where nothing is sent; any other transfer returns at the
    // answer to its last chunk.
    return 0;
}
