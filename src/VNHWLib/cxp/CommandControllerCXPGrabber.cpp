/*
 * Reads and writes a camera's registers over a CoaXPress link, chunk by chunk, waiting for the
 * camera's acknowledge. The calling thread and the receive path meet in one WaitingChannel per
 * link: the caller arms it and sends, the acknowledge handler copies read data, records the
 * outcome and wakes it. A tentative or wait acknowledge prolongs the wait, a failed chunk is
 * repeated within the retry count, and one that still fails ends the transfer. The second
 * generation also serializes transfers per link and turns away answers it does not expect.
 * Heartbeats and events take the same receive route to the record's callbacks.
 */
#include "CommandControllerCXPGrabber.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>

#include "DEVICE_INFO_DATA.h"
#include "VNFlexMutex.h"
#include "VNHWDmaFacility.h"
#include "VNHWFrame.h"
#include "VNHWRegisters.h"
#include "VNHWLevelLog.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "VNSettings.h"
#include "cxp_control.h"

VNLOGGER_BIND_FILE();

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kHeartbeatThrottlingOffset = 48;
// Placed in u8arrAckCode when a chunk is armed, so another value there means that an answer was
// recorded since.
constexpr uint8_t kAckNotArrived = ACK_INVALID;
constexpr uint32_t kDefaultTimeoutUs = 400000;
constexpr uint32_t kFallbackTimeoutUs = 200000;
constexpr uint32_t kUnknownBurstCount = 0xFFFFFFFF;
constexpr uint32_t kDefaultTimeout8ns = 0xFFFFFFFF;
// Logged in place of the version when the write was refused or is shorter than four bytes.
constexpr uint32_t kUnknownVersionValue = 0xBAADF00D;
// Dividing a tick count by this gives microseconds: 12500000 / 125 = 100000 us.
constexpr uint32_t kNanosecondsPer8nsTick = 125;  // 8 ns ticks per microsecond

// Outcomes the acknowledge handlers record.
enum ErrorCode : int32_t {
    kErrorNone = 0,
    // Found by the host: the CRC word of a data acknowledge does not match, or its size does not
    // fit the packet.
    kErrorAckCrc = 1,
    // The camera refused the access itself; the second generation does not repeat such a chunk,
    // unlike after the other errors.
    kErrorRefused = 2,
    // The camera complained about a size, the packet or its CRC; the second generation tries the
    // chunk again.
    kErrorReported = 3,
    // The second generation's state between sending and a final answer. It survives a timeout, and
    // ResultOf turns it into HW_UNKNOWN_ERROR when there was no timeout to report.
    kErrorPending = 4,
};

int64_t MicrosecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

// Sleeps the whole time even when signals interrupt the sleep.
void SleepMicroseconds(int64_t us) {
    // A negative time would make nanosleep fail on each call and keep the loop below from ending.
    if (us <= 0) return;
    // 2500000 us becomes 2 s and 500000000 ns.
    timespec left{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
    while (nanosleep(&left, &left) != 0) {
    }
}

// The fallback is also the preset, so it stands when the lookup stores nothing.
template <class T>
T ReadSetting(VNSettings::FeatureType type, const char* key, T fallback, const char* description) {
    T value = fallback;
    VNSettings::Get<T>(VNSettings::SCOPE_GLOBAL, type, key, value, fallback, true, description);
    return value;
}

// The static is filled at the first call; a later change of the setting has no effect on a running
// process. UseOuterLock works the same way.
uint32_t HeartbeatLogLevel() {
    static const uint32_t level =
        ReadSetting<uint32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.Dumps._LogLevelHeartBeats", 0,
                              "Log level of heartbeats messages (sent by Tessaro, received by a grabber");
    return level;
}

bool UseOuterLock() {
    static const bool use = ReadSetting<int32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.UseOuterLock", 1, "") != 0;
    return use;
}

// 0, the default heartbeat level, is not in the list, so heartbeats stay out of the log until the
// setting names one of these priorities.
bool IsLoggingPriority(uint32_t p) { return p == 1 || p == 3 || p == 4 || p == 6 || p == 7 || p == 8; }

// The size word of an acknowledge that carries data; 0 for one that does not
// or is too short to hold the word.
uint32_t AckDataSize(const VN_RX_DATA& received) {
    // The code byte is read before the length is compared, so the packet must have passed
    // WaitingChannelOf first.
    const uint8_t code = received.message[CXP_ACK_CODE_OFFSET];
    if (!AckCodeHasData(code) || received.length < CXP_ACK_DATA_OFFSET) return 0;
    return ReadBigEndian32(received.message + CXP_ACK_SIZE_OFFSET);
}

// Byte 0 of `count` consecutive words, most significant first.
uint64_t FirstBytesOfWords(const uint8_t* words, uint32_t count) {
    // Heartbeats and events spend a whole word on each byte: words 01 01 01 01 and 02 02 02 02
    // with a count of 2 give 0x0102. Up to eight words fit the result, and the caller has to make
    // sure that the packet holds them.
    uint64_t value = 0;
    for (uint32_t i = 0; i < count; ++i) value = value << 8 | words[4 * i];
    return value;
}

}  // namespace

// The meeting point of one link's sender and the interrupt path.
struct WaitingChannel {
    explicit WaitingChannel(VN_FlexMutex::Impl dataPointerKind) : dataPointerLock(dataPointerKind, nullptr) {}

    // Guards the outcome and the wake-up flag. Where both locks are held, this one is taken before
    // dataPointerLock; the first generation's handler lets go of dataPointerLock before it asks
    // for this one, so the order is not reversed.
    std::mutex mutex;
    std::condition_variable cv;
    // Earliest moment for the next command when the options ask for a command throttle; Send alone
    // uses it.
    Clock::time_point nextTransmit = Clock::now();
    // Where the answer to a read goes, inside the caller's buffer; null on a write and once the
    // data have been taken.
    uint8_t* dataPointer = nullptr;
    // Bytes the chunk wants; after a copy, the bytes that were really copied.
    uint64_t dataSize = 0;
    VN_FlexMutex dataPointerLock;
    // Microseconds to wait for the next answer: the transfer's timeout at first, then what a
    // tentative or wait acknowledge asks for.
    std::atomic<uint32_t> m_Wait{0};
    // Predicate of cv: the sender sets it before waiting and a handler clears it, so a spurious
    // wake-up is told apart from an answer.
    bool m_bWaitingForCvNotify = false;
    // Used by the second generation alone: set with each send and cleared by an answer that ends
    // the wait. An acknowledge that finds it false is turned away.
    bool expectingAck = false;
    // Packet type of this link's commands; FinishChunk changes it when the camera accepts a
    // version write and puts it back after a link reset.
    std::atomic<uint8_t> m_defaultPktType{PKT_CONTROL_COMMAND_ID_NO_TAG};
    // The second generation presets this without holding mutex, and the closing log line reads the
    // code below without it, so both are atomic.
    std::atomic<int32_t> errorCode{kErrorNone};
    std::atomic<uint8_t> u8arrAckCode{kAckNotArrived};
    // Injected errors still expected on this link. LogRepeat counts them down for its messages;
    // the result of a transfer does not depend on them.
    uint32_t injectedCmdCrcErrors = 0;
    uint32_t injectedAckCrcErrors = 0;
    // Microseconds the chunk in flight has been kept waiting, its repeats included; ArmChunk sets
    // it to 0 and waitingLimit bounds it.
    int64_t totalWaiting = 0;
    // Held by the second generation for a whole transfer, as this structure has room for one chunk
    // in flight.
    VN_FlexMutex::FastMux transferLock;
};

