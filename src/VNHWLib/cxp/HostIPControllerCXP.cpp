/*
 * Reaches camera registers through the host IP core by cutting a transfer into chunks and driving
 * the core's address, data, command and status registers for each one. RemotePortTransfer checks
 * the request, sets the time-out override and lets RemoteTransfer send the chunks in order until
 * one fails. Each attempt at a chunk takes the link's lock, issues the command, polls the busy bit
 * and judges the acknowledge code. The constructor settles the layout first, either a window and
 * lock per link or one shared window with a link-select register, and the later accesses depend on
 * that choice.
 */
#include "HostIPControllerCXP.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "DescriptorMember.h"
#include "SystemController.h"
#include "VNFlexMutex.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

// The variable starts out as the default, so the default also comes back if the lookup leaves it
// alone.
uint32_t HostIPSetting(const char* name, uint32_t defaultValue, const char* description = nullptr) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, defaultValue, true,
                              description);
    return value;
}

uint32_t DebugSetting(const char* name, uint32_t defaultValue, const char* description = nullptr) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, name, value, defaultValue, true,
                              description);
    return value;
}

VN_FlexMutex::Impl LockKind(const char* name) {
    return static_cast<VN_FlexMutex::Impl>(HostIPSetting(name, VN_FlexMutex::Fast));
}

const char* YesOrNo(bool on) { return on ? "yes" : "no"; }

}  // namespace

// State shared by the controller, the lock holder and the transfers. The HostIPControllerCXP
// constructor finishes filling it in and nothing here changes it afterwards, which is why
// transfers read the layout and the limits without a lock.
class HostIPControllerCXPPimpl {
public:
    // Starts in the shared-window layout with every link at kDefaultBase, so that bases[0] is
    // already valid when the capability register is read. The settings are read once here; a later
    // change reaches new controllers only.
    explicit HostIPControllerCXPPimpl(uint32_t deviceHandle)
        : handle(deviceHandle),
          cameraRelay(LockKind("VNHWLib.HostIPControllerCXP.Serialize.CameraRelay"), nullptr),
          bases(HostIPControllerCXP::kDefaultBaseCount, HostIPControllerCXP::kDefaultBase),
          softwareTimeoutMs(HostIPSetting("VNHWLib.HostIPControllerCXP.SoftwareCommandTransportTimeout", 10000)),
          reportIntervalMs(HostIPSetting("VNHWLib.HostIPControllerCXP.CommandReportTimeout", 1000)),
          transferRetries(HostIPSetting("VNHWLib.HostIPControllerCXP.TransferRetries", 3)),
          dumpStart(DebugSetting("VNHWLib.HostIPControllerCXP.TransferDataDumpAddressStart", 0xFFFFFFFF)),
          dumpEnd(DebugSetting("VNHWLib.HostIPControllerCXP.TransferDataDumpAddressEnd", 0,
                               "when (address < TransferDataDumpAddressEnd && address >= "
                               "TransferDataDumpAddressStart)  RemotePortTransfer dumps data being transfered")) {}

    VNHWSTATUS Read(uint64_t address, uint32_t* value) const {
        return VNHW_RegisterReadEx(VNHWHANDLE(handle), address, value, 1);
    }
    VNHWSTATUS Write(uint64_t address, uint32_t value) const {
        return VNHW_RegisterWriteEx(VNHWHANDLE(handle), address, &value, 1);
    }

    uint32_t handle;
    // Guards the shared window together with its link selection; per-link mode uses baseRelays
    // instead.
    VN_FlexMutex cameraRelay;
    // Window base of each link, indexed by channel; the size of this vector is the number of links
    // that the range checks go by. In shared-window mode the entries are all equal.
    std::vector<uint32_t> bases;
    // Filled in per-link mode, one lock for each base read from the section and in the same order,
    // because ChannelLocker finds the lock by the channel number.
    std::vector<std::unique_ptr<VN_FlexMutex>> baseRelays;
    bool controlPerLink = false;
    bool triggerStats = false;
    std::vector<uint32_t> supportedSpeeds;
    uint32_t versions = HostIPControllerCXP::kDefaultVersions;
    // Written to every link by Reset, in the 8-nanosecond units that the logs give for the
    // hardware time-out.
    uint32_t commandTimeout = HostIPControllerCXP::kDefaultCommandTimeout;
    // Limits the polling of one attempt, not the whole transfer: with the defaults of 10000 ms and
    // 3 attempts, a chunk that stays busy takes about 30 seconds to end as HW_TIMEOUT.
    uint32_t softwareTimeoutMs;
    uint32_t reportIntervalMs;
    // Counts all attempts at a chunk, the first included; SendChunk treats 0 as 1.
    uint32_t transferRetries;
    // The dump range includes its start and excludes its end. With the defaults 0xFFFFFFFF and 0
    // no address can match, so nothing is dumped.
    uint32_t dumpStart;
    uint32_t dumpEnd;
};

