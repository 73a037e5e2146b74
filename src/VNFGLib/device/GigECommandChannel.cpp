// The GVCP command channel of the 10GigE device: a packet into a transmit
// slot, a packet out of a receive buffer and what it does, and the register
// transfer built on both.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "device/GigE_Device.h"
#include "device/PendingAcknowledge.h"

// Sends GVCP packets through the board's two transmit slots, takes packets out of its receive
// buffers, and builds acknowledged register reads and writes on both. `Transfer` cuts a request
// into chunks, publishes the id it awaits in `outstandingId`, sends, and waits; `Dispatch` queues
// only acknowledges that match this id, and `Transfer` then picks them from `msgQueue`. Packets
// arrive either through `VNGIGE_Receive`, which signals the waiting thread, or through
// `TakeArrivals` on the waiting thread itself. Locks nest in a fixed order: the command lock of a
// transfer or the receive lock comes first, then the device lock, then the channel's own.
VNFG_BIND_UNIT_LOGGER("vn_GigE_comm");

namespace {

// Both slots lie directly behind each other, 0x400 bytes apart, so a longer image in the first
// would run into the second.
constexpr uint32_t kTxSlot[] = {0x10000, 0x10400};
// Bytes of one transmit slot: a packet image must fit.
constexpr uint32_t kTxSlotBytes = 0x400;
constexpr uint32_t kGigEChannelTxControl[] = {0x3001C, 0x30020};
constexpr uint32_t kRxBuffer[] = {0x20000, 0x20400};
constexpr uint32_t kRxControl[] = {0x30014, 0x30018};
constexpr uint32_t kGigEChannelTxBusy = 0x2;
constexpr uint32_t kGigEChannelTxSend = 0x1;
constexpr uint32_t kRxRelease = 0x200;
constexpr uint32_t kMaxImageWords = 768;
constexpr int64_t kSlotWaitMs = 100;
// Answers that have lain in the queue longer than this are removed when the next transfer starts.
constexpr int64_t kGigEChannelStaleAnswerMs = 600;
constexpr uint32_t kGigEChannelDefaultChunk = 512;
constexpr uint32_t kLargeTransfer = 512;
constexpr uint32_t kGigEChannelTries = 3;
// Pending acknowledges that may extend the wait of one chunk; later ones are
// taken without extending it, so that a camera cannot hold a transfer open.
constexpr uint32_t kGigEChannelPendingExtensions = 8;
constexpr uint32_t kGigEChannelEventRecordData = 512;
constexpr uint32_t kGigECameraEvent = 6;
// This code reports that the host side failed: a bad channel, no free slot, an oversized packet or
// no answer in time. Failures found in an acknowledge use `kGevError` instead.
constexpr uint32_t kGigEChannelFailure = 0x80000000;
constexpr uint32_t kGevError = 0x83004000;

int64_t GigEChannelNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#pragma pack(push, 1)
// The device event of GVCP event data on a 10GigE channel.
struct GigEEventRecord {
    // The fields fall at offsets 0, 4, 8, 10, 12, 14 and 16 with the data from 24 on, 536 bytes in
    // all. Code that reads the record out of a `_VNDEVICE_EVENT` depends on these offsets.
    uint32_t eventId;
    uint32_t channel;
    uint16_t size;
    uint16_t cameraEventId;
    uint16_t streamChannel;
    uint16_t blockId;
    uint64_t timestamp;
    uint8_t data[kGigEChannelEventRecordData];
};
#pragma pack(pop)
static_assert(sizeof(GigEEventRecord) <= sizeof(_VNDEVICE_EVENT), "the device event holds GVCP event data");

// The value a 4- or 8-byte read brought, as it lies in the buffer and swapped.
void GigELogReadValue(const char* label, uint32_t channel, uint64_t address, const void* buffer, uint64_t size) {
    // Only 4- and 8-byte reads are logged, other sizes pass silently. The value is copied out
    // because the caller's buffer need not be aligned for it.
    if (size == 4) {
        uint32_t value = 0;
        std::memcpy(&value, buffer, 4);
        VNLOG(Poco::Message::PRIO_DEBUG, "(%s): Channel=%d, Addr=0x%lx, Value=0x%x(Value swapped=0x%x)", label, channel,
              static_cast<unsigned long>(address), value, __builtin_bswap32(value));
    } else if (size == 8) {
        uint64_t value = 0;
        std::memcpy(&value, buffer, 8);
        VNLOG(Poco::Message::PRIO_DEBUG, "(%s): Channel=%d, Addr=0x%lx, Value=0x%lx(Value swapped=0x%lx)", label,
              channel, static_cast<unsigned long>(address), static_cast<unsigned long>(value),
              static_cast<unsigned long>(__builtin_bswap64(value)));
    }
}

// The answers a waiting transfer acts on itself: they only fill the channel's queue.
bool IsTransferAnswer(uint32_t code) {
    return code == GVCP::READREG_ACK || code == GVCP::READMEM_ACK || code == GVCP::WRITEREG_ACK ||
           code == GVCP::WRITEMEM_ACK || code == GVCP::PENDING_ACK;
}

// The zeroed header that `ActOn` starts with matches none of these codes, which is how it tells
// that there is nothing to refuse.
bool IsCameraCommand(uint16_t code) {
    return code == GVCP::READREG_CMD || code == GVCP::READMEM_CMD || code == GVCP::WRITEREG_CMD ||
           code == GVCP::WRITEMEM_CMD;
}

}  // namespace