class CommandControllerCXPPimpl {
public:
    // The settings are read once per controller, so a change reaches controllers created
    // afterwards.
    CommandControllerCXPPimpl() {
        const auto kind = static_cast<VN_FlexMutex::Impl>(
            ReadSetting<uint32_t>(VNSettings::FT_CONF, "VNHWLib.CxpControl.WaitingChannel.DataPointerMutex", 1, ""));
        for (auto& w : waiting) w.reset(new WaitingChannel(kind));
        // The key ends in Ms, but the value is used as microseconds: the default of 400000 is 0.4
        // s.
        defaultTimeoutUs = static_cast<uint32_t>(ReadSetting<int32_t>(
            VNSettings::FT_DEBUG, "VNHWLib.CxpControl.DefaultTimeoutMs", kDefaultTimeoutUs,
            "Default timeout used by CommandControllerCXPGrabber::RemotePortTransfer() in microseconds"));
        waitingLimit = ReadSetting<int64_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.Waiting.Limit", 10000000,
                                            "Limit of total waiting time caused by repeated ACK_TENTATIVE or "
                                            "ACK_WAIT, in us");
        ackWaitPolicy = ReadSetting<int32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.Waiting.AckWaitPolicy", 1,
                                             "Behaviour on receiving ACK_WAIT: 0 - ignore, 1 - default");
        ackThrottlePolicy =
            ReadSetting<int32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.Waiting.AckThrottlePolicy", 0,
                                 "0 - no throttling, 1 - Sleep 'AckThrottleSleepingUs' microseconds");
        ackThrottleSleepUs =
            ReadSetting<int32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.Waiting.AckThrottleSleepingUs", 1000,
                                 "Waiting time in microseconds when 'AckThrottlePolicy' == 'Sleep'");
    }

    // Keeps the maximum without a lock. A failed exchange reloads longest, so the loop compares
    // again and stops as soon as another thread has stored a longer wait.
    void NoteWait(int64_t us) {
        int64_t longest = longestWaitingUs.load();
        while (us > longest && !longestWaitingUs.compare_exchange_weak(longest, us)) {
        }
    }

    std::unique_ptr<WaitingChannel> waiting[CommandController::kMaxChannels];
    // Prepare replaces it at each transfer once the DeviceLinkCommandTimeout register is known,
    // for all links together.
    uint32_t defaultTimeoutUs = kDefaultTimeoutUs;
    // 0 means that the register is not known, and the code that would use it is skipped; the same
    // holds for the address below.
    int64_t transferOptionsAddress = 0;
    int64_t linkTimeoutAddress = 0;
    std::atomic<int64_t> longestWaitingUs{0};
    int64_t waitingLimit = 10000000;
    int32_t ackWaitPolicy = 1;
    int32_t ackThrottlePolicy = 0;
    int32_t ackThrottleSleepUs = 1000;
};

// One transfer as the chunk loops see it.
struct CommandControllerCXPGrabber::Transfer {
    uint32_t channel;
    uint64_t address;
    // The caller's buffer at the current chunk; it advances together with address while remaining
    // shrinks.
    uint8_t* position;
    uint64_t remaining;
    // The whole request, which the chunk loop leaves unchanged.
    uint64_t size;
    uint64_t burstCount;
    HostTransferDirection direction;
    bool checkStatus;
    // The caller's option word, or null. Tag mode 3 writes it back, so it needs room for the whole
    // word.
    void* optionsOut;
    TransmitOptions options;
    // Largest chunk in bytes; PlanChunks makes sure it is not 0 when there is something to
    // transfer.
    uint64_t chunkLimit = 0;
    uint32_t timeoutUs = 0;
    uint8_t packetType = PKT_CONTROL_COMMAND_ID_NO_TAG;
    // The chunk in flight.
    uint64_t chunk = 0;
    // Drawn once per chunk; a repeat goes out with the tag of the first send.
    uint8_t tag = 0;
    bool timedOut = false;
    // The outcome as it stood when the chunk stopped waiting; a late answer does not change it.
    uint8_t ackCode = ACK_INVALID;
    int32_t errorCode = 0;
};

// ---- construction, Init, heartbeat throttling, known addresses ----------------------------------------

CommandControllerCXPGrabber::CommandControllerCXPGrabber(VNHW_HANDLE_STRUCT& record, const Json::Value& element)
    : CommandController(record, element), m_cxp(new CommandControllerCXPPimpl) {
    m_channelCount = kMaxChannels;
}

CommandControllerCXPGrabber::~CommandControllerCXPGrabber() {
    VNLOG(Poco::Message::PRIO_INFORMATION, "LongestWaitingTimeUS: %ldus",
          static_cast<long>(m_cxp->longestWaitingUs.load()));
}

VNHWSTATUS CommandControllerCXPGrabber::Init() {
    // Set again because the base class's Init may replace it with the count the board reports; a
    // renewed Init thus starts from the full table.
    m_channelCount = kMaxChannels;
    const VNHWSTATUS status = CommandController::Init();
    // The callback leads a received packet back to RxMsgHandler through the global handle table.
    if (status == HW_OK) m_space.receive = HW_PROCESS_RX_IMPL;
    return status;
}

VNHWSTATUS CommandControllerCXPGrabber::GetHeartbeatsThrottling(uint32_t* value) {
    if (m_status != HW_OK || value == nullptr) {
        const VNHWSTATUS status = m_status != HW_OK ? m_status : HW_INVALID_VALUE;
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", status);
        return status;
    }
    // Channel 0 answers for the board, since SetHeartbeatsThrottling writes the same value to each
    // channel.
    return ReadRegisters(kFifoBar, uint64_t{m_space.channels[0].command_base_rx} + kHeartbeatThrottlingOffset, value,
                         1);
}

VNHWSTATUS CommandControllerCXPGrabber::SetHeartbeatsThrottling(uint32_t value) {
    if (m_status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", m_status);
        return m_status;
    }
    VNHWSTATUS status = HW_OK;
    for (uint32_t c = 0; c < m_channelCount && c < kMaxChannels; ++c) {
        status = WriteRegister32(kFifoBar, uint64_t{m_space.channels[c].command_base_rx} + kHeartbeatThrottlingOffset,
                                 value);
        if (status != HW_OK)
            VNLOG(Poco::Message::PRIO_ERROR, "Heartbeat throttling not written on channel %u (0x%X)", c, status);
    }
    return status;
}

// Two names matter: the register that holds the option word of later transfers and the one with
// the command timeout. Other names change nothing, and registering 0 switches the lookup off
// again.
void CommandControllerCXPGrabber::RegisterKnownAddress(const std::string& name, int64_t address) {
    if (address == 0) VNLOG(Poco::Message::PRIO_WARNING, "The address of the parameter '%s' is set to 0", name.c_str());
    if (name == "CxpRemoteTransferAllOptions") m_cxp->transferOptionsAddress = address;
    if (name == "DeviceLinkCommandTimeout") m_cxp->linkTimeoutAddress = address;
}

// A link beyond the table yields 0 instead of an error.
uint8_t CommandControllerCXPGrabber::DefaultPacketType(uint32_t channel) const {
    return channel < kMaxChannels ? m_cxp->waiting[channel]->m_defaultPktType.load() : 0;
}

int64_t CommandControllerCXPGrabber::LongestWaitingTimeUS() const { return m_cxp->longestWaitingUs.load(); }

// ---- receiving ----------------------------------------------------------------------------------------