namespace {

// Holds a link for one access: its own lock in per-link mode, else the
// shared window's lock with the link selected.
class ChannelLocker {
public:
    // The order matters in shared-window mode: the link is selected after the lock is taken, so
    // that no other holder can point the window at another link before the destructor releases it.
    ChannelLocker(HostIPControllerCXPPimpl& pimpl, uint32_t channel) {
        if (pimpl.controlPerLink) {
            if (channel < pimpl.baseRelays.size()) {
                m_lock = pimpl.baseRelays[channel].get();
            } else {
                VNLOG(Poco::Message::PRIO_ERROR, "Wrong channel %u requested", channel);
            }
        } else {
            m_lock = &pimpl.cameraRelay;
        }
        if (m_lock != nullptr) m_lock->lock();
        if (!pimpl.controlPerLink)
            selectStatus = pimpl.Write(pimpl.bases[0] + HostIPControllerCXP::kLinkSelect, channel);
    }
    ~ChannelLocker() {
        if (m_lock != nullptr) m_lock->unlock();
    }
    ChannelLocker(const ChannelLocker&) = delete;
    ChannelLocker& operator=(const ChannelLocker&) = delete;

    // Stays HW_OK in per-link mode, where nothing is selected. Try sends no command on another
    // value, since the window might still belong to the link selected before.
    VNHWSTATUS selectStatus = HW_OK;

private:
    VN_FlexMutex* m_lock = nullptr;
};

// Appends the "0x..." texts of `list` to `out`; false (and a log) at the
// first entry that is no text.
bool ReadHexList(const Json::Value& list, std::vector<uint32_t>& out, const char* what) {
    for (const Json::Value& entry : list) {
        if (!entry.isString()) {
            VNLOG(Poco::Message::PRIO_ERROR, "an entry in '%s' is not string", what);
            // The entries read before this one stay in `out`.
            return false;
        }
        out.push_back(HexString2Uint32(entry.asString()));
    }
    return true;
}

// Acknowledge codes the core reports in its status register.
constexpr uint8_t kAckFinalData = 0x00;
constexpr uint8_t kAckFinalNoData = 0x01;
constexpr uint8_t kAckTentative = 0x02;
constexpr uint8_t kAckWait = 0x04;
// Codes in this range end the transfer without another attempt, because a repeated command would
// ask for the same thing again.
constexpr uint8_t kAckRefusalFirst = 0x40;  // ACK_INVALID_ADDR
constexpr uint8_t kAckRefusalLast = 0x47;   // ACK_MALFORMED_PACKET
constexpr uint8_t kAckCrcError = 0x80;
// Also stands for an attempt that ran into the software time-out, when no status was read from the
// core at all.
constexpr uint8_t kAckTimeout = 0xFF;
// A camera refusal is reported as this base plus its acknowledge code.
constexpr uint32_t kAckStatusBase = 0x1400;
// Same value as CXP_DEFAULT_TRANSFER_TIMEOUT; a transfer that passes it runs with the time-out
// already in the register.
constexpr uint32_t kNoTimeoutOverride8ns = 0xFFFFFFFF;

const char* DirectionWord(HostTransferDirection direction) {
    return direction == DeviceToHost ? "Reading " : "Writing ";
}

const char* CheckWord(bool checkStatus) { return checkStatus ? "with checking status " : "without checking status "; }

// Links already warned about a command that was not busy when first polled;
// each is warned about once per process.
bool FirstNotInitializedWarning(uint32_t channel) {
    static std::mutex mutex;
    // Never destroyed: threads still in the library use it while the process exits.
    static std::set<uint32_t>& warned = *new std::set<uint32_t>;
    std::lock_guard<std::mutex> lock(mutex);
    // insert reports true only when the link was not in the set yet. The set is keyed by the link
    // number alone, so link 0 of two devices shares a single warning.
    return warned.insert(channel).second;
}

// The bytes as two hexadecimal digits each, followed by a space, or by
// " | " after every fourth byte.
std::string HexDump(const uint8_t* data, uint64_t size) {
    std::string text;
    char digits[3];
    for (uint64_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", data[i]);
        text += digits;
        // Five bytes 01 to 05 give "01 02 03 04 | 05 ", with the separator left at the end.
        text += (i % 4 == 3) ? " | " : " ";
    }
    return text;
}

// The bytes as text, zero bytes shown as '.'.
std::string AsciiDump(const uint8_t* data, uint64_t size) {
    std::string text;
    // A zero byte has to be replaced because the text goes to the logger as a C string, which
    // would end there.
    for (uint64_t i = 0; i < size; ++i) text += data[i] == 0 ? '.' : static_cast<char>(data[i]);
    return text;
}

// Sets a link's command time-out for the life of one transfer and puts the
// previous value back afterwards, whatever the transfer's outcome.
class CommandTimeoutOverride {
public:
    CommandTimeoutOverride(HostIPControllerCXPPimpl& pimpl, uint32_t channel, uint32_t timeout8ns)
        : m_pimpl(pimpl), m_channel(channel), m_active(timeout8ns != kNoTimeoutOverride8ns) {
        if (!m_active) return;
        // Saving and replacing happen under one hold of the lock. It is released when the
        // constructor returns, since each attempt of the transfer takes the link again for itself.
        ChannelLocker lock(m_pimpl, m_channel);
        m_pimpl.Read(Register(), &m_previous);
        m_pimpl.Write(Register(), timeout8ns);
    }
    ~CommandTimeoutOverride() {
        if (!m_active) return;
        ChannelLocker lock(m_pimpl, m_channel);
        m_pimpl.Write(Register(), m_previous);
    }
    CommandTimeoutOverride(const CommandTimeoutOverride&) = delete;
    CommandTimeoutOverride& operator=(const CommandTimeoutOverride&) = delete;

private:
    // Needs a channel below the number of links, which RemotePortTransfer has checked before it
    // creates this object.
    uint64_t Register() const { return uint64_t{m_pimpl.bases[m_channel]} + HostIPControllerCXP::kCommandTimeout; }