// Returns once the packet is handed to the board, without waiting for an answer. Both locks are
// held from the slot search to the send bit, so no other sender can pick the same slot in between.
// Data longer than a slot is refused, not split; splitting is up to `Transfer`.
uint32_t GigE_Device::VNGVCP_Command(uint32_t channel, uint16_t code, _udp_packet_config& config, int* requestId,
                                     bool reuseId, uint32_t address, const void* data, uint32_t size, uint16_t status,
                                     uint16_t eventId) {
    if (channel >= kChannels) return kGigEChannelFailure;
    std::lock_guard<VN_FlexMutex> device(m_gigeDeviceMutex);
    // An id is reused only if the caller passes a positive one; with zero, a negative value or a
    // null pointer a fresh one is drawn. The id used is given back through the pointer.
    const bool reuse = reuseId && requestId != nullptr && *requestId > 0;
    const uint16_t id = reuse ? static_cast<uint16_t>(*requestId) : m_requestIdCounter.fetch_add(2);
    if (requestId != nullptr) *requestId = id;
    const int64_t start = GigEChannelNowMs();
    ChannelInfo& info = m_channels[channel];
    std::lock_guard<VN_FlexMutex> lock(info.mutex);
    // A free slot, waiting for one while both are busy.
    int slot = -1;
    for (;;) {
        if ((ReadChannel(channel, kGigEChannelTxControl[0]) & kGigEChannelTxBusy) == 0)
            slot = 0;
        else if ((ReadChannel(channel, kGigEChannelTxControl[1]) & kGigEChannelTxBusy) == 0)
            slot = 1;
        if (slot >= 0) break;
        // The time is checked only after both slots were found busy, so a free slot is taken even
        // when the locks were slow to come.
        if (GigEChannelNowMs() - start > kSlotWaitMs) {
            VNLOG(Poco::Message::PRIO_ERROR, "Channel %u: both transmit slots stay busy", channel);
            return kGigEChannelFailure;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    GVCP::Image image;
    if (!GVCP::Build(code, config, id, address, data, size, status, eventId, image)) return kGigEChannelFailure;
    // The check comes before the first write to the board, so a packet that is too long leaves the
    // slot untouched.
    if (image.words.size() * 4 > kTxSlotBytes) {
        VNLOG(Poco::Message::PRIO_ERROR, "Channel %u: command 0x%X of %zu bytes does not fit a transmit slot", channel,
              code, image.words.size() * 4);
        return kGigEChannelFailure;
    }
    for (size_t n = 0; n < image.words.size(); ++n)
        VNLOG(Poco::Message::PRIO_DEBUG, "(GVCP_COMMAND): command: 0x%X, channel: %d, %s: 0x%08X", code, channel,
              n < image.headerWords ? "Header" : "Data", image.words[n]);
    WriteChannelWords(channel, kTxSlot[slot], image.words.data(), static_cast<uint32_t>(image.words.size()));
    // The control word goes last, because its send bit starts the transmission of what the slot
    // then holds. Its upper half is the length in bytes: an image of 5 words gives 0x00140001.
    WriteChannel(channel, kGigEChannelTxControl[slot],
                 static_cast<uint32_t>(image.words.size() * 4) << 16 | kGigEChannelTxSend);
    return 0;
}

void GigE_Device::CountMalformed(uint32_t channel, const char* what, uint32_t length) {
    VNLOG(Poco::Message::PRIO_WARNING, "Channel %u: %s with length %u dropped as malformed", channel, what, length);
    std::lock_guard<std::mutex> lock(m_channels[channel].statisticsMutex);
    ++m_channels[channel].statistics.MalformedMessage;
}

uint32_t GigE_Device::VNGIGE_Receive(uint32_t channel, uint32_t buffer) {
    if (channel >= kChannels || buffer > 1) return kGigEChannelFailure;
    ReceivedPacket packet;
    ReadPacket(channel, buffer, packet);
    return ActOn(channel, packet, true);
}

// Copies one packet out of the board and gives the buffer back before anything looks at the
// content. The first word holds the length in its lower and the sender's port in its upper half,
// the second the sender's address, and the GVCP packet follows.
void GigE_Device::ReadPacket(uint32_t channel, uint32_t buffer, ReceivedPacket& packet) {
    uint32_t words[kMaxImageWords] = {};
    uint32_t count = 0;
    {
        std::lock_guard<VN_FlexMutex> device(m_gigeDeviceMutex);
        {
            ChannelInfo& info = m_channels[channel];
            std::lock_guard<VN_FlexMutex> lock(info.mutex);
            ReadChannel(channel, kRxControl[buffer]);
            // The two leading words are read first, since only they tell how many more to fetch.
            ReadChannelWords(channel, kRxBuffer[buffer], words, 2);
            const uint32_t length = words[0] & 0xFFFF;
            // The length is rounded up to whole words and capped to the local array: 13 bytes give
            // 2 + 4 = 6 words, an empty packet gives 2 and the next read fetches nothing.
            count = std::min(2 + (length + 3) / 4, kMaxImageWords);
            ReadChannelWords(channel, kRxBuffer[buffer] + 8, words + 2, count - 2);
        }
        // The release follows the last read, since the board may fill the buffer again after it.
        // From here on only the local copy is used.
        WriteChannel(channel, kRxControl[buffer], kRxRelease);
    }
    const uint32_t length = words[0] & 0xFFFF;
    packet.senderPort = words[0] >> 16;
    packet.senderIp = words[1];
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words + 2);
    // Takes the bytes the packet announced, without the padding of the last word, and no more than
    // were read when the length was capped.
    packet.bytes.assign(bytes, bytes + std::min(length, (count - 2) * 4));
}

// Runs `Dispatch` under the device lock and afterwards sends the refusal it may have asked for.
// `signal` tells whether a waiting transfer must be woken; the thread that waits passes false when
// it handles its own arrivals.
uint32_t GigE_Device::ActOn(uint32_t channel, const ReceivedPacket& packet, bool signal) {
    GVCP::AckHeader refuse{};
    uint32_t result = 0;
    {
        std::lock_guard<VN_FlexMutex> device(m_gigeDeviceMutex);
        result = Dispatch(channel, packet.senderIp, packet.senderPort, packet.bytes.data(),
                          static_cast<uint32_t>(packet.bytes.size()), refuse, signal);
    }
    // A command of the camera is refused once the device lock is free again.
    if (IsCameraCommand(refuse.answer)) {
        _udp_packet_config config;
        {
            std::lock_guard<std::mutex> lock(m_networkMutex);
            config = m_udpRuntime[channel].packet_config;
        }
        int ackId = refuse.ackId;
        // An acknowledge code is its command's code plus one, and the camera's own id goes back so
        // that it can match the refusal to its command.
        VNGVCP_Command(channel, static_cast<uint16_t>(refuse.answer + 1), config, &ackId, true, 0, nullptr, 0,
                       GVCP::kStatusNotImplemented, 0);
    }
    return result;
}

// Called by a waiting transfer to handle packets on its own thread. Answers to transfers are acted
// on at once; everything else, including packets too short to have a header, is put in `deferred`
// for the message thread, so that event callbacks do not run inside a register access.
void GigE_Device::TakeArrivals(uint32_t channel) {
    ChannelInfo& info = m_channels[channel];
    if (!info.handOff.Take()) return;
    std::vector<ReceivedPacket> packets;
    bool leftOver = false;
    {
        // Held over collecting and sorting together, so that packets enter the queue and
        // `deferred` in the order they were collected.
        std::lock_guard<std::mutex> lock(info.receiveMutex);
        CollectPackets(channel, packets);
        for (ReceivedPacket& packet : packets) {
            if (packet.bytes.size() >= GVCP::kHeaderLength &&
                IsTransferAnswer(GVCP::DecodeAck(packet.bytes.data()).answer)) {
                // No signal is sent, because the thread that would receive it is this one and it
                // searches the queue right after this call.
                ActOn(channel, packet, false);
            } else {
                info.deferred.push_back(std::move(packet));
                leftOver = true;
            }
        }
    }
    // Posted after the receive lock is released. The mask has one bit per channel, so channel 1
    // posts 0x2.
    if (leftOver) PostToMessageThread(1u << channel);
}

// Checks one packet and routes it by its code: discovery answers to the link code, acknowledges to
// the queue, events to the callback and the event system, and register commands back to the caller
// through `refuse`. Packets that are not accepted return a failure before `lastReceptionMs` is
// updated, so that time marks the last accepted packet only.
uint32_t GigE_Device::Dispatch(uint32_t channel, uint32_t senderIp, uint32_t senderPort, const uint8_t* packet,
                               uint32_t received, GVCP::AckHeader& refuse, bool signal) {
    ChannelInfo& info = m_channels[channel];
    if (received < GVCP::kHeaderLength) {
        CountMalformed(channel, "packet", received);
        return kGigEChannelFailure;
    }
    const GVCP::AckHeader header = GVCP::DecodeAck(packet);
    const uint32_t payloadLength = header.length;
    VNLOG(Poco::Message::PRIO_DEBUG, "%u.%u.%u.%u:%u: Received command %u, sequence %d, length %u", senderIp >> 24,
          (senderIp >> 16) & 0xFF, (senderIp >> 8) & 0xFF, senderIp & 0xFF, senderPort, header.answer, header.ackId,
          received);
    // The subtraction cannot wrap, because shorter packets were turned away above. The second
    // limit keeps the copies into `record.data` below within `kRecordData` bytes. Bytes beyond the
    // stated length are ignored.
    if (payloadLength > received - GVCP::kHeaderLength || payloadLength > kRecordData) {
        CountMalformed(channel, "GVCP packet", payloadLength);
        return kGigEChannelFailure;
    }
    const uint8_t* payload = packet + GVCP::kHeaderLength;
    _udp_packet_config config;
    {
        // The settings are copied under their lock, so that the checks below see one consistent
        // set of address, port and ids.
        std::lock_guard<std::mutex> lock(m_networkMutex);
        config = m_udpRuntime[channel].packet_config;
    }
    switch (header.answer) {
    case GVCP::DISCOVERY_ACK:
        // Only a complete, successful answer to this channel's own request finds a camera.
        if (header.status != 0) {
            VNLOG(Poco::Message::PRIO_ERROR, "DISCOVERY_ACK has failed with error code: 0x%x", header.status);
            return kGigEChannelFailure;
        }
        if (static_cast<int32_t>(header.ackId) != config.request_id || payloadLength < GVCP::kDiscoveryAckLength) {
            VNLOG(Poco::Message::PRIO_DEBUG, "Channel %u: DISCOVERY_ACK id %u, length %u not taken", channel,
                  header.ackId, payloadLength);
            return kGigEChannelFailure;
        }
        if (_ReceiveLinkDiscoveryAck(channel, payload) != 0) return kGigEChannelFailure;
        break;
    case GVCP::READREG_CMD:
    case GVCP::READMEM_CMD:
    case GVCP::WRITEREG_CMD:
    case GVCP::WRITEMEM_CMD: refuse = header; break;
    case GVCP::READREG_ACK:
    case GVCP::READMEM_ACK:
    case GVCP::WRITEREG_ACK:
    case GVCP::WRITEMEM_ACK:
    case GVCP::PENDING_ACK: {
        // Acknowledges count only from the channel's camera, for the command it awaits.
        if (senderIp != config.dest_ip || senderPort != config.dest_port ||
            static_cast<int32_t>(header.ackId) != info.outstandingId.load()) {
            VNLOG(Poco::Message::PRIO_DEBUG, "Channel %u: answer 0x%X id %u from %u.%u.%u.%u:%u dropped", channel,
                  header.answer, header.ackId, senderIp >> 24, (senderIp >> 16) & 0xFF, (senderIp >> 8) & 0xFF,
                  senderIp & 0xFF, senderPort);
            return kGigEChannelFailure;
        }
        GVCP_COMM_DATA record;
        record.channel = channel;
        record.ackId = header.ackId;
        record.answer = header.answer;
        record.error = header.status;
        record.timestampMs = GigEChannelNowMs();
        if (header.answer == GVCP::PENDING_ACK) {
            if (header.status != 0) {
                VNLOG(Poco::Message::PRIO_ERROR, "PENDING_ACK has failed with error code: %X", header.status);
                return kGigEChannelFailure;
            }
            // A pending acknowledge completes nothing, so its record gets the value for "no
            // status". Its payload is kept because `Transfer` reads the announced time from bytes
            // 2 and 3.
            record.error = GVCP::kStatusNone;
            record.length = payloadLength;
            std::memcpy(record.data, payload, payloadLength);
        } else if (header.status != 0) {
            VNLOG(Poco::Message::PRIO_ERROR, "%s has failed with error code: 0x%x",
                  header.answer <= GVCP::READMEM_ACK ? "READMEM_ACK" : "WRITEMEM_ACK", header.status);
        } else if (header.answer == GVCP::READREG_ACK) {
            record.length = std::min<uint32_t>(payloadLength, 4);
            std::memcpy(record.data, payload, record.length);
        } else if (header.answer == GVCP::READMEM_ACK) {
            // The payload starts with the 4-byte address that was read, so 516 bytes bring 512 of
            // data. A payload too short for the address counts as no data, which `Transfer` treats
            // as an error.
            record.length = payloadLength >= 4 ? payloadLength - 4 : 0;
            record.address = payloadLength >= 4 ? GVCP::ReadBig32(payload) : 0;
            std::memcpy(record.data, payload + 4, record.length);
        } else if (header.answer == GVCP::WRITEREG_ACK) {
            // A register write covers one 4-byte register, so this length lets `Transfer` count it
            // like any other chunk.
            record.length = 4;
        } else {
            // Here the length is the number of bytes the camera says it has written, not the size
            // of the payload.
            record.length = payloadLength >= 4 ? GVCP::ReadBig16(payload + 2) : 0;
        }
        // The record is queued before the signal goes out, so that the woken thread finds it.
        info.msgQueue.FillNextAvailableQueueEntry(record);
        if (signal) TransferSignalValidResponce(channel);
        break;
    }
    case GVCP::EVENTDATA_CMD: {
        if (payloadLength < GVCP::kEventHeaderLength) {
            CountMalformed(channel, "EVENTDATA_CMD", payloadLength);
            return kGigEChannelFailure;
        }
        uint32_t size = GVCP::ReadBig16(payload);
        const uint16_t eventId = GVCP::ReadBig16(payload + 2);
        // A stated size of 0 means that the data fills the rest of the payload.
        if (size == 0) size = payloadLength - GVCP::kEventHeaderLength;
        // The data must lie inside the payload and fit the event record; otherwise the event is
        // dropped whole, not cut.
        if (size > payloadLength - GVCP::kEventHeaderLength || size > kGigEChannelEventRecordData) {
            CountMalformed(channel, "EVENTDATA_CMD", size);
            return kGigEChannelFailure;
        }
        const uint8_t* data = payload + GVCP::kEventHeaderLength;
        EventCallback callback = nullptr;
        void* context = nullptr;
        {
            // Callback and context are copied as a pair under the lock and called after it is
            // released, so the callback may take this lock itself. The device lock taken in
            // `ActOn` is still held, and the data pointer is good only during the call.
            std::lock_guard<std::mutex> lock(info.statisticsMutex);
            callback = info.eventCallback;
            context = info.eventContext;
        }
        if (callback != nullptr) {
            callback(channel, eventId, const_cast<uint8_t*>(data), size, context);
            std::lock_guard<std::mutex> lock(info.statisticsMutex);
            info.statistics.EventReceive += size;
        }
        GigEEventRecord record{};
        record.eventId = kGigECameraEvent;
        record.channel = channel;
        record.size = static_cast<uint16_t>(size);
        record.cameraEventId = eventId;
        record.streamChannel = GVCP::ReadBig16(payload + 4);
        record.blockId = GVCP::ReadBig16(payload + 6);
        record.timestamp = GVCP::ReadBig64(payload + 8);
        std::memcpy(record.data, data, size);
        _VNDEVICE_EVENT event{};
        // Both structures start out zeroed, so the data bytes behind `size` and the rest of the
        // device event reach the listener as zeros.
        std::memcpy(&event, &record, sizeof record);
        EventFire(event);
        break;
    }
    default: return kGigEChannelFailure;
    }
    info.lastReceptionMs = GigEChannelNowMs();
    return 0;
}

bool GigE_Device::TransferSignalValidResponce(uint32_t channel) { return m_channels[channel].eventMsg.Send(channel); }

// Returns true when the queue or the arrivals are worth a look, not when the awaited answer is
// there; the caller has to search. Both a timeout and a failed read of the signal give false, but
// only the timeout is counted.
bool GigE_Device::TransferWaitForInterrupt(uint32_t channel, uint32_t waitMs, int64_t& timestamp) {
    ChannelInfo& info = m_channels[channel];
    uint32_t value = 0;
    int result = 1;
    switch (WaitForSignalOrArrival(info.eventMsg, info.handOff, waitMs)) {
    case SignalWait::Arrival: result = 0; break;
    case SignalWait::Signal: result = info.eventMsg.Read(value, waitMs); break;
    case SignalWait::TimedOut: result = 1; break;
    }
    if (m_remotePortStatisticsEnable) {
        const int64_t now = GigEChannelNowMs();
        VNLOG(Poco::Message::PRIO_INFORMATION, "After Transfer and res=%u, timestamp=%ldtime=%ld",
              static_cast<unsigned>(result), static_cast<long>(now), static_cast<long>(now - timestamp));
        timestamp = now;
    }
    if (result == 1) {
        std::lock_guard<std::mutex> lock(info.statisticsMutex);
        ++info.statistics.TransferAckTimeout;
    }
    return result == 0;
}

// Moves `size` bytes between `buffer` and the camera, one chunk at a time, and returns 0 only
// after the last byte is acknowledged. Each chunk is sent up to three times under one id, so that
// a late answer to an earlier try still completes it. Once a command is out, each way to return
// puts `outstandingId` back to -1, and a new one must do the same, or later answers would be
// queued for nobody.
uint32_t GigE_Device::Transfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size, uint64_t chunk,
                               uint32_t timeout, TransferDirectionGigE direction) {
    if (channel >= kChannels) return kGigEChannelFailure;
    const bool read = direction == TransferRead;
    const char* label = read ? "REG_READ" : "REG_WRITE";
    ChannelInfo& info = m_channels[channel];
    // Held for the whole transfer, waits included, because a channel has only one `outstandingId`
    // and one queue.
    std::lock_guard<VN_FlexMutex> complete(info.commandCompleteMutex);
    // The board's address, changed for the camera found by discovery, settles first.
    const int64_t settle = info.addressSettledMs.load() - GigEChannelNowMs();
    if (settle > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settle));
    // Arrivals come to this thread while it waits; one it did not take goes to the message thread.
    struct HandOffScope {
        GigE_Device& device;
        uint32_t channel;
        HandOffScope(GigE_Device& d, uint32_t c) : device(d), channel(c) {
            if (device.m_channels[c].eventMsg.ReadableFd() >= 0) device.m_channels[c].handOff.Begin();
        }
        ~HandOffScope() {
            if (device.m_channels[channel].handOff.End()) device.PostToMessageThread(1u << channel);
        }
    } handOffScope(*this, channel);
    GVCP_COMM_DATA record;
    // The search starts again from the front after each removal, since removing an entry can move
    // the others.
    for (bool purged = true; purged;) {
        purged = false;
        for (uint32_t position = 0; info.msgQueue.PeekQueueEntry(position, record); ++position) {
            if (GigEChannelNowMs() - record.timestampMs > kGigEChannelStaleAnswerMs) {
                info.msgQueue.PopQueueEntry(position, nullptr);
                purged = true;
                break;
            }
        }
    }
    // The choice depends on the whole size, not on the chunk: a read of 516 bytes in chunks of 512
    // uses the memory command for its last 4 bytes too.
    const uint16_t command = read ? (size == 4 ? GVCP::READREG_CMD : GVCP::READMEM_CMD)
                                  : (size == 4 ? GVCP::WRITEREG_CMD : GVCP::WRITEMEM_CMD);
    const uint16_t expected = static_cast<uint16_t>(command + 1);
    {
        std::lock_guard<std::mutex> lock(info.statisticsMutex);
        // Counts transfers, not chunks or tries.
        ++(read ? info.statistics.TransferRdCommand : info.statistics.TransferWrCommand);
        info.statistics.m_LastAddressAceess = address;
    }
    if (!read && size == 4) {
        uint32_t value = 0;
        std::memcpy(&value, buffer, 4);
        VNLOG(Poco::Message::PRIO_DEBUG, "(%s): Channel=%d, Addr=0x%lx, Value=0x%x(Value swapped=0x%x)", label, channel,
              static_cast<unsigned long>(address), value, __builtin_bswap32(value));
    } else if (!read && size == 8) {
        uint64_t value = 0;
        std::memcpy(&value, buffer, 8);
        VNLOG(Poco::Message::PRIO_DEBUG, "(%s): Channel=%d, Addr=0x%lx, Value=0x%lx(Value swapped=0x%lx)", label,
              channel, static_cast<unsigned long>(address), static_cast<unsigned long>(value),
              static_cast<unsigned long>(__builtin_bswap64(value)));
    }
    const bool statistics = m_remotePortStatisticsEnable;
    int64_t timestamp = GigEChannelNowMs();
    if (statistics)
        VNLOG(Poco::Message::PRIO_INFORMATION, "Before Transfer ch=%u size=%u, timestamp=%ld", channel,
              static_cast<unsigned>(size), static_cast<long>(timestamp));
    // Without this, an empty transfer would skip the loop below and report success with nothing
    // sent.
    if (size == 0) return kGigEChannelFailure;
    const uint64_t chunkLimit = chunk == 0xFFFFFFFF || chunk == 0 ? kGigEChannelDefaultChunk : chunk;
    // A caller can lengthen the wait but not shorten it: with a command timeout of 200 ms, a
    // request for 50 gives 200 and one for 1000 gives 1000. The value 0xFFFFFFFF takes the command
    // timeout.
    const uint32_t baseWait = timeout == 0xFFFFFFFF ? m_commandTimeout : std::max(timeout, m_commandTimeout);
    uint32_t waitMs = baseWait;
    // Whether an acknowledge fits the chunk it answers: no more bytes than the
    // chunk carried or asked for, read data from the chunk's address.
    auto fitsChunk = [&](const GVCP_COMM_DATA& ack, uint64_t chunkAddress, uint32_t chunkSize) {
        if (ack.length > chunkSize) return false;
        // Only the lower 32 bits of the address are compared, as GVCP memory reads carry no more
        // than that.
        return ack.answer != GVCP::READMEM_ACK || ack.address == static_cast<uint32_t>(chunkAddress);
    };
    uint8_t* cursor = static_cast<uint8_t*>(buffer);
    uint64_t remaining = size;
    uint64_t current = address;
    // Pending acknowledges extend waits up to one ceiling for the whole
    // transfer, whatever its number of chunks.
    const int64_t transferStart = GigEChannelNowMs();
    while (remaining > 0) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(remaining, chunkLimit));
        // Reads are made in whole words, so 6 remaining bytes are asked for as 8. The copy further
        // down takes only the bytes still wanted, so the caller's buffer is not overrun.
        if (read && n % 4 != 0) {
            const uint32_t aligned = (n + 3) / 4 * 4;
            VNLOG(Poco::Message::PRIO_WARNING,
                  "(GIGE_READ): Channel: %d, Addr: 0x%lX, size chunk not aligned to %u, new read size=%u(%u)", channel,
                  static_cast<unsigned long>(current), 4u, aligned, n);
            n = aligned;
        }
        int requestId = -1;
        uint32_t tries = 0;
        uint32_t extensions = 0;
        bool chunkDone = false;
        // An extension a chunk was given ends with it.
        waitMs = baseWait;
        while (!chunkDone) {
            _udp_packet_config config;
            {
                // Read anew for every try, so that a changed camera address or port takes effect
                // on the next send.
                std::lock_guard<std::mutex> lock(m_networkMutex);
                config = m_udpRuntime[channel].packet_config;
            }
            VNLOG(Poco::Message::PRIO_DEBUG, "(%s): Channel: %d, Addr: 0x%X, size: %u, try: %d ", label, channel,
                  static_cast<unsigned>(current), n, tries);
            // The id is taken before the send, so that a fast answer finds it awaited.
            if (requestId < 0) requestId = m_requestIdCounter.fetch_add(2);
            info.outstandingId = requestId;
            const uint32_t sent = VNGVCP_Command(channel, command, config, &requestId, true,
                                                 static_cast<uint32_t>(current), read ? nullptr : cursor, n, 0, 0);
            // A failed send is not repeated: no command went out, and the slot search has done its
            // own waiting.
            if (sent != 0) {
                info.outstandingId = -1;
                return sent;
            }
            // The wait ends at a fixed time: answers that complete nothing do
            // not prolong it, only a pending acknowledge moves it.
            int64_t waitEnd = GigEChannelNowMs() + waitMs;
            bool timedOut = false;
            while (!chunkDone && !timedOut) {
                const int64_t left = std::max<int64_t>(waitEnd - GigEChannelNowMs(), 0);
                if (statistics) {
                    const int64_t now = GigEChannelNowMs();
                    VNLOG(Poco::Message::PRIO_INFORMATION,
                          "Start Transfer try=%u and wait=%umsec, timestamp=%ldtime=%ld", tries,
                          static_cast<unsigned>(left), static_cast<long>(now), static_cast<long>(now - timestamp));
                    timestamp = now;
                }
                if (!TransferWaitForInterrupt(channel, static_cast<uint32_t>(left), timestamp)) {
                    timedOut = true;
                    break;
                }
                // Handles packets handed to this thread, which may put the awaited answer into the
                // queue; after a signal it is there already.
                TakeArrivals(channel);
                for (uint32_t position = 0; info.msgQueue.PeekQueueEntry(position, record);) {
                    // Entries of another kind are left in place and passed over. Removing an entry
                    // keeps `position`, because the next one has moved up to it.
                    if (record.answer != expected && record.answer != GVCP::PENDING_ACK) {
                        ++position;
                        continue;
                    }
                    if (record.ackId != static_cast<uint32_t>(requestId)) {
                        info.msgQueue.PopQueueEntry(position, nullptr);
                        continue;
                    }
                    if (record.answer == GVCP::PENDING_ACK) {
                        info.msgQueue.PopQueueEntry(position, nullptr);
                        {
                            std::lock_guard<std::mutex> lock(info.statisticsMutex);
                            ++info.statistics.TransferAckPending;
                        }
                        // The first eight pending acknowledges of a chunk move the end of its
                        // wait, the ninth logs the warning, and later ones are only counted. The
                        // number carries over from try to try, so a resend earns no new
                        // extensions.
                        if (extensions < kGigEChannelPendingExtensions) {
                            const int64_t now = GigEChannelNowMs();
                            waitEnd = PendingAckWaitEnd(now, GVCP::ReadBig16(record.data + 2), transferStart, baseWait);
                            waitMs = static_cast<uint32_t>(waitEnd - now);
                        } else if (extensions == kGigEChannelPendingExtensions) {
                            VNLOG(Poco::Message::PRIO_WARNING,
                                  "(%s): Channel: %d, Addr: 0x%X: after %u pending acknowledges the wait is not "
                                  "extended any more",
                                  label, channel, static_cast<unsigned>(current), extensions);
                        }
                        if (extensions <= kGigEChannelPendingExtensions) ++extensions;
                        continue;
                    }
                    if (record.error != 0) {
                        info.msgQueue.PopQueueEntry(position, nullptr);
                        info.outstandingId = -1;
                        // The camera's refusal ends the transfer without another try. The lower 12
                        // bits of its status go into the code: 0x8001 becomes 0x83004001.
                        return kGevError | (record.error & 0xFFF);
                    }
                    // An acknowledge of no bytes would not move the transfer forward, and the loop
                    // would send the same chunk without end.
                    if (record.length == 0) {
                        VNLOG(Poco::Message::PRIO_ERROR,
                              "(%s): Channel: %d, Addr: 0x%X, size: %u, try: %d, ack size: %d ", label, channel,
                              static_cast<unsigned>(current), n, tries, 0);
                        info.outstandingId = -1;
                        return kGevError;
                    }
                    if (!fitsChunk(record, current, n)) {
                        VNLOG(Poco::Message::PRIO_ERROR,
                              "(%s): Channel: %d, Addr: 0x%X, size: %u: acknowledge of %u bytes at 0x%X does not fit "
                              "the command",
                              label, channel, static_cast<unsigned>(current), n, record.length, record.address);
                        info.msgQueue.PopQueueEntry(position, nullptr);
                        info.outstandingId = -1;
                        return kGevError;
                    }
                    // Limited to what is still wanted, because a rounded-up read can bring up to 3
                    // bytes more.
                    const uint32_t taken = static_cast<uint32_t>(std::min<uint64_t>(record.length, remaining));
                    if (read) std::memcpy(cursor, record.data, std::min<uint32_t>(taken, kRecordData));
                    info.msgQueue.PopQueueEntry(position, nullptr);
                    // Covers the rest of the request, so the transfer is complete; acknowledges of
                    // earlier chunks do not reach the counter below.
                    if (record.length >= remaining) {
                        info.outstandingId = -1;
                        if (read) GigELogReadValue(label, channel, address, buffer, size);
                        std::lock_guard<std::mutex> lock(info.statisticsMutex);
                        ++info.statistics.TransferReceivedAck;
                        return 0;
                    }
                    // Progress follows the bytes acknowledged, not those requested. If 1024 bytes
                    // go in chunks of 512 and the second acknowledge covers only 256, the next
                    // command starts at offset 768.
                    current += record.length;
                    cursor += record.length;
                    remaining -= record.length;
                    chunkDone = true;
                    break;
                }
            }
            if (chunkDone) break;
            VNLOG(Poco::Message::PRIO_ERROR,
                  "(GIGE_READ): Operation timeout: Channel=%u, Addr=0x%lx, size=%u, try=%u, pollingTimeout=%u, "
                  "timeout=%u",
                  channel, static_cast<unsigned long>(current), n, tries, waitMs, timeout);
            // Counts the send that just timed out, so the third timeout in a row for a chunk gives
            // up. Chunks already written stay written.
            if (++tries >= kGigEChannelTries) {
                VNLOG(Poco::Message::PRIO_ERROR,
                      "(%s) nDevice#%x nChannel#%u: FAILED for address=0x%lx, sequence=%d after timeout=%umsec for "
                      "tries=%zu",
                      label, m_grabberIndex, channel, static_cast<unsigned long>(current), requestId, timeout,
                      static_cast<size_t>(kGigEChannelTries));
                VNFG_LOG_EXIT_ERROR("0x80000000", kGigEChannelFailure);
                info.outstandingId = -1;
                return kGigEChannelFailure;
            }
            // Retries of transfers of 512 bytes or more wait one command timeout longer: with 200
            // ms for both values, the first try waits 200 and each later one 400.
            waitMs = baseWait + (size >= kLargeTransfer ? m_commandTimeout : 0);
        }
    }
    info.outstandingId = -1;
    return 0;
}