int HW_PROCESS_RX_IMPL(VN_RX_DATA* received) {
    if (received == nullptr) return 0;
    // A handle below the base wraps round in unsigned arithmetic, so the one comparison rejects it
    // too.
    const uint32_t slot = received->deviceHandle - VNHW_HANDLE_BASE;
    if (slot >= VNHW_MAX_DEVICES) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    VNHW_HANDLE_STRUCT& record = HW_HANDLE_ARRAY[slot];
    if (record.boardEntry == nullptr) return HW_DEVICE_NOT_OPEN;
    if (record.boardEntry->driverTable == nullptr) return HW_CANNOT_LOAD_LIBRARY;
    // On a board without a command controller the packet is dropped and the result is still 0.
    if (record.commandController) record.commandController->RxMsgHandler(received);
    return 0;
}

// Sorts a packet by type. Tagged and untagged acknowledges share a handler, which reads both at
// the same offsets; a type not named here is ignored with 0.
int CommandControllerCXPGrabber::RxMsgHandler(VN_RX_DATA* received) {
    if (received == nullptr) return 0;
    switch (received->packetType) {
    case PKT_CONTROL_ACK_ID_NOTAG:
    case PKT_CONTROL_ACK_ID_TAG: return AckMsgHandler(received);
    case PKT_EVENT: return Cxp2EventMsgHandler(received);
    case PKT_HEARTBEAT: return HeartbeatMsgHandler(received);
    default: return 0;
    }
}

// Finds the link an acknowledge belongs to. Null means no message, a link beyond the table or a
// packet too short to hold a code, so a handler may read the tag and code bytes once this has
// succeeded.
WaitingChannel* CommandControllerCXPGrabber::WaitingChannelOf(const VN_RX_DATA* received) {
    if (received == nullptr || received->message == nullptr || received->channel >= kMaxChannels) return nullptr;
    if (received->length < CXP_ACK_CODE_ONLY_LENGTH_TAGGED) return nullptr;
    return m_cxp->waiting[received->channel].get();
}

// Moves the data of a final acknowledge into the armed buffer. The result tells whether this link
// was waiting for data, and crcError tells whether the packet can be believed; a caller needs
// both.
bool CommandControllerCXPGrabber::CopyAckData(WaitingChannel& w, const VN_RX_DATA& received, uint32_t channel,
                                              bool& crcError, bool secondGeneration) {
    std::lock_guard<VN_FlexMutex> lock(w.dataPointerLock);
    const uint8_t* message = received.message;
    // A packet too short for a size word gets 0xFFFFFFFF, which the check below treats as not
    // fitting.
    const uint32_t size =
        received.length >= CXP_ACK_DATA_OFFSET ? ReadBigEndian32(message + CXP_ACK_SIZE_OFFSET) : 0xFFFFFFFF;
    // The size comes from the camera: it must fit the packet, CRC word included.
    const uint64_t crcAt = CXP_ACK_DATA_OFFSET + ((uint64_t{size} + 3) & ~uint64_t{3});
    // A size of 5 is padded to 8, so the CRC word lies at CXP_ACK_DATA_OFFSET + 8. The 64-bit sum
    // does not wrap even for a size close to 4 GiB.
    if (size == 0xFFFFFFFF || crcAt + CXP_CRC_WORD_SIZE > received.length) {
        VNLOG(Poco::Message::PRIO_ERROR, "ACK_FINAL_DATA on channel %u: data size %u does not fit its %u bytes",
              channel, size, received.length);
        crcError = true;
        // Nothing is copied and the buffer stays armed; the result still says whether data were
        // wanted.
        return w.dataPointer != nullptr;
    }
    const uint32_t receivedCrc = ReadWord(message + crcAt);
    // A CRC word of 0 is not compared; another value has to equal the calculated CRC in
    // received.value.
    crcError = receivedCrc != 0 && receivedCrc != received.value;
    if (crcError && secondGeneration)
        VNLOG(Poco::Message::PRIO_ERROR, "CRC Error: receivedCRC %x, calculatedCRC %x", receivedCrc, received.value);
    else if (crcError)
        VNLOG(Poco::Message::PRIO_ERROR, "CRC Error on channel %u: receivedCRC %x, calculatedCRC %x", channel,
              receivedCrc, received.value);
    if (w.dataPointer == nullptr) return false;
    // A read of 96 bytes answered with 64 copies 64, and one answered with 128 copies 96, so the
    // chunk's part of the buffer is not overrun.
    w.dataSize = std::min<uint64_t>(w.dataSize, size);
    // Data with a wrong CRC are copied as well. Where the status is checked, crcError makes the
    // attempt count as failed, and a repeat writes over them.
    std::memcpy(w.dataPointer, message + CXP_ACK_DATA_OFFSET, w.dataSize);
    // A second answer to the same send finds no buffer and cannot write.
    w.dataPointer = nullptr;
    return true;
}

// The end of the notification step: the throttle sleep of the receive path.
void CommandControllerCXPGrabber::AfterNotify(uint32_t channel) {
    VNLOG(Poco::Message::PRIO_DEBUG, "waitingChannel.cv.notify_one() done for channel %u", channel);
    // Both generations get here with the waiting channel's mutex released, so the sleep holds up
    // the receive path but not the sender just woken.
    if (m_cxp->ackThrottlePolicy == 1) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Going to sleep 'AckThrottleSleepingUs' == %d us...",
              m_cxp->ackThrottleSleepUs);
        SleepMicroseconds(m_cxp->ackThrottleSleepUs);
    }
}

// The outcome is recorded under the waiting channel's mutex, together with the wake-up, so that the
// sender never sees the code of an acknowledge whose data are not yet copied.
int CommandControllerCXPGrabber::AckMsgHandler(VN_RX_DATA* received) {
    WaitingChannel* found = WaitingChannelOf(received);
    if (found == nullptr) return -1;
    WaitingChannel& w = *found;
    const uint32_t channel = received->channel;
    const uint8_t code = received->message[CXP_ACK_CODE_OFFSET];
    const uint8_t tag = received->message[0];
    const uint32_t dataSize = AckDataSize(*received);
    VNLOG_SCOPE_MSG(scope, "nChannel #%u, Tag 0x%02X, ack_code 0x%x, data_size %u", channel, tag, code, dataSize);
    bool crcError = false;
    uint32_t wait = 0;
    // With policy 0 the acknowledge leaves no trace: the sender is not woken and its current wait
    // runs on.
    if (code == ACK_WAIT && m_cxp->ackWaitPolicy == 0) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning 0, WARNING: Ignoring ACK_WAIT due to setting "
                         "'VNHWLib.CxpControl.Waiting.AckWaitPolicy'");
        return 0;
    }
    if (code == ACK_TENTATIVE) wait = kTentativeWaitUs;
    // The data word counts milliseconds: 250 becomes 250000 us. A packet too short to hold it
    // leaves wait at 0 and the earlier m_Wait in force.
    if (code == ACK_WAIT && m_cxp->ackWaitPolicy == 1 && received->length >= CXP_ACK_DATA_OFFSET + 4)
        wait = ReadBigEndian32(received->message + CXP_ACK_DATA_OFFSET) * 1000u;
    // Data that no buffer waits for, on a write or after an earlier answer took it, are recorded
    // as an outcome but wake nobody; a sender still waiting runs on to its timeout.
    if (code == ACK_FINAL_DATA && !CopyAckData(w, *received, channel, crcError)) {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.errorCode = crcError ? kErrorAckCrc : kErrorNone;
        w.u8arrAckCode = code;
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning -1, ACK_FINAL_DATA: No data expected by waitingChannel on channel %d",
                         static_cast<int>(channel));
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.errorCode = crcError ? kErrorAckCrc : kErrorNone;
        w.u8arrAckCode = code;
        // Codes that ask for no extra time leave the wait as it was.
        if (wait != 0) w.m_Wait = wait;
        w.m_bWaitingForCvNotify = false;
        w.cv.notify_one();
    }
    AfterNotify(channel);
    VNLOG_SCOPE_EXIT(scope, scope.priority, "Returning 0, nChannel #%u, Tag 0x%02X, ack_code 0x%x, data_size %u",
                     channel, tag, code, dataSize);
    return 0;
}