    HostIPControllerCXPPimpl& m_pimpl;
    uint32_t m_channel;
    bool m_active;
    uint32_t m_previous = 0;
};

// One camera register transfer through a link's window, chunk by chunk.
class RemoteTransfer {
public:
    // The channel indexes the bases directly here, so the caller must have checked its range.
    RemoteTransfer(HostIPControllerCXPPimpl& pimpl, uint32_t channel, HostTransferDirection direction, bool checkStatus)
        : m_pimpl(pimpl),
          m_channel(channel),
          m_base(pimpl.bases[channel]),
          m_direction(direction),
          m_checkStatus(checkStatus) {}

    VNHWSTATUS Run(uint64_t address, uint8_t* buffer, uint64_t size, uint64_t limit);

private:
    // `words` is what the command moves through the data window, `bytes` what belongs to the
    // caller. They agree as words * 4 except in a chunk of 1 to 3 bytes, which still takes a whole
    // word.
    struct Chunk {
        uint64_t address;
        uint8_t* data;
        uint32_t bytes;
        uint32_t words;
    };
    // Retry lets SendChunk spend another attempt; Failed ends the whole transfer at once with the
    // status put in `failure`.
    enum class Attempt { Done, Retry, Failed };

    VNHWSTATUS SendChunk(const Chunk& chunk);
    Attempt Try(const Chunk& chunk, size_t attempt, VNHWSTATUS& failure, uint8_t& code);
    bool IssueCommand(const Chunk& chunk);
    bool WaitForCompletion(const Chunk& chunk, size_t attempt);
    void CopyOut(const Chunk& chunk);
    Attempt Judge(const Chunk& chunk, size_t attempt, uint8_t code, VNHWSTATUS& failure);
    uint32_t HardwareTimeout();

    uint64_t Register(uint32_t offset) const { return uint64_t{m_base} + offset; }
    bool Reading() const { return m_direction == DeviceToHost; }