int CommandControllerCXPGrabber::HeartbeatMsgHandler(VN_RX_DATA* received) {
    const uint32_t level = HeartbeatLogLevel();
    if (IsLoggingPriority(level))
        VNLOG_AT_LEVEL(level, "Heartbeat on channel %u", received != nullptr ? received->channel : 0u);
    if (received == nullptr || received->message == nullptr || received->length < CXP_HEARTBEAT_LENGTH) return 0;
    VN_CXP_HEARTBEAT_RECORD heartbeat{};
    // Words 0 to 3 carry the connection id and words 4 to 11 the time stamp, so the second group
    // starts at byte 4 * 4 = 16.
    heartbeat.hostConnectionId = static_cast<uint32_t>(FirstBytesOfWords(received->message, 4));
    heartbeat.deviceTimeStamp = FirstBytesOfWords(received->message + 16, 8);
    m_record.CallHwCxpCmdCallbacks(PKT_HEARTBEAT, &heartbeat);
    return 0;
}

int CommandControllerCXPGrabber::Cxp2EventMsgHandler(VN_RX_DATA* received) {
    VNLOG_SCOPE(scope);
    if (received == nullptr || received->message == nullptr || received->length < CXP_EVENT_DATA_OFFSET) return 0;
    const uint8_t* bytes = received->message;
    VN_CXP_EVENT_RECORD event{};
    event.id = static_cast<uint32_t>(FirstBytesOfWords(bytes, 4));
    event.tag = bytes[CXP_EVENT_TAG_OFFSET];
    // The count is in 32-bit words and arrives as two bytes, high one first, each in a word of its
    // own.
    event.size = static_cast<uint16_t>(FirstBytesOfWords(bytes + CXP_EVENT_COUNT_HIGH_OFFSET, 2));
    // The size comes from the camera: copy no more than the packet holds and the record takes.
    const uint64_t wanted = std::min<uint64_t>(uint64_t{event.size} * 4, sizeof event.data);
    // The length check at the top keeps this subtraction from going below 0. An event of 10 words
    // wants 40 bytes; if the packet holds 24 after its header, 24 are copied, an error is logged
    // and the rest of the zeroed record stays 0.
    const uint64_t copied = std::min<uint64_t>(wanted, received->length - CXP_EVENT_DATA_OFFSET);
    if (copied < wanted)
        VNLOG(Poco::Message::PRIO_ERROR, "Event of %u words on channel %u carries only %lu bytes", event.size,
              received->channel, static_cast<unsigned long>(copied));
    std::memcpy(event.data, bytes + CXP_EVENT_DATA_OFFSET, copied);
    m_record.CallHwCxpCmdCallbacks(PKT_EVENT, &event);
    return 0;
}

// ---- the transfer -------------------------------------------------------------------------------------

// The scope of one transfer, opened once its options are read: the request as it will be carried out.
#define VNLOG_TRANSFER_SCOPE(var, t, timeout8ns)                                                                    \
    VNLOG_SCOPE_MSG(var,                                                                                            \
                    "nChannel #%u, %s address 0x%lX, size %lX, timeout8nsec %u, burstCount %zu, bCheckStatus: %s, " \
                    "debugValue %016lx",                                                                            \
                    (t).channel, (t).direction == DeviceToHost ? "Reading" : "Writing",                             \
                    static_cast<unsigned long>((t).address), static_cast<unsigned long>((t).size), (timeout8ns),    \
                    static_cast<size_t>((t).burstCount), (t).checkStatus ? "yes" : "no",                            \
                    static_cast<unsigned long>((t).options.word))

// Turns the burst count into a chunk size, keeping 32 bytes back from larger bursts: 256 gives
// 224, and 1056 or more gives 1024. An unknown count gives 96, while 32 or less is used as it is.
// The option's maximum can lower the result but not raise it.
uint64_t CommandControllerCXPGrabber::ChunkLimit(uint64_t burstCount, uint32_t chunkSizeMax) {
    uint64_t limit = burstCount;
    if (burstCount == kUnknownBurstCount)
        limit = 96;
    else if (burstCount >= 1056)
        limit = 1024;
    else if (burstCount > 32)
        limit = burstCount - 32;
    if (chunkSizeMax != 0 && chunkSizeMax < limit) limit = chunkSizeMax;
    return limit;
}

// The low byte of a 0x14xx status is the camera's own code, so the reason for a refusal can be
// read from the result. Codes outside the listed ranges become HW_UNKNOWN_ERROR.
VNHWSTATUS CommandControllerCXPGrabber::StatusOfAck(uint8_t ackCode) {
    if (ackCode == ACK_FINAL_DATA || ackCode == ACK_FINAL_NO_DATA) return HW_OK;
    if ((ackCode >= ACK_INVALID_ADDR && ackCode <= ACK_MALFORMED_PACKET) || ackCode == ACK_CRC_ERROR)
        return static_cast<VNHWSTATUS>(0x1400 + ackCode);
    return HW_UNKNOWN_ERROR;
}

// Checks the request and fetches what the registers say about it. It runs first because the chunk
// size, timeout and packet type derive from what it reads. A null buffer passes when the size is
// 0.
VNHWSTATUS CommandControllerCXPGrabber::Prepare(Transfer& t) {
    if (m_status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", m_status);
        return m_status;
    }
    if (t.channel >= kMaxChannels || (t.size > 0 && t.position == nullptr)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Link %u or buffer not usable, Returning error HW_INVALID_VALUE (0x%X)",
              t.channel, HW_INVALID_VALUE);
        return HW_INVALID_VALUE;
    }
    // Acknowledges arrive only by interrupt: connect the board's interrupt delivery, which opening the board
    // leaves to the first user that needs it.
    VNHW_LazyInterruptEnable(m_record);
    CommandControllerCXPPimpl& p = *m_cxp;
    const VNHWHANDLE handle(m_record.handle);
    // If the option word cannot be read, the transfer goes on with at most two sends per wait.
    if (p.transferOptionsAddress != 0 &&
        VNHW_LogicalRegisterReadByte(handle, static_cast<uint64_t>(p.transferOptionsAddress), &t.options.word, 8) !=
            HW_OK)
        t.options.SetMaxRetries(2);
    if (p.linkTimeoutAddress != 0) {
        uint32_t ticks = 0;
        if (VNHW_LogicalRegisterReadByte(handle, static_cast<uint64_t>(p.linkTimeoutAddress), &ticks, 4) != HW_OK)
            ticks = 0;
        // 50000000 ticks give 400000 us. A register that is unreadable or 0 gives 0 here, which
        // TimeoutUs replaces with its fallback.
        p.defaultTimeoutUs = ticks / kNanosecondsPer8nsTick;
    }
    // The outcome of a link reset is not checked, so a missing answer does not fail the transfer.
    if (t.address == kLinkResetRegister) t.checkStatus = false;
    return HW_OK;
}