    HostIPControllerCXPPimpl& m_pimpl;
    uint32_t m_channel;
    uint32_t m_base;
    HostTransferDirection m_direction;
    bool m_checkStatus;
};

// Sends the chunks in rising address order and returns the status of the first one that fails.
// Earlier chunks are not undone, so a failed write may have changed the front part of the range.
// `limit` must not be 0, or `remaining` would never shrink.
VNHWSTATUS RemoteTransfer::Run(uint64_t address, uint8_t* buffer, uint64_t size, uint64_t limit) {
    uint64_t remaining = size;
    Chunk chunk{address, buffer, 0, 0};
    while (remaining > 0) {
        uint64_t bytes = std::min(remaining, limit);
        // Chunks are cut down to whole words, and a rest of 1 to 3 bytes becomes a chunk of its
        // own. With a limit of 96, a transfer of 10 bytes goes as 8 bytes in 2 words and then 2
        // bytes in 1 word.
        chunk.words = bytes > 3 ? static_cast<uint32_t>(bytes / 4) : 1;
        if (bytes > 3) bytes = uint64_t{chunk.words} * 4;
        chunk.bytes = static_cast<uint32_t>(bytes);
        const VNHWSTATUS status = SendChunk(chunk);
        if (status != HW_OK) return status;
        chunk.address += bytes;
        chunk.data += bytes;
        remaining -= bytes;
    }
    return HW_OK;
}

// A chunk gets the configured number of attempts, at least one.
VNHWSTATUS RemoteTransfer::SendChunk(const Chunk& chunk) {
    const size_t attempts = std::max<uint32_t>(m_pimpl.transferRetries, 1);
    // Carries the acknowledge code from the attempts to the choice of the final status; each
    // attempt that asks for a retry overwrites it.
    uint8_t code = kAckTimeout;
    for (size_t attempt = 0; attempt < attempts; ++attempt) {
        VNHWSTATUS failure = HW_OK;
        switch (Try(chunk, attempt, failure, code)) {
        case Attempt::Done: return HW_OK;
        case Attempt::Failed: return failure;
        case Attempt::Retry: break;
        }
    }
    VNLOG(Poco::Message::PRIO_ERROR,
          "Command timeout error on channel: %u, %s%s for address: 0x%lX, hw timeout: %u[8nsec], sw timeout: %u[msec]",
          m_channel, DirectionWord(m_direction), CheckWord(m_checkStatus), static_cast<unsigned long>(chunk.address),
          HardwareTimeout(), m_pimpl.softwareTimeoutMs);
    // Only the last attempt decides: a time-out followed by a CRC error gives 0x1400 + 0x80 =
    // 0x1480, the reverse order gives HW_TIMEOUT. Attempts that ended in wait or tentative answers
    // also come out as HW_TIMEOUT.
    if (code == kAckCrcError) {
        const auto status = static_cast<VNHWSTATUS>(kAckStatusBase + kAckCrcError);
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error ACK_CRC_ERROR (0x%X)", static_cast<unsigned>(status));
        return status;
    }
    VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_TIMEOUT (0x%X)", static_cast<unsigned>(HW_TIMEOUT));
    return HW_TIMEOUT;
}

// One attempt holds the link from writing the command to reading its result.
RemoteTransfer::Attempt RemoteTransfer::Try(const Chunk& chunk, size_t attempt, VNHWSTATUS& failure, uint8_t& code) {
    // Released before the next attempt, so that other threads can use the link in between. In
    // shared-window mode this one lock covers all links, and their users wait for as long as the
    // polling lasts.
    ChannelLocker lock(m_pimpl, m_channel);
    if (lock.selectStatus != HW_OK || !IssueCommand(chunk)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Host IP core of channel %u at 0x%X cannot be reached", m_channel, m_base);
        failure = HW_UNKNOWN_ERROR;
        return Attempt::Failed;
    }
    if (!WaitForCompletion(chunk, attempt)) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Command SW timeout on channel: %u, %s%s for address: 0x%lX, hw timeout: %u[8nsec], sw timeout: "
              "%u[msec]",
              m_channel, DirectionWord(m_direction), CheckWord(m_checkStatus),
              static_cast<unsigned long>(chunk.address), HardwareTimeout(), m_pimpl.softwareTimeoutMs);
        code = kAckTimeout;
        return Attempt::Retry;
    }
    // Without status checking the attempt ends once the busy bit has cleared: neither the
    // acknowledge code nor the data window is read.
    if (!m_checkStatus) return Attempt::Done;
    uint32_t status = 0;
    if (m_pimpl.Read(Register(HostIPControllerCXP::kStatus), &status) != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Host IP core of channel %u at 0x%X cannot be reached", m_channel, m_base);
        failure = HW_UNKNOWN_ERROR;
        return Attempt::Failed;
    }
    code = static_cast<uint8_t>((status >> HostIPControllerCXP::kStatusAckShift) & HostIPControllerCXP::kStatusAckMask);
    return Judge(chunk, attempt, code, failure);
}