// Settles the chunk size before anything is sent. An address that is not a multiple of 4 is
// reported in the log and the transfer goes on.
VNHWSTATUS CommandControllerCXPGrabber::PlanChunks(Transfer& t) {
    VNLOG(Poco::Message::PRIO_DEBUG,
          "DebugParams: PostChunkSleep: %u, ChunkSizeMax: %u, Tags: %u, MaxRetries: %u, CmdThrottle: %u",
          t.options.PostChunkSleep(), t.options.ChunkSizeMax(), t.options.Tags(), t.options.MaxRetries(),
          t.options.CmdThrottle());
    if (t.address % 4 != 0)
        VNLOG(Poco::Message::PRIO_WARNING,
              "Unaligned transfer request on channel=%u, %s %s for address 0x%lX with size %lX", t.channel,
              t.direction == HostToDevice ? "Writing" : "Reading",
              t.checkStatus ? "with checking status" : "without checking status", static_cast<unsigned long>(t.address),
              static_cast<unsigned long>(t.size));
    t.chunkLimit = ChunkLimit(t.burstCount, t.options.ChunkSizeMax());
    // With a chunk size of 0 the remaining count would not shrink and the chunk loop would not
    // end.
    if (t.chunkLimit == 0 && t.size > 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Burst count 0 on channel %u, Returning error HW_INVALID_VALUE (0x%X)",
              t.channel, HW_INVALID_VALUE);
        return HW_INVALID_VALUE;
    }
    return HW_OK;
}

// Timeout, packet type and the injected CRC errors, after Prepare's checks.
namespace {

// 12500000 ticks become 100000 us. Fewer than 125 ticks round down to 0, as may the default; the
// fallback steps in because the first generation does not wait at all when the wait time is 0.
uint32_t TimeoutUs(uint32_t timeout8ns, uint32_t defaultUs) {
    const uint32_t us = timeout8ns == kDefaultTimeout8ns ? defaultUs : timeout8ns / kNanosecondsPer8nsTick;
    return us == 0 ? kFallbackTimeoutUs : us;
}

}  // namespace

// Starts a new chunk. The tag and the waiting total are set here and not in RearmChunk, so the
// repeats of a chunk share one tag and one waiting limit.
void CommandControllerCXPGrabber::ArmChunk(Transfer& t, WaitingChannel& w, uint64_t chunk) {
    t.chunk = chunk;
    t.tag = m_space.channels[t.channel].tag.fetch_add(1);
    w.totalWaiting = 0;
    RearmChunk(t, w);
}

// Arms the waiting channel for one send of the chunk in flight, the first or a repeat: a repeat of a read
// must find the buffer again, since the answer to the previous send may have taken and cleared it.
void CommandControllerCXPGrabber::RearmChunk(Transfer& t, WaitingChannel& w) {
    // The old code has to go before the command is sent, or a timeout would be judged by the
    // previous answer.
    w.u8arrAckCode = kAckNotArrived;
    w.m_Wait = t.timeoutUs;
    std::lock_guard<VN_FlexMutex> lock(w.dataPointerLock);
    w.dataPointer = t.direction == DeviceToHost ? t.position : nullptr;
    w.dataSize = t.direction == DeviceToHost ? t.chunk : 0;
}

// Sends the chunk's command, honouring the options' command throttle.
void CommandControllerCXPGrabber::Send(Transfer& t, WaitingChannel& w) {
    // A throttle of 5 ms keeps 5 ms between the end of one send and the start of the next on this
    // link. The sleep happens under the lock the caller holds, so an acknowledge handler may have
    // to wait for it.
    const uint32_t throttleMs = t.options.CmdThrottle();
    if (throttleMs != 0) {
        const auto now = Clock::now();
        if (now < w.nextTransmit) {
            const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(w.nextTransmit - now).count();
            VNLOG(Poco::Message::PRIO_DEBUG, "going to sleep %ld ms till next TX ...", static_cast<long>(us / 1000));
            SleepMicroseconds(us);
            VNLOG(Poco::Message::PRIO_DEBUG, "Good morning!");
        }
    }
    const CMD_CODES command = t.direction == HostToDevice ? CMD_MEM_WR : CMD_MEM_RD;
    cxp_control_tx_handler(&m_space, static_cast<int>(t.channel), t.packetType, command, t.position,
                           static_cast<uint32_t>(t.address), static_cast<uint32_t>(t.chunk), t.tag);
    if (throttleMs != 0) {
        w.nextTransmit = Clock::now() + std::chrono::milliseconds(throttleMs);
        VNLOG(Poco::Message::PRIO_DEBUG, "Will block (throttle) next TX till minimum %ld ms from now",
              static_cast<long>(throttleMs));
    }
}

// Runs after each chunk, failed or not: it lets writes to two special registers change the link's
// packet type and then moves the transfer on. It goes by the outcome saved in t, since a late
// answer may have altered the waiting channel.
void CommandControllerCXPGrabber::FinishChunk(Transfer& t, WaitingChannel& w) {
    const uint8_t ack = t.ackCode;
    if (t.direction == HostToDevice && t.address == kVersionUsedRegister) {
        // The position still points at this chunk's data here, so the value has to be read before
        // the advance below.
        const uint32_t value =
            t.size >= 4 && ack == ACK_FINAL_NO_DATA ? ReadBigEndian32(t.position) : kUnknownVersionValue;
        VNLOG(Poco::Message::PRIO_INFORMATION, "Writing %ld bytes, value 0x%08x, to DEVICE_CXP_USED_REG %sACCEPTED",
              static_cast<long>(t.chunk), value, ack == ACK_FINAL_NO_DATA ? "" : "NOT ");
        // Only an accepted version write changes the type; a refused one leaves the link talking
        // as before.
        if (ack == ACK_FINAL_NO_DATA) {
            w.m_defaultPktType =
                value >= kTaggedFromVersion ? PKT_CONTROL_COMMAND_ID_TAG : PKT_CONTROL_COMMAND_ID_NO_TAG;
            VNLOG(Poco::Message::PRIO_INFORMATION, "new waitingChannel.m_defaultPktType: 0x%02X",
                  w.m_defaultPktType.load());
        }
    } else if (t.direction == HostToDevice && t.address == kLinkResetRegister) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Writing to DEVICE_LINKRESET_REG %sACCEPTED",
              ack == ACK_FINAL_NO_DATA ? "" : "NOT ");
        // Set whatever the answer was, unlike after a version write: later commands go out
        // untagged unless their options say otherwise.
        w.m_defaultPktType = PKT_CONTROL_COMMAND_ID_NO_TAG;
        VNLOG(Poco::Message::PRIO_INFORMATION, "waitingChannel.m_defaultPktType reset to: 0x%02X",
              w.m_defaultPktType.load());
    }
    // With a limit of 224 bytes, a transfer of 500 runs as chunks of 224, 224 and 52.
    t.address += t.chunk;
    t.position += t.chunk;
    t.remaining -= t.chunk;
    if (t.options.PostChunkSleep() != 0) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Going to sleep 'PostChunkSleep' == %u us...", t.options.PostChunkSleep());
        SleepMicroseconds(t.options.PostChunkSleep());
    }
}

namespace {

// Clears the waiting channel's buffer when a chunk ends, however it ends: a late ACK_FINAL_DATA must never
// write into a buffer the caller has got back.
class DataPointerReset {
public:
    explicit DataPointerReset(WaitingChannel& w) : m_w(w) {}
    ~DataPointerReset() {
        // This is the lock CopyAckData holds, so a copy in progress is finished before the buffer
        // goes back to the caller.
        std::lock_guard<VN_FlexMutex> lock(m_w.dataPointerLock);
        m_w.dataPointer = nullptr;
        m_w.dataSize = 0;
    }

private:
    WaitingChannel& m_w;
};

}  // namespace

// First generation. The steps build on each other: Prepare reads the options, PlanChunks takes the
// chunk size from them, and ApplyOptions uses up those that apply once. When one of the first two
// fails, nothing has been sent.
VNHWSTATUS CommandControllerCXPGrabber::RemotePortTransfer(uint32_t channel, uint64_t address, void* buffer,
                                                           uint64_t size, uint64_t burstCount, uint32_t timeout8ns,
                                                           HostTransferDirection direction, bool checkStatus,
                                                           void* options) {
    Transfer t{channel, address,          static_cast<uint8_t*>(buffer), size, size, burstCount, direction, checkStatus,
               options, TransmitOptions{}};
    const VNHWSTATUS prepared = Prepare(t);
    if (prepared != HW_OK) return prepared;
    VNLOG_TRANSFER_SCOPE(scope, t, timeout8ns);
    const VNHWSTATUS planned = PlanChunks(t);
    if (planned != HW_OK) return planned;
    // Computed after Prepare, which may just have replaced the default timeout.
    t.timeoutUs = TimeoutUs(timeout8ns, m_cxp->defaultTimeoutUs);
    ApplyOptions(t, *m_cxp->waiting[channel]);
    const VNHWSTATUS result = TransferChunks(t);
    VNLOG_SCOPE_EXIT(
        scope, result == HW_OK ? Poco::Message::PRIO_TRACE : Poco::Message::PRIO_ERROR,
        "Returning res, nChannel #%u, VNHWSTATUS 0x%X, bCheckStatus: %s, bTimeout(%uus): %s, AckCode: 0x%X", channel,
        result, t.checkStatus ? "yes" : "no", t.timeoutUs, t.timedOut ? "yes" : "no",
        m_cxp->waiting[channel]->u8arrAckCode.load());
    return result;
}

// Puts the options into effect for this transfer and removes the one-time ones, so that the next
// transfer does not apply them again.
void CommandControllerCXPGrabber::ApplyOptions(Transfer& t, WaitingChannel& w) {
    t.packetType = w.m_defaultPktType;
    // Mode 1 sends with tags, mode 2 without and with the tag counter back at 0, and mode 3 with
    // tags counting from 0. Another value keeps the link's own packet type.
    switch (t.options.Tags()) {
    case 1: t.packetType = PKT_CONTROL_COMMAND_ID_TAG; break;
    case 2:
        m_space.channels[t.channel].tag = 0;
        t.packetType = PKT_CONTROL_COMMAND_ID_NO_TAG;
        break;
    case 3:
        m_space.channels[t.channel].tag = 0;
        t.packetType = PKT_CONTROL_COMMAND_ID_TAG;
        // Mode 3 becomes mode 1 in the caller's word, so passing the same options again goes on
        // counting instead of starting at 0.
        t.options.SetTags(1);
        if (t.optionsOut != nullptr) std::memcpy(t.optionsOut, &t.options.word, sizeof t.options.word);
        break;
    default: break;
    }
    const uint32_t ackErrors = t.options.InjectAckCrcErrors();
    const uint32_t cmdErrors = t.options.InjectCmdCrcErrors();
    // Both counts are set together, even if one of them is 0, and then cleared in the option
    // register. Left there, they would inject errors into each later transfer.
    if (ackErrors != 0 || cmdErrors != 0) {
        cxp_control_SetInjectAckCrcErrors(&m_space, static_cast<int>(t.channel), ackErrors);
        cxp_control_SetInjectCmdCrcErrors(&m_space, static_cast<int>(t.channel), cmdErrors);
        w.injectedAckCrcErrors = ackErrors;
        w.injectedCmdCrcErrors = cmdErrors;
        t.options.ClearInjections();
        if (m_cxp->transferOptionsAddress != 0)
            VNHW_LogicalRegisterWriteByte(VNHWHANDLE(m_record.handle),
                                          static_cast<uint64_t>(m_cxp->transferOptionsAddress), &t.options.word, 8);
    }
    if (t.options.word != 0)
        VNLOG(Poco::Message::PRIO_DEBUG, "ChunkPostSleep: %lu, ChunkSizeMax: %u => burstCount: %zu, CpxTags: 0x%X",
              static_cast<unsigned long>(t.options.PostChunkSleep()), t.options.ChunkSizeMax(),
              static_cast<size_t>(t.chunkLimit), t.packetType);
}

// Has to run before the chunk is armed again, because it reads the code and error of the failed
// attempt, which arming overwrites. The checks for 0 keep the countdowns from wrapping.
void CommandControllerCXPGrabber::LogRepeat(const Transfer& t, WaitingChannel& w, uint32_t attempt) {
    if (w.errorCode == kErrorAckCrc && w.injectedAckCrcErrors != 0) {
        --w.injectedAckCrcErrors;
        VNLOG(Poco::Message::PRIO_WARNING, "%s, %u more injected ACK CRC errors expected", "ACK CRC error",
              w.injectedAckCrcErrors);
    }
    if (w.u8arrAckCode == ACK_CRC_ERROR && w.injectedCmdCrcErrors != 0) {
        --w.injectedCmdCrcErrors;
        VNLOG(Poco::Message::PRIO_WARNING, "%s, %u more injected CMD CRC errors expected", "CMD CRC error",
              w.injectedCmdCrcErrors);
    }
    VNLOG(Poco::Message::PRIO_WARNING,
          "Re-%s on CH:%u, addr: 0x%lX, %u time, m_bWaitingForCvNotify: %s, ErrorCode: %d, bTimeout(%uus): %s, "
          "AckCode: 0x%X",
          t.direction == DeviceToHost ? "Reading" : "Writing", t.channel, static_cast<unsigned long>(t.address),
          attempt, w.m_bWaitingForCvNotify ? "true" : "false", w.errorCode.load(), t.timeoutUs,
          t.timedOut ? "true" : "false", w.u8arrAckCode.load());
    // After a timeout the transmit FIFO's status goes to the log too, which helps to tell a
    // command that did not leave from an answer that did not come.
    if (t.timedOut)
        cxp_control_rx_log_status(&m_space, m_space.channels[t.channel].command_base_tx, static_cast<int>(t.channel));
}

// The order decides: an unchecked transfer succeeds whatever happened, and a timeout comes before
// the codes, since without an answer they say nothing about this send.
VNHWSTATUS CommandControllerCXPGrabber::ResultOf(const Transfer& t) const {
    if (!t.checkStatus) return HW_OK;
    if (t.timedOut) return HW_TIMEOUT;
    if (t.errorCode == kErrorAckCrc) return static_cast<VNHWSTATUS>(0x1402);
    if (t.errorCode == kErrorPending) return HW_UNKNOWN_ERROR;
    return StatusOfAck(t.ackCode);
}

// Has to be called with the waiting channel's mutex held, so that code and error come from the
// same answer.
void CommandControllerCXPGrabber::TakeOutcome(Transfer& t, WaitingChannel& w) {
    t.ackCode = w.u8arrAckCode;
    t.errorCode = w.errorCode;
}