// Address, the data words of a write (the last word zero-padded, so that
// no byte beyond the caller's buffer is read), then the command word.
bool RemoteTransfer::IssueCommand(const Chunk& chunk) {
    if (m_pimpl.Write(Register(HostIPControllerCXP::kCommandAddress), static_cast<uint32_t>(chunk.address)) != HW_OK)
        return false;
    uint32_t command = HostIPControllerCXP::kCommandRead;
    if (!Reading()) {
        std::vector<uint32_t> words(chunk.words, 0);
        std::memcpy(words.data(), chunk.data, chunk.bytes);
        if (VNHW_RegisterWriteEx(VNHWHANDLE(m_pimpl.handle), Register(HostIPControllerCXP::kDataWindow), words.data(),
                                 chunk.words) != HW_OK)
            return false;
        command = HostIPControllerCXP::kCommandWrite;
    }
    // The command carries a count of words, not bytes, so a chunk of 2 bytes counts as 1. This
    // register is written last because the write starts the command with the address and data that
    // the window holds by then.
    command |= chunk.words << HostIPControllerCXP::kCommandWordsShift | HostIPControllerCXP::kCommandFixedBits;
    return m_pimpl.Write(Register(HostIPControllerCXP::kCommand), command) == HW_OK;
}

// Polls the command register without pause until its busy bit clears. The
// first poll never counts: the core may not have started the command yet.
// False when the software time-out passed first.
bool RemoteTransfer::WaitForCompletion(const Chunk& chunk, size_t attempt) {
    using SteadyClock = std::chrono::steady_clock;
    const SteadyClock::time_point start = SteadyClock::now();
    const SteadyClock::duration timeout = std::chrono::milliseconds(m_pimpl.softwareTimeoutMs);
    const SteadyClock::duration interval = std::chrono::milliseconds(m_pimpl.reportIntervalMs);
    SteadyClock::time_point lastReport = start;
    for (bool first = true;; first = false) {
        // Preset to busy, so that a read which leaves the variable alone counts as a command still
        // running and the loop goes on to the software time-out.
        uint32_t command = HostIPControllerCXP::kCommandBusy;
        m_pimpl.Read(Register(HostIPControllerCXP::kCommand), &command);
        const SteadyClock::time_point now = SteadyClock::now();
        const bool busy = (command & HostIPControllerCXP::kCommandBusy) != 0;
        // An end noticed only after the time-out has passed, for instance because the thread was
        // not scheduled, still counts as a time-out.
        if (!busy && !first) return now - start < timeout;
        // Reached on the first poll alone, as a later poll that finds the core idle has already
        // returned above.
        if (!busy && FirstNotInitializedWarning(m_channel))
            VNLOG(Poco::Message::PRIO_WARNING,
                  "Command not initialized on channel: %u, %s for address: 0x%X, on try: %zu", m_channel,
                  DirectionWord(m_direction), static_cast<unsigned>(chunk.address), attempt);
        // With the default interval of 1000 ms and time-out of 10000 ms, a stuck command is
        // reported about once a second, up to some ten times per attempt.
        if (now - lastReport >= interval) {
            VNLOG(
                Poco::Message::PRIO_WARNING, "Command long duration on channel: %u, %s for %lu[msec]", m_channel,
                DirectionWord(m_direction),
                static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count()));
            lastReport = now;
        }
        // Tested after the poll, so that even a time-out of 0 reads the command register once.
        if (now - start >= timeout) return false;
    }
}

// Maps an acknowledge code to the outcome of the attempt. A read is complete with 0x00 and a write
// with 0x01; the final code of the other direction is no success and falls to the default case,
// which ends the transfer as HW_OPERATION_BLOCKED.
RemoteTransfer::Attempt RemoteTransfer::Judge(const Chunk& chunk, size_t attempt, uint8_t code, VNHWSTATUS& failure) {
    const unsigned long address = static_cast<unsigned long>(chunk.address);
    const char* direction = DirectionWord(m_direction);
    const char* check = CheckWord(m_checkStatus);
    if (code == (Reading() ? kAckFinalData : kAckFinalNoData)) {
        // Fetched while Try still holds the link, before another command can replace the contents
        // of the data window.
        if (Reading()) CopyOut(chunk);
        return Attempt::Done;
    }
    switch (code) {
    // A wait request uses up an attempt just as a time-out or a CRC error does.
    case kAckTentative:
    case kAckWait:
        VNLOG(Poco::Message::PRIO_WARNING,
              "Wait request was received. Link: %d, %s%s for address: 0x%lX, error mask: 0x%X",
              static_cast<int>(m_channel), direction, check, address, code);
        return Attempt::Retry;
    case kAckTimeout:
        VNLOG(Poco::Message::PRIO_DEBUG,
              "Timeout occured on link: %u, %s%s for address: 0x%lX, error mask: 0x%X, try: %zu", m_channel, direction,
              check, address, code, attempt);
        return Attempt::Retry;
    case kAckCrcError:
        VNLOG(Poco::Message::PRIO_WARNING,
              "Communication error occurred on link: %u, %s%s for address: 0x%lX, error mask: 0x%X, try: %zu",
              m_channel, direction, check, address, code, attempt);
        return Attempt::Retry;
    default: break;
    }
    VNLOG(Poco::Message::PRIO_ERROR, "Operation blocked on channel: %u, %s%s for address: 0x%lX with error: 0x%X",
          m_channel, direction, check, address, code);
    // The camera's own refusals keep their code: 0x43 becomes 0x1443. A code outside 0x40 to 0x47
    // that no case above handles, such as 0x48, becomes HW_OPERATION_BLOCKED.
    failure = code >= kAckRefusalFirst && code <= kAckRefusalLast ? static_cast<VNHWSTATUS>(kAckStatusBase + code)
                                                                  : HW_OPERATION_BLOCKED;
    VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error %s (0x%X)",
          failure == HW_OPERATION_BLOCKED ? "HW_OPERATION_BLOCKED" : "camera refusal", static_cast<unsigned>(failure));
    return Attempt::Failed;
}