// First generation: per chunk, wait for the answer and repeat the command within MaxRetries waits; a
// tentative or wait acknowledge extends the wait until the chunk's waiting limit.
VNHWSTATUS CommandControllerCXPGrabber::TransferChunks(Transfer& t) {
    CommandControllerCXPPimpl& p = *m_cxp;
    WaitingChannel& w = *p.waiting[t.channel];
    const bool outer = UseOuterLock();
    // A chunk is tried once even when the options allow no retry.
    const uint32_t maxTries = std::max<uint32_t>(1, t.options.MaxRetries());
    VNHWSTATUS result = HW_OK;
    while (t.remaining > 0) {
        // Declared before the lock and so destroyed after it: the mutex is free by the time the
        // buffer is withdrawn.
        DataPointerReset reset(w);
        std::unique_lock<std::mutex> lock(w.mutex, std::defer_lock);
        // With the outer lock the mutex is held from arming through sending, and wait_for is what
        // releases it. An answer that arrives early waits at the mutex and is recorded once this
        // thread is ready for it.
        if (outer) {
            lock.lock();
            w.m_bWaitingForCvNotify = true;
        }
        ArmChunk(t, w, std::min(t.remaining, t.chunkLimit));
        // The time an acknowledge kept the chunk waiting runs from the command (or the acknowledge
        // before it) to the moment this thread takes it, whether this thread was already waiting when it
        // came or was held back before its wait: a late acknowledge counts as late.
        Clock::time_point waitingSince = Clock::now();
        Send(t, w);
        t.timedOut = false;
        // Each turn is one period of waiting; a tentative or wait acknowledge leads to another
        // turn without sending the command again.
        while (w.m_Wait != 0) {
            VNLOG_SCOPE_MSG(waitScope, "while (waitingChannel.m_Wait) timeout %u, Tag 0x%02X", w.m_Wait.load(), t.tag);
            const uint32_t waitUs = w.m_Wait;
            if (!outer) lock.lock();
            w.m_bWaitingForCvNotify = true;
            // The count starts over in each waiting period. With three tries a period sees at most
            // two repeats, since the last failure is not followed by a send.
            uint32_t tries = 0;
            int64_t elapsed = 0;
            while (w.m_bWaitingForCvNotify && tries < maxTries) {
                const auto start = Clock::now();
                w.cv.wait_for(lock, std::chrono::microseconds(waitUs), [&w] { return !w.m_bWaitingForCvNotify; });
                const auto woke = Clock::now();
                p.NoteWait(MicrosecondsBetween(start, woke));
                elapsed = MicrosecondsBetween(waitingSince, woke);
                waitingSince = woke;
                // The flag is still set when no handler cleared it in time, which is what a
                // timeout means here.
                t.timedOut = w.m_bWaitingForCvNotify;
                VNLOG(Poco::Message::PRIO_DEBUG, "waitingChannel.cv.wait_for() exited for channel %u. timeout: %s",
                      t.channel, t.timedOut ? "true" : "false");
                ++tries;
                // Codes from ACK_INVALID_ADDR upwards are error answers, so they are repeated just
                // like a timeout or a CRC error found by the host.
                const bool failed = t.timedOut || w.errorCode != kErrorNone || w.u8arrAckCode >= ACK_INVALID_ADDR;
                if (t.checkStatus && failed && tries < maxTries) {
                    LogRepeat(t, w, tries);
                    w.errorCode = kErrorNone;
                    RearmChunk(t, w);
                    // RearmChunk has just stored the plain timeout; a repeat keeps the time this
                    // period began with.
                    w.m_Wait = waitUs;
                    waitingSince = Clock::now();
                    Send(t, w);
                    // The failed answer cleared the flag; left that way, the loop would end before
                    // anyone waited for the repeat.
                    w.m_bWaitingForCvNotify = true;
                }
                VNLOG(Poco::Message::PRIO_DEBUG,
                      "bCheckStatus: %s, bTimeout(%uus): %s, ack_code 0x%x, m_bWaitingForCvNotify: %s, "
                      "wait_errorCode: %d, wait_tries: %d, max_tries: %d",
                      t.checkStatus ? "yes" : "no", waitUs, t.timedOut ? "yes" : "no", w.u8arrAckCode.load(),
                      w.m_bWaitingForCvNotify ? "true" : "false", w.errorCode.load(), static_cast<int>(tries),
                      static_cast<int>(maxTries));
                // Without a status check one wait is enough, whatever came of it.
                if (!t.checkStatus) break;
            }
            TakeOutcome(t, w);
            if (!outer) lock.unlock();
            const uint8_t ack = t.ackCode;
            // The camera is still working on the command, so the wait starts again with the time
            // the handler stored. Only such prolonged waits count against the limit here, which by
            // default is 10000000 us, or 10 s per chunk.
            if (!t.timedOut && (ack == ACK_TENTATIVE || ack == ACK_WAIT)) {
                w.totalWaiting += elapsed;
                if (w.totalWaiting > p.waitingLimit) {
                    VNLOG(
                        Poco::Message::PRIO_ERROR,
                        "Total waiting time %ldus exceeded %ld limit, ACK_WAIT(or ACK_TENTATIVE) will now be rejected",
                        static_cast<long>(w.totalWaiting), static_cast<long>(p.waitingLimit));
                    break;
                }
                VNLOG(Poco::Message::PRIO_DEBUG, "waiting again %uus due to ACK_TENTATIVE or ACK_WAIT",
                      w.m_Wait.load());
                continue;
            }
            if (t.timedOut)
                cxp_control_rx_log_status(&m_space, m_space.channels[t.channel].command_base_rx,
                                          static_cast<int>(t.channel));
            break;
        }
        // Called before the result is looked at, because a link reset changes the packet type even
        // when the chunk failed.
        FinishChunk(t, w);
        result = ResultOf(t);
        // A failed chunk fails the transfer: the following chunks are not sent.
        if (result != HW_OK) break;
    }
    return result;
}

// ---- second generation --------------------------------------------------------------------------------

CommandControllerCXPGrabberV2::CommandControllerCXPGrabberV2(VNHW_HANDLE_STRUCT& record, const Json::Value& element)
    : CommandControllerCXPGrabber(record, element) {
    // Makes ProcessChannel empty the receive FIFO in one interrupt instead of taking a single
    // packet.
    EnableProcessAllCommandsInQueue(true);
}

CommandControllerCXPGrabberV2::~CommandControllerCXPGrabberV2() = default;

// Second generation's handler. Unlike the first, it holds the mutex from the check for an expected
// answer to the recorded outcome, and it sorts the codes into those that end a chunk, prolong it
// or allow a repeat.
int CommandControllerCXPGrabberV2::AckMsgHandler(VN_RX_DATA* received) {
    WaitingChannel* found = WaitingChannelOf(received);
    if (found == nullptr) return -1;
    WaitingChannel& w = *found;
    const uint32_t channel = received->channel;
    const uint8_t* message = received->message;
    const uint8_t code = message[CXP_ACK_CODE_OFFSET];
    const uint32_t dataSize = AckDataSize(*received);
    VNLOG_SCOPE_MSG(scope, "nChannel #%u, Tag 0x%02X, ack_code 0x%x, data_size %u", channel, message[0], code,
                    dataSize);
    std::unique_lock<std::mutex> lock(w.mutex);
    // A stray answer leaves the outcome of the chunk in flight untouched, and the sender is not
    // woken.
    if (!w.expectingAck) {
        // The first data bytes tell what the stray answer was about.
        const bool showData = dataSize != 0 && received->length >= CXP_ACK_DATA_OFFSET + 4;
        if (!showData) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                             "Returning -1, Not expecting ack by waitingChannel on channel=%u, ack code=0x%x", channel,
                             code);
        } else {
            const uint8_t* data = message + CXP_ACK_DATA_OFFSET;
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                             "Returning -1, Not expecting ack by waitingChannel on channel=%u, ack code=0x%x, ack "
                             "data=%0x %0x %0x %0x%s",
                             channel, code, data[0], data[1], data[2], data[3],
                             dataSize >= 5 ? " ... <more data> ..." : "");
        }
        return -1;
    }
    // Stays in place for the codes that set no error of their own below, such as a tentative
    // acknowledge, so the sender does not take them for success.
    w.errorCode = kErrorPending;
    w.u8arrAckCode = code;
    w.expectingAck = false;
    switch (code) {
    case ACK_FINAL_DATA: {
        bool crcError = false;
        // The copy is made under the mutex; dataPointerLock is taken inside it, in the same order
        // as when the sender arms a chunk.
        const bool expected = CopyAckData(w, *received, channel, crcError, true);
        w.errorCode = crcError ? kErrorAckCrc : kErrorNone;
        if (!expected) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                             "Returning -1, ACK_FINAL_DATA: No data expected by waitingChannel on channel %d",
                             static_cast<int>(channel));
            return -1;
        }
        break;
    }
    case ACK_FINAL_NO_DATA:
    // A channel reset counts as success like a final answer without data, which the transfer has
    // to allow for when it forms its result.
    case ACK_CHANNEL_RESET: w.errorCode = kErrorNone; break;
    case ACK_TENTATIVE:
        // Still expecting: the sender wakes, sees this and waits again for the new time without
        // sending.
        w.expectingAck = true;
        w.m_Wait = kTentativeWaitUs;
        break;
    case ACK_WAIT:
        if (m_cxp->ackWaitPolicy == 0) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                             "Returning 0, WARNING: Ignoring ACK_WAIT due to setting "
                             "'VNHWLib.CxpControl.Waiting.AckWaitPolicy'");
            return 0;
        }
        if (m_cxp->ackWaitPolicy == 1) {
            w.expectingAck = true;
            if (received->length >= CXP_ACK_DATA_OFFSET + 4)
                w.m_Wait = ReadBigEndian32(message + CXP_ACK_DATA_OFFSET) * 1000u;
            VNLOG(Poco::Message::PRIO_DEBUG, "New pending wait ack with vlaue %u usec", w.m_Wait.load());
        }
        break;
    case kAckNotArrived: VNLOG(Poco::Message::PRIO_WARNING, "u8arrAckCode wasn't initialized with new ack code"); break;
    default:
        // The two groups differ in what the sender does next: it gives up after a refusal, while a
        // reported size, packet or CRC error is worth another attempt.
        if (code >= ACK_INVALID_ADDR && code <= ACK_READ_FROM_WRITE_ONLY)
            w.errorCode = kErrorRefused;
        else if ((code >= ACK_SIZE_TOO_LARGE && code <= ACK_MALFORMED_PACKET) || code == ACK_CRC_ERROR)
            w.errorCode = kErrorReported;
        break;
    }
    w.m_bWaitingForCvNotify = false;
    // Released before the notification, so the woken sender does not run straight into a held
    // mutex.
    lock.unlock();
    w.cv.notify_one();
    AfterNotify(channel);
    return 0;
}