// The data window's words; only the chunk's bytes reach the caller.
void RemoteTransfer::CopyOut(const Chunk& chunk) {
    // The window is read in whole words into a buffer of its own, since a chunk of 2 bytes still
    // reads 4 and the caller's memory may end after the second.
    std::vector<uint32_t> words(chunk.words, 0);
    VNHW_RegisterReadEx(VNHWHANDLE(m_pimpl.handle), Register(HostIPControllerCXP::kDataWindow), words.data(),
                        chunk.words);
    std::memcpy(chunk.data, words.data(), chunk.bytes);
}

// Reads the register back for the log texts; no decision depends on the result.
uint32_t RemoteTransfer::HardwareTimeout() {
    uint32_t value = 0;
    m_pimpl.Read(Register(HostIPControllerCXP::kCommandTimeout), &value);
    return value;
}

}  // namespace

std::unique_ptr<HostIPController> HostIPControllerCXP::CreateInstance(VNHW_HANDLE_STRUCT& record,
                                                                      bool capabilityRegister,
                                                                      const Json::Value& section) {
    // A record without a system controller counts as no grabber and gets the base class, which
    // refuses camera operations.
    const bool grabber = record.systemController && record.systemController->Classification() == VORN::Host;
    if (!grabber) return std::unique_ptr<HostIPController>(new HostIPController(record, section));
    return std::unique_ptr<HostIPController>(new HostIPControllerCXP(record, capabilityRegister, section));
}