// Second generation: the whole transfer under the link's transfer lock; per chunk up to MaxRetries
// attempts (at least one), each waiting for as long as tentative and wait acknowledges extend it; the
// first failed chunk ends the transfer.
VNHWSTATUS CommandControllerCXPGrabberV2::RemotePortTransfer(uint32_t channel, uint64_t address, void* buffer,
                                                             uint64_t size, uint64_t burstCount, uint32_t timeout8ns,
                                                             HostTransferDirection direction, bool checkStatus,
                                                             void* options) {
    Transfer t{channel, address,          static_cast<uint8_t*>(buffer), size, size, burstCount, direction, checkStatus,
               options, TransmitOptions{}};
    const VNHWSTATUS prepared = Prepare(t);
    if (prepared != HW_OK) return prepared;
    VNLOG_TRANSFER_SCOPE(scope, t, timeout8ns);
    const VNHWSTATUS planned = PlanChunks(t);
    if (planned != HW_OK) return planned;
    t.timeoutUs = TimeoutUs(timeout8ns, m_cxp->defaultTimeoutUs);
    CommandControllerCXPPimpl& p = *m_cxp;
    WaitingChannel& w = *p.waiting[channel];
    // Taken after the checks, so a faulty request does not wait for a running transfer, and before
    // ApplyOptions, which changes the link's tag counter and injection counts.
    std::lock_guard<VN_FlexMutex::FastMux> transferLock(w.transferLock);
    ApplyOptions(t, w);
    const uint32_t attempts = std::max<uint32_t>(1, t.options.MaxRetries());
    VNHWSTATUS result = HW_OK;
    while (t.remaining > 0) {
        DataPointerReset reset(w);
        ArmChunk(t, w, std::min(t.remaining, t.chunkLimit));
        // Until an answer says otherwise the chunk counts as unanswered; an error left by the
        // previous chunk must not decide this one.
        w.errorCode = kErrorPending;
        t.timedOut = false;
        for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
            // The limit spans all attempts of a chunk, as ArmChunk alone resets the total.
            if (w.totalWaiting >= p.waitingLimit) break;
            std::unique_lock<std::mutex> lock(w.mutex);
            if (attempt > 0) {
                LogRepeat(t, w, attempt);
                RearmChunk(t, w);
                w.errorCode = kErrorPending;
                t.timedOut = false;
            }
            // Set under the mutex and before the send, so even an immediate answer finds it true.
            w.expectingAck = true;
            // As in the first generation, an acknowledge's waiting time runs from the command (or the
            // acknowledge before it) to the moment this thread takes it.
            Clock::time_point waitingSince = Clock::now();
            // The mutex stays locked during the send, and a handler gets in when wait_for releases
            // it; the flag set below is therefore in place before an answer can clear it.
            Send(t, w);
            while (w.expectingAck && w.totalWaiting < p.waitingLimit) {
                VNLOG_SCOPE_MSG(waitScope, "while (waitingChannel.m_Wait) timeout %u, Tag 0x%02X", w.m_Wait.load(),
                                t.tag);
                w.m_bWaitingForCvNotify = true;
                const auto start = Clock::now();
                const bool notified = w.cv.wait_for(lock, std::chrono::microseconds(w.m_Wait.load()),
                                                    [&w] { return !w.m_bWaitingForCvNotify; });
                const auto woke = Clock::now();
                p.NoteWait(MicrosecondsBetween(start, woke));
                // Timeouts count here as well, unlike in the first generation: with a timeout of
                // 400000 us the default limit of 10000000 us is used up after 25 of them.
                w.totalWaiting += MicrosecondsBetween(waitingSince, woke);
                waitingSince = woke;
                t.timedOut = !notified;
                VNLOG(Poco::Message::PRIO_DEBUG, "waitingChannel.cv.wait_for() exited for channel %u. timeout: %s",
                      channel, t.timedOut ? "true" : "false");
                if (notified && w.u8arrAckCode == kAckNotArrived)
                    VNLOG(Poco::Message::PRIO_WARNING,
                          "u8arrAckCode wasn't initialized with new ack code on address 0x%x",
                          static_cast<unsigned>(t.address));
                // An unchecked transfer waits once per chunk and takes whatever happened as
                // success, so the following chunks are still sent.
                if (!checkStatus) {
                    w.errorCode = kErrorNone;
                    break;
                }
                // expectingAck is still set after a timeout, so without this the loop would go on
                // waiting instead of letting the next attempt send again.
                if (t.timedOut) break;
            }
            TakeOutcome(t, w);
            // Success needs no further attempt and a refusal would not change; after other errors
            // the chunk is sent again while attempts are left.
            if (t.errorCode == kErrorNone || t.errorCode == kErrorRefused) break;
        }
        FinishChunk(t, w);
        result = ResultOf(t);
        // ResultOf knows just the two final codes as success. This line also accepts a channel
        // reset, which the handler recorded without an error.
        if (checkStatus && !t.timedOut && t.errorCode == kErrorNone) result = HW_OK;
        // Goes by the error and not by the status, which suits both modes: an unchecked chunk has
        // its error cleared after the wait and passes.
        if (t.errorCode != kErrorNone) break;
    }
    VNLOG_SCOPE_EXIT(
        scope, result == HW_OK ? Poco::Message::PRIO_TRACE : Poco::Message::PRIO_ERROR,
        "Returning res, nChannel #%u, VNHWSTATUS 0x%X, bCheckStatus: %s, bTimeout(%uus): %s, AckCode: 0x%X", channel,
        result, t.checkStatus ? "yes" : "no", t.timeoutUs, t.timedOut ? "yes" : "no", w.u8arrAckCode.load());
    return result;
}

#undef VNLOG_TRANSFER_SCOPE