// Works in a fixed order: the capabilities decide between shared and per-link windows, the section
// then supplies bases, speeds and versions, and Reset writes the time-out last because it needs
// the finished layout and value.
HostIPControllerCXP::HostIPControllerCXP(VNHW_HANDLE_STRUCT& record, bool capabilityRegister,
                                         const Json::Value& section)
    : HostIPController(record, section), m_pimpl(new HostIPControllerCXPPimpl(record.handle)) {
    HostIPControllerCXPPimpl& p = *m_pimpl;
    if (capabilityRegister) {
        // Starts at 0, so that a read which leaves it alone means the shared window and no trigger
        // statistics.
        uint32_t capabilities = 0;
        p.Read(p.bases[0] + kCapabilities, &capabilities);
        p.controlPerLink = (capabilities & kControlPerLink) != 0;
        p.triggerStats = (capabilities & kTriggerStats) != 0;
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "HostIP capabilities of hw device 0x%X: 0x%u, 'ControlPerLink': %s, 'TriggerStats': %s", p.handle,
              capabilities, YesOrNo(p.controlPerLink), YesOrNo(p.triggerStats));
    } else {
        VNLOG(Poco::Message::PRIO_WARNING, "HostIP capabilities register is not implemented for hw device 0x%X",
              p.handle);
    }

    if (p.controlPerLink) {
        const Json::Value* bases = &DescriptorMember::Member(section, "host_ip_bases");
        // The second name is tried only when the first does not lead to an array.
        if (!bases->isArray()) bases = &DescriptorMember::Member(section, "bases");
        if (!bases->isArray()) {
            VNLOG(Poco::Message::PRIO_ERROR, "No 'host_ip_bases' or 'bases' found or it is not an array");
        } else {
            // The preset default bases go first, so that the list replaces them and its length
            // becomes the number of links.
            p.bases.clear();
            for (const Json::Value& entry : *bases) {
                if (!entry.isString()) {
                    VNLOG(Poco::Message::PRIO_ERROR, "an entry in 'host_ip_bases' is not string");
                    // The list ends at the first entry that is no text; links found before it keep
                    // their windows.
                    break;
                }
                const uint32_t base = HexString2Uint32(entry.asString());
                VNLOG(Poco::Message::PRIO_INFORMATION, "Found HostIP base of hw device 0x%X: 0x%X", p.handle, base);
                p.bases.push_back(base);
                // Added in step with the base, so that one channel number finds both the window
                // and its lock.
                p.baseRelays.emplace_back(
                    new VN_FlexMutex(LockKind("VNHWLib.HostIPControllerCXP.Serialize.BaseRelay"), nullptr));
            }
            // A window list that came out empty leaves the links the default
            // shared window.
            if (p.bases.empty()) p.bases.assign(kDefaultBaseCount, kDefaultBase);
        }
    }

    const Json::Value& speeds = DescriptorMember::Member(section, "supported_speeds");
    if (!speeds.isArray()) {
        VNLOG(Poco::Message::PRIO_WARNING, "'supported_speeds' not found or is not an array");
    } else {
        // The result is not needed: a bad entry merely shortens the list, and a list left empty
        // makes IsSpeedSupported accept any speed.
        ReadHexList(speeds, p.supportedSpeeds, "supported_speeds");
    }

    const Json::Value& versions = DescriptorMember::Member(section, "COAXPRESS_VERSIONS_SUPPORTED");
    if (versions.isString()) {
        p.versions = HexString2Uint32(versions.asString());
        VNLOG(Poco::Message::PRIO_INFORMATION, "'COAXPRESS_VERSIONS_SUPPORTED' indicates 0x%X", p.versions);
    } else {
        VNLOG(Poco::Message::PRIO_WARNING,
              "'COAXPRESS_VERSIONS_SUPPORTED' is empty or non-string, assuming only COAXPRESS_REVISION_1_1_SUPPORTED");
        p.versions = kDefaultVersions;
    }

    m_baseAddress = p.bases[0];
    const uint32_t overwrite =
        HostIPSetting("VNHWLib.HostIPControllerCXP.CommandTransportTimeout-Overwrite", 0xFFFFFFFF);
    // 0xFFFFFFFF marks the setting as unset and therefore cannot itself be chosen as a time-out;
    // any other number, 0 included, is taken as it is.
    p.commandTimeout = overwrite == 0xFFFFFFFF ? kDefaultCommandTimeout : overwrite;
    VNLOG(Poco::Message::PRIO_INFORMATION, "TransportRegisterTimeout will be set to %u", p.commandTimeout);
    // Called from a constructor, this runs the Reset of this class even when the object being
    // built is of a derived one.
    Reset();
}

HostIPControllerCXP::~HostIPControllerCXP() = default;

// In shared-window mode every link is selected in turn, so that each link
// gets the time-out and not only the one selected last.
void HostIPControllerCXP::Reset() {
    HostIPControllerCXPPimpl& p = *m_pimpl;
    for (uint32_t link = 0; link < p.bases.size(); ++link) {
        if (p.controlPerLink) {
            p.Write(uint64_t{p.bases[link]} + kCommandTimeout, p.commandTimeout);
        } else {
            ChannelLocker lock(p, link);
            p.Write(uint64_t{p.bases[link]} + kCommandTimeout, p.commandTimeout);
        }
    }
}

VNHWSTATUS HostIPControllerCXP::ChannelControlRead(uint32_t channel, uint32_t offset, uint32_t* value) {
    // Comes before the lock because both ChannelLocker and the lookup of the base need a valid
    // link number.
    if (channel >= m_pimpl->bases.size()) return HW_WRONG_CHANNEL;
    ChannelLocker lock(*m_pimpl, channel);
    return m_pimpl->Read(uint64_t{m_pimpl->bases[channel]} + offset, value);
}

VNHWSTATUS HostIPControllerCXP::ChannelControlWrite(uint32_t channel, uint32_t offset, uint32_t value) {
    if (channel >= m_pimpl->bases.size()) return HW_WRONG_CHANNEL;
    ChannelLocker lock(*m_pimpl, channel);
    return m_pimpl->Write(uint64_t{m_pimpl->bases[channel]} + offset, value);
}

bool HostIPControllerCXP::IsSpeedSupported(uint32_t speed) const {
    const std::vector<uint32_t>& speeds = m_pimpl->supportedSpeeds;
    if (speeds.empty()) {
        VNLOG(Poco::Message::PRIO_WARNING, "'supported_speeds' is empty, assuming true for any speed");
        return true;
    }
    return std::find(speeds.begin(), speeds.end(), speed) != speeds.end();
}

uint32_t HostIPControllerCXP::CxpVersionsSupported() const { return m_pimpl->versions; }

bool HostIPControllerCXP::ControlPerLink() const { return m_pimpl->controlPerLink; }

uint32_t HostIPControllerCXP::LinkBase(uint32_t channel) const {
    // Unlike the register accesses, an unknown link is not refused here but gets the default base.
    return channel < m_pimpl->bases.size() ? m_pimpl->bases[channel] : kDefaultBase;
}

uint32_t HostIPControllerCXP::LinkCount() const { return static_cast<uint32_t>(m_pimpl->bases.size()); }

// Leaves 32 bytes of a burst for what surrounds the data in a packet. An unknown burst count is
// taken as 128 bytes, which gives 96, and a count with room for the overhead and a full data
// window gives the window size. Counts up to 32 are used unchanged, since subtracting would leave
// nothing: the 4 of a bootstrap register access stays 4.
uint64_t HostIPControllerCXP::ChunkLimit(uint64_t burstCount) {
    constexpr uint64_t kUnknownBurst = 0xFFFFFFFF;
    constexpr uint64_t kPacketOverhead = 32;
    if (burstCount == kUnknownBurst) return 128 - kPacketOverhead;
    if (burstCount >= kDataWindowBytes + kPacketOverhead) return kDataWindowBytes;
    if (burstCount > kPacketOverhead) return burstCount - kPacketOverhead;
    return burstCount;
}

VNHWSTATUS HostIPControllerCXP::RemotePortTransfer(uint32_t channel, uint64_t address, void* buffer, uint64_t size,
                                                   uint64_t burstCount, uint32_t timeout8ns,
                                                   HostTransferDirection direction, bool checkStatus) {
    VNLOG_SCOPE_MSG(scope, "channel #%u, address 0x%lX, size %zu, data %p, burstSize %zu", channel,
                    static_cast<unsigned long>(address), static_cast<size_t>(size), buffer,
                    static_cast<size_t>(burstCount));
    HostIPControllerCXPPimpl& p = *m_pimpl;
    if (channel >= p.bases.size()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning error HW_WRONG_CHANNEL (0x%X), channel %u beyond the %zu links",
                         static_cast<unsigned>(HW_WRONG_CHANNEL), channel, p.bases.size());
        return HW_WRONG_CHANNEL;
    }
    // A burst count of 0 would give a chunk limit of 0 and a transfer that never advances. A
    // missing buffer is accepted for size 0, where Run returns HW_OK without sending a command.
    if ((buffer == nullptr && size != 0) || burstCount == 0) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning error HW_WRONG_PARAMETER (0x%X), no buffer or a burst count of 0",
                         static_cast<unsigned>(HW_WRONG_PARAMETER));
        return HW_WRONG_PARAMETER;
    }
    // Only a warning: the transfer goes on with the address as given.
    if (address % 4 != 0)
        VNLOG(Poco::Message::PRIO_WARNING,
              "Unaligned transfer request on channel=%u, %s%s for address=0x%lX with size=%zu", channel,
              DirectionWord(direction), CheckWord(checkStatus), static_cast<unsigned long>(address),
              static_cast<size_t>(size));

    auto* bytes = static_cast<uint8_t*>(buffer);
    VNHWSTATUS status;
    {
        // The inner block ends the override, and so restores the register, before the status is
        // examined, whether the transfer succeeded or not.
        CommandTimeoutOverride timeout(p, channel, timeout8ns);
        status = RemoteTransfer(p, channel, direction, checkStatus).Run(address, bytes, size, ChunkLimit(burstCount));
    }
    if (status != HW_OK) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error 0x%X, channel #%u, address 0x%lX",
                         static_cast<unsigned>(status), channel, static_cast<unsigned long>(address));
        return status;
    }
    // Dumps successful transfers only, judged by their start address: one that begins below the
    // range is left out even if it runs into it, and one that begins inside is dumped in full.
    if (address >= p.dumpStart && address < p.dumpEnd) {
        VNLOG(Poco::Message::PRIO_DEBUG, "%s", DirectionWord(direction));
        VNLOG(Poco::Message::PRIO_DEBUG, "data hex: '%s'", HexDump(bytes, size).c_str());
        VNLOG(Poco::Message::PRIO_DEBUG, "data asc: '%s'", AsciiDump(bytes, size).c_str());
    }
    VNLOG_SCOPE_EXIT(scope, scope.priority,
                     "Returning HW_OK, channel #%u, address 0x%lX, size %zu, data %p, burstCount %zu", channel,
                     static_cast<unsigned long>(address), static_cast<size_t>(size), buffer,
                     static_cast<size_t>(burstCount));
    return HW_OK;
}
