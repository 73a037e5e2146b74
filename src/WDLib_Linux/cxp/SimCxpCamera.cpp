/*
 * Simulates the control side of a CoaXPress camera: a big-endian register memory, the acknowledges
 * to control commands, and the packets for heartbeats and events. A command enters through
 * AnswerCommand, is parsed and executed in Answer, and reaches the memory through Access, where
 * writes to certain registers also change state such as acquisition or link configuration.
 * Counters and codes set from outside bend the answers to imitate faults. One mutex guards the
 * memory and this state; methods ending in Locked expect it to be held already, and since it is
 * not recursive they must not call the public methods that lock it.
 */
#include "cxp/SimCxpCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/SimCameraIdentity.h"
#include "cxp/SimCxpPacket.h"

using namespace SimCxp;

namespace {

constexpr uint32_t kDeviceResetValue = 1;
constexpr uint32_t kCommandValue = 1;  // what a command register is written to act
// A serial event chunk: header word (length << 16, bits 15-12, event id in bits 11-0), 8 bytes of time stamp.
constexpr uint32_t kSerialHeaderLength = 12;
constexpr uint32_t kSerialNamespaceMask = 0xF000;
constexpr uint16_t kSerialEventIdMask = 0x0FFF;
// Registers the host may read but not write.
constexpr uint64_t kReadOnlyRegisters[] = {SimCxpCamera::kStandardRegister, SimCxpCamera::kLinkIdRegister};

// Both spans are half-open, so spans that merely touch do not overlap. For a register at 0x100, a
// 4-byte access at 0xFE overlaps (0xFE < 0x104 and 0x100 < 0x102), but one at 0xFC does not,
// because it ends at 0x100.
bool OverlapsRegister(uint64_t address, uint32_t size, uint64_t registerAddress) {
    return address < registerAddress + 4 && registerAddress < address + size;
}

bool OverlapsRange(uint64_t address, uint32_t size, uint64_t start, uint32_t length) {
    return address < start + length && start < address + size;
}

// The double a whole write of the 8-byte register at `start` puts there (big-endian); none for any other
// write.
std::optional<double> WrittenDouble(uint64_t address, uint32_t size, const uint8_t* data, uint64_t start) {
    // All eight bytes must lie inside the write, which may begin earlier and end later. A write of
    // 16 bytes starting 4 before the register takes its value from data[4] to data[11].
    if (address > start || start + SimCxpCamera::kFrameRateLength > address + size) return std::nullopt;
    uint64_t bits = 0;
    for (uint32_t i = 0; i < SimCxpCamera::kFrameRateLength; ++i) bits = (bits << 8) | data[start - address + i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Stores the most significant byte first, the reverse of how FrameRateLocked puts the value
// together, so a double survives the round trip bit for bit.
void PutDouble(uint8_t* at, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (uint32_t i = 0; i < SimCxpCamera::kFrameRateLength; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * (SimCxpCamera::kFrameRateLength - 1 - i)));
}

// A full 32-bit write of the register at `registerAddress`.
bool WritesWholeRegister(uint64_t address, uint32_t size, uint64_t registerAddress) {
    return address <= registerAddress && registerAddress + 4 <= address + size;
}

}  // namespace

SimCxpCamera::SimCxpCamera(uint32_t connectionCount)
    : SimCxpCamera(connectionCount, SimCameraUniqueSerialNumber()) {}

// A connection count of zero becomes one, so the camera has at least connection 0. No lock is
// taken because no other thread can know the object yet.
SimCxpCamera::SimCxpCamera(uint32_t connectionCount, uint32_t serialNumber)
    : m_connectionCount(connectionCount == 0 ? 1 : connectionCount), m_memory(kMemorySize, 0) {
    ResetLocked();
    PowerUpLocked(serialNumber);
}

// Fills in what a device reset leaves alone: ResetLocked does not call this, so the identity texts
// and an image size written by the host outlast a reset.
void SimCxpCamera::PowerUpLocked(uint32_t serialNumber) {
    char serial[kSerialNumberLength];
    // The remainder keeps the number to eight digits and the text to eleven characters: 1234 gives
    // VSC00001234, and 123456789 gives VSC23456789.
    std::snprintf(serial, sizeof serial, "VSC%08u", static_cast<unsigned>(serialNumber % 100000000u));
    SetTextLocked(kVendorNameRegister, kNameLength, kVendorName);
    SetTextLocked(kModelNameRegister, kNameLength, kModelName);
    SetTextLocked(kDeviceVersionRegister, kNameLength, kDeviceVersion);
    SetTextLocked(kSerialNumberRegister, kSerialNumberLength, serial);
    SetRegisterLocked(kWidthRegister, kStartWidth);
    SetRegisterLocked(kHeightRegister, kStartHeight);
    SetRegisterLocked(kPixelFormatRegister, kMono8);
    SetRegisterLocked(kWidthMaxRegister, kWidthMax);
    SetRegisterLocked(kHeightMaxRegister, kHeightMax);
}

void SimCxpCamera::SetTextLocked(uint64_t address, uint32_t length, const std::string& text) {
    // Clearing the whole field first removes the tail of a longer earlier text. At most length - 1
    // characters are copied, so the field ends in a zero byte; longer texts are cut off.
    std::fill_n(m_memory.begin() + static_cast<std::ptrdiff_t>(address), length, uint8_t{0});
    std::copy_n(text.begin(), std::min<size_t>(text.size(), length - 1), m_memory.begin() + static_cast<std::ptrdiff_t>(address));
}

bool SimCxpCamera::Acquiring() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_acquiring;
}

// Must run after the write has reached the memory, since it reads the command value from there. A
// command that acts is set back to 0, so the host reads 0 afterwards; other values stay as written
// and do nothing. Start is handled before stop, so a single write that triggers both leaves the
// camera stopped.
void SimCxpCamera::AcquisitionCommandLocked(uint64_t address, uint32_t size) {
    for (const uint64_t command : {kAcquisitionStartRegister, kAcquisitionStopRegister}) {
        if (!WritesWholeRegister(address, size, command) || RegisterLocked(command) != kCommandValue) continue;
        m_acquiring = command == kAcquisitionStartRegister;
        SetRegisterLocked(command, 0);
    }
}

// The callback is later called with m_mutex held, so it must not call methods of this camera that
// lock it, such as Register or Acquiring.
void SimCxpCamera::SetBoardFrameRate(BoardFrameRate rate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boardFrameRate = std::move(rate);
}

std::optional<double> SimCxpCamera::FrameRate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return FrameRateLocked();
}

// A rate written by the host wins over the board's rate until the next reset. Without either there
// is no value, which differs from a written rate of 0.
std::optional<double> SimCxpCamera::FrameRateLocked() const {
    if (m_frameRateWritten) {
        uint64_t bits = 0;
        for (uint32_t i = 0; i < kFrameRateLength; ++i)
            bits = (bits << 8) | m_memory[kAcquisitionFrameRateRegister + i];
        double rate = 0;
        std::memcpy(&rate, &bits, sizeof rate);
        return rate;
    }
    if (m_boardFrameRate) return m_boardFrameRate();
    return std::nullopt;
}

// Called just before a read so that the plain memory copy picks up the board's current rate. It
// leaves a rate written by the host untouched and shows 0.0 when no rate is known.
void SimCxpCamera::ShowFrameRateLocked(uint64_t address, uint32_t size) {
    if (m_frameRateWritten || !OverlapsRange(address, size, kAcquisitionFrameRateRegister, kFrameRateLength)) return;
    PutDouble(m_memory.data() + kAcquisitionFrameRateRegister, FrameRateLocked().value_or(0.0));
}

// Returns the link registers and run state to their starting values. Clearing m_configured makes
// SyncsAt accept the discovery speeds again, and clearing m_frameRateWritten hands the frame rate
// back to the board. The remembered tagged commands are kept, so a resent reset command is
// answered without resetting twice.
void SimCxpCamera::ResetLocked() {
    SetRegisterLocked(kStandardRegister, kStandardMagic);
    SetRegisterLocked(kRevisionRegister, kRevision);
    SetRegisterLocked(kDeviceResetRegister, 0);
    SetRegisterLocked(kLinkIdRegister, 0);
    SetRegisterLocked(kHostLinkIdRegister, 0);
    // The upper 16 bits hold the number of connections and the lower 16 the speed code; two
    // connections give 0x00020000 combined with the default speed.
    const uint32_t config = (m_connectionCount << 16) | kDefaultSpeed;
    SetRegisterLocked(kConnectionConfigRegister, config);
    SetRegisterLocked(kConnectionConfigDefaultRegister, config);
    SetRegisterLocked(kVersionsSupportedRegister, kVersionsSupported);
    SetRegisterLocked(kVersionUsedRegister, kVersionUsed);
    m_configured = false;
    m_acquiring = false;
    m_frameRateWritten = false;
}

void SimCxpCamera::SetRegisterLocked(uint64_t address, uint32_t value) {
    // Comparing against kMemorySize - 4 instead of adding 4 to the address avoids a wrap for
    // addresses near the top of the 64-bit range. Writes out of range are ignored, and
    // RegisterLocked answers such reads with 0.
    if (address > kMemorySize - 4) return;
    WriteBigEndian32(m_memory.data() + address, value);
}

uint32_t SimCxpCamera::RegisterLocked(uint64_t address) const {
    if (address > kMemorySize - 4) return 0;
    return ReadBigEndian32(m_memory.data() + address);
}

// Goes straight to the memory: read-only registers can be changed this way, and none of the
// effects of a host write follow. Setting the connection configuration here, for instance, does
// not mark the camera as configured.
void SimCxpCamera::SetRegister(uint64_t address, uint32_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SetRegisterLocked(address, value);
}

uint32_t SimCxpCamera::Register(uint64_t address) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return RegisterLocked(address);
}

uint8_t SimCxpCamera::ReadMemory(uint32_t connection, uint64_t address, uint8_t* data, uint32_t size) {
    return Access(connection, address, true, data, nullptr, size);
}

uint8_t SimCxpCamera::WriteMemory(uint32_t connection, uint64_t address, const uint8_t* data, uint32_t size) {
    return Access(connection, address, false, nullptr, data, size);
}

// Checks come before changes, so a refused write leaves the memory as it was. Pointers may be null
// when size is 0.
uint8_t SimCxpCamera::Access(uint32_t connection, uint64_t address, bool isRead, uint8_t* readData,
                             const uint8_t* writeData, uint32_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (size > 0 && (isRead ? readData == nullptr : writeData == nullptr)) return ACK_MALFORMED_PACKET;
    // Clearing the buffer before the remaining checks means a read that is refused below hands
    // back zeros rather than old contents.
    if (isRead && size > 0) std::memset(readData, 0, size);
    // A forced failure code ends the access before the memory is touched. A forced final code
    // replaces the usual one, but the access is still carried out and can still be refused.
    if (m_answerCode && *m_answerCode != ACK_FINAL_DATA && *m_answerCode != ACK_FINAL_NO_DATA) return *m_answerCode;
    const uint8_t answer = m_answerCode.value_or(isRead ? ACK_FINAL_DATA : ACK_FINAL_NO_DATA);
    // Testing the address first keeps the subtraction from wrapping, and the subtraction avoids an
    // overflow in address + size. An empty access exactly at the end of the memory passes.
    if (address > kMemorySize || size > kMemorySize - address) return ACK_INVALID_ADDR;

    if (isRead) {
        ShowFrameRateLocked(address, size);
        if (size > 0) std::memcpy(readData, m_memory.data() + address, size);
        // Each connection reads its own number here, so the value is laid over the copied data
        // instead of being stored. Working byte by byte covers partial reads: on connection 1, two
        // bytes read from offset 2 of the register give 00 01.
        uint8_t linkId[4];
        WriteBigEndian32(linkId, connection);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint64_t at = kLinkIdRegister + i;
            if (at >= address && at < address + size) readData[at - address] = linkId[i];
        }
        return answer;
    }

    for (uint64_t readOnly : kReadOnlyRegisters)
        if (OverlapsRegister(address, size, readOnly)) return ACK_WRITE_TO_READ_ONLY;
    // The frame rate must be written as a whole, because half a double would be a meaningless
    // number. Negative, infinite and NaN values are refused too; NaN fails the comparison with 0.
    const bool ratePart = OverlapsRange(address, size, kAcquisitionFrameRateRegister, kFrameRateLength);
    const std::optional<double> rate = WrittenDouble(address, size, writeData, kAcquisitionFrameRateRegister);
    if (ratePart && !(rate && *rate >= 0 && std::isfinite(*rate))) return ACK_INVALID_DATA;
    if (size > 0) std::memcpy(m_memory.data() + address, writeData, size);
    // Set before the reset check, so that a reset in the same write still clears it.
    if (rate) m_frameRateWritten = true;
    if (WritesWholeRegister(address, size, kDeviceResetRegister) &&
        RegisterLocked(kDeviceResetRegister) == kDeviceResetValue)
        ResetLocked();
    // Any whole write counts, even one that repeats the current value; from then on the discovery
    // speeds are accepted only if configured.
    if (WritesWholeRegister(address, size, kConnectionConfigRegister)) m_configured = true;
    AcquisitionCommandLocked(address, size);
    return answer;
}

// Before configuration, either discovery speed works on each existing connection. Afterwards the
// register decides: with 0x00020030, connections 0 and 1 synchronise at speed code 0x30 and
// nothing else does, even if the camera has more connections.
bool SimCxpCamera::SyncsAt(uint32_t connection, uint32_t speed) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connection >= m_connectionCount) return false;
    if (!m_configured) return speed == kDiscoverySpeedLow || speed == kDiscoverySpeedHigh;
    const uint32_t config = RegisterLocked(kConnectionConfigRegister);
    return connection < (config >> 16) && speed == (config & 0xFFFF);
}

// The code applies to all later accesses until it is changed; an empty value restores the normal
// answers.
void SimCxpCamera::SetAnswerCode(std::optional<uint8_t> code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answerCode = code;
}

void SimCxpCamera::SetSilent(uint32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = count;
}

void SimCxpCamera::SetAckWait(uint32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ackWait = count;
}

void SimCxpCamera::SetTentative(uint32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tentative = count;
}

void SimCxpCamera::SetAckWaitTimeMs(uint32_t ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ackWaitMs = ms;
}

void SimCxpCamera::SetCorruptCrc(uint32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptCrc = count;
}

void SimCxpCamera::SetDelayMs(uint32_t ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayMs = ms;
}

void SimCxpCamera::SetAnswerEditor(AnswerEditor editor) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_editor = std::move(editor);
}

uint32_t SimCxpCamera::DelayMs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delayMs;
}

// Uses up one of a number of planned faults and tells whether one was due. UINT32_MAX is not
// counted down and so lasts until it is set anew. The caller holds m_mutex, as the counter is
// shared.
bool SimCxpCamera::Take(uint32_t& count) {
    if (count == 0) return false;
    if (count != UINT32_MAX) --count;
    return true;
}

bool SimCxpCamera::TakeSilent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Take(m_silent);
}

bool SimCxpCamera::TakeAckWait() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Take(m_ackWait);
}

bool SimCxpCamera::TakeTentative() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Take(m_tentative);
}

bool SimCxpCamera::TakeCorruptCrc() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Take(m_corruptCrc);
}

std::vector<SimCxpPacket> SimCxpCamera::AnswerCommand(uint32_t connection, uint8_t type,
                                                      const std::vector<uint32_t>& words) {
    std::vector<SimCxpPacket> answers = Answer(connection, type, words);
    // The editor is copied under the lock but called without it, so it may itself use the camera's
    // locking methods. It also runs when there are no answers and can add some.
    AnswerEditor editor;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        editor = m_editor;
    }
    if (editor) editor(answers);
    return answers;
}

std::vector<SimCxpPacket> SimCxpCamera::Answer(uint32_t connection, uint8_t type, const std::vector<uint32_t>& words) {
    if (type != PKT_CONTROL_COMMAND_ID_NO_TAG && type != PKT_CONTROL_COMMAND_ID_TAG) return {};
    // A silenced command is neither executed nor remembered, so a resend of it is treated as new.
    // Packets of other types return earlier and do not use up the count.
    if (TakeSilent()) return {};
    const std::vector<uint8_t> bytes = ToBytes(words);
    Command command;
    const CommandCheck check = ParseCommand(type, bytes, command);
    const uint32_t delay = DelayMs();
    std::vector<SimCxpPacket> answers;
    // The last acknowledge given, remembered for a resend of a tagged command.
    ExecutedCommand executed;
    auto answer = [&](uint8_t code, const uint8_t* data, uint32_t size) {
        // The order of the test matters: an acknowledge without data does not use up a planned CRC
        // fault. Each call overwrites the remembered code and data, so the last acknowledge is the
        // one kept.
        const bool corrupt = AckCodeHasData(code) && TakeCorruptCrc();
        answers.push_back(BuildAck(command.tagged, command.tag, code, data, size, corrupt));
        answers.back().delayMs = delay;
        executed.code = code;
        executed.data.assign(data, data + (data != nullptr ? size : 0));
    };

    // A command that fails the check is answered before the tentative and wait counters are
    // consulted, so it leaves them for the next valid one.
    if (check != CommandCheck::Ok) {
        answer(check == CommandCheck::Malformed ? ACK_MALFORMED_PACKET : ACK_CRC_ERROR, nullptr, 0);
        return answers;
    }
    // A command answered in the end (not only told to wait) has been executed.
    auto remember = [&]() {
        // A forced ACK_WAIT means the access was not carried out, so a resend must be executed,
        // not answered from memory. Failure codes returned by the access are remembered like
        // successes.
        if (!command.tagged || executed.code == ACK_WAIT) return;
        executed.packet = bytes;
        RememberExecuted(connection, std::move(executed));
    };
    if (TakeTentative()) answer(ACK_TENTATIVE, nullptr, 0);
    // An ACK_WAIT carries the wait time the camera announces.
    auto answerWait = [&]() {
        uint8_t waitMs[4];
        uint32_t ms = 0;
        {
            // The lock has to end before answer is called, because that may lock the same mutex
            // through TakeCorruptCrc.
            std::lock_guard<std::mutex> lock(m_mutex);
            ms = m_ackWaitMs;
        }
        WriteBigEndian32(waitMs, ms);
        answer(ACK_WAIT, waitMs, sizeof waitMs);
    };
    // Processing goes on after the wait, so the final acknowledge follows in the same list: one
    // planned wait on a good read gives ACK_WAIT and then the data.
    if (TakeAckWait()) answerWait();
    if (command.tagged) {
        // The host repeats a tagged command when its acknowledge got lost. Repeating the stored
        // answer keeps a write from taking effect twice and from being echoed again.
        if (const std::optional<ExecutedCommand> before = Resent(connection, bytes)) {
            answer(before->code, before->data.data(), static_cast<uint32_t>(before->data.size()));
            return answers;
        }
    }

    if (command.code == CMD_MEM_RD) {
        // Checked before the buffer is allocated, so the host's size field cannot demand more than
        // kMaxAckData bytes.
        if (command.size > kMaxAckData) {
            answer(ACK_SIZE_TOO_LARGE, nullptr, 0);
            return answers;
        }
        std::vector<uint8_t> data(command.size);
        const uint8_t result = ReadMemory(connection, command.address, data.data(), command.size);
        if (result == ACK_WAIT)
            answerWait();
        else
            answer(result, data.data(), result == ACK_FINAL_DATA ? command.size : 0);
        remember();
    } else if (command.code == CMD_MEM_WR) {
        // The size field may claim more than the packet brought along; going on would read beyond
        // its data.
        if (command.size > command.carried) {
            answer(ACK_MALFORMED_PACKET, nullptr, 0);
            return answers;
        }
        const uint8_t result = WriteMemory(connection, command.address, command.data, command.size);
        uint8_t none[4] = {};
        if (result == ACK_WAIT)
            answerWait();
        else
            answer(result, none, 0);
        remember();
        // The echo follows a completed write only. Its events stand behind the acknowledge in the
        // list and share its delay.
        if (result == ACK_FINAL_NO_DATA) {
            for (SimCxpPacket& echo : SerialEcho(command.address, command.data, command.size)) {
                echo.delayMs = delay;
                answers.push_back(std::move(echo));
            }
        }
    } else {
        answer(ACK_INVALID_CONTROL_CODE, nullptr, 0);
    }
    return answers;
}

std::optional<SimCxpCamera::ExecutedCommand> SimCxpCamera::Resent(uint32_t connection,
                                                                  const std::vector<uint8_t>& packet) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto last = m_lastTagged.find(connection);
    // The whole packet is compared, tag included, and only with the last one remembered on this
    // connection. Two equal writes meant to act twice must therefore differ in their tags.
    if (last == m_lastTagged.end() || last->second.packet != packet) return std::nullopt;
    return last->second;
}

void SimCxpCamera::RememberExecuted(uint32_t connection, ExecutedCommand executed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastTagged[connection] = std::move(executed);
}

// A length no greater than the 12-byte chunk header switches the echo off. Resetting m_echoDue
// drops the rest of a chunk still in progress, and the mask keeps the event id out of the
// namespace bits.
void SimCxpCamera::SetSerialEcho(uint64_t txAddress, uint32_t txLength, uint16_t eventId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echoAddress = txAddress;
    m_echoLength = txLength;
    m_echoEventId = eventId & kSerialEventIdMask;
    m_echoDue = 0;
}

// Follows a chunk that may be spread over several write commands. If the header claims 100 bytes,
// within both limits, and the first command has 76 bytes, 64 are echoed and 36 remain due; a write
// of 36 bytes at the address right after it completes the chunk.
std::vector<SimCxpPacket> SimCxpCamera::SerialEcho(uint64_t address, const uint8_t* data, uint32_t size) {
    const uint8_t* payload = data;
    uint32_t length = 0;
    uint16_t eventId = 0;
    uint32_t namespaceBits = 0;
    uint8_t firstTag = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_echoLength <= kSerialHeaderLength) return {};
        if (address == m_echoAddress && size >= kSerialHeaderLength) {
            // A new chunk: its header, then as much of its data as this command carries.
            const uint32_t header = ReadBigEndian32(data);
            // The claim is limited by the room behind the header and by kMaxEchoData, so a header
            // with an excessive length cannot keep later writes counted as part of the chunk.
            const uint32_t claimed = std::min({header >> 16, m_echoLength - kSerialHeaderLength, kMaxEchoData});
            payload = data + kSerialHeaderLength;
            length = std::min(claimed, size - kSerialHeaderLength);
            m_echoNamespace = header & kSerialNamespaceMask;
            m_echoDue = claimed - length;
        } else if (m_echoDue != 0 && address == m_echoNext) {
            // The next command of the chunk being echoed.
            length = std::min(m_echoDue, size);
            m_echoDue -= length;
        } else {
            // An unrelated write changes nothing here, so a chunk in progress can still be
            // continued after it.
            return {};
        }
        m_echoNext = address + size;
        eventId = m_echoEventId;
        namespaceBits = m_echoNamespace;
        firstTag = m_echoTag;
        // Reserves one tag per event, rounding up, while the lock is held, so that concurrent
        // echoes do not get the same tag. No data takes no tag, and the value wraps from 255 to 0.
        m_echoTag = static_cast<uint8_t>(m_echoTag + (length + kMaxEchoData - 1) / kMaxEchoData);
    }
    // Events are built outside the lock: they read the host connection id.
    std::vector<SimCxpPacket> events;
    for (uint32_t done = 0; done < length;) {
        const uint32_t part = std::min(length - done, kMaxEchoData);
        events.push_back(EchoEvent(firstTag++, eventId, namespaceBits, payload + done, part));
        done += part;
    }
    return events;
}

SimCxpPacket SimCxpCamera::EchoEvent(uint8_t tag, uint16_t eventId, uint32_t namespaceBits, const uint8_t* data,
                                     uint32_t length) const {
    // The padding meets Event's demand for whole words, while the header keeps the true length: 5
    // data bytes make 17, padded to 20, with 5 in the header. The time stamp bytes stay zero.
    std::vector<uint8_t> message(RoundUp4(kSerialHeaderLength + length), 0);
    WriteBigEndian32(message.data(), length << 16 | namespaceBits | eventId);
    std::memcpy(message.data() + kSerialHeaderLength, data, length);
    return Event(tag, message.data(), static_cast<uint32_t>(message.size()));
}

// Takes the lock through Register, so it must not be called with m_mutex held. The time comes from
// the caller and is sent most significant byte first, each byte filling a group of four.
SimCxpPacket SimCxpCamera::Heartbeat(uint64_t timeNs) const {
    uint8_t heartbeat[CXP_HEARTBEAT_LENGTH] = {};
    const uint32_t id = Register(kHostLinkIdRegister);
    for (uint32_t g = 0; g < CXP_HEARTBEAT_ID_GROUPS; ++g)
        heartbeat[g * 4] = static_cast<uint8_t>(id >> (8 * (CXP_HEARTBEAT_ID_GROUPS - 1 - g)));
    uint8_t* time = heartbeat + 4 * CXP_HEARTBEAT_ID_GROUPS;
    for (uint32_t g = 0; g < CXP_HEARTBEAT_TIME_GROUPS; ++g)
        std::memset(time + g * 4, static_cast<uint8_t>(timeNs >> (8 * (CXP_HEARTBEAT_TIME_GROUPS - 1 - g))), 4);
    SimCxpPacket packet;
    packet.type = PKT_HEARTBEAT;
    packet.words = ToWords(heartbeat, CXP_HEARTBEAT_LENGTH);
    return packet;
}

SimCxpPacket SimCxpCamera::Event(uint8_t tag, const uint8_t* data, uint32_t size) const {
    SimCxpPacket packet;
    // Data that is not whole words, is too long or is missing yields a default packet without
    // event contents.
    if (size % 4 != 0 || size > CXP_EVENT_MAX_DATA || (size > 0 && data == nullptr)) return packet;
    std::vector<uint8_t> bytes(CXP_EVENT_DATA_OFFSET + size + CXP_CRC_WORD_SIZE, 0);
    const uint32_t id = Register(kHostLinkIdRegister);
    // Each id byte is sent four times, the highest first: 0x12345678 starts with 12 12 12 12 34 34
    // 34 34.
    for (uint32_t g = 0; g < 4; ++g) std::memset(bytes.data() + g * 4, static_cast<uint8_t>(id >> (8 * (3 - g))), 4);
    const uint32_t words = size / 4;
    WriteWord(bytes.data() + CXP_EVENT_TAG_OFFSET, RepeatByte(tag));
    // The count is in words, split into two bytes that are repeated likewise; 20 bytes of data
    // give 5, so the high word is all 00 and the low word all 05.
    WriteWord(bytes.data() + CXP_EVENT_COUNT_HIGH_OFFSET, RepeatByte(static_cast<uint8_t>(words >> 8)));
    WriteWord(bytes.data() + CXP_EVENT_COUNT_LOW_OFFSET, RepeatByte(static_cast<uint8_t>(words)));
    if (size > 0) std::memcpy(bytes.data() + CXP_EVENT_DATA_OFFSET, data, size);
    // The CRC covers the data alone, not the id, tag and count in front of it.
    WriteWord(bytes.data() + CXP_EVENT_DATA_OFFSET + size, CxpCrcWord(bytes.data() + CXP_EVENT_DATA_OFFSET, size));
    packet.type = PKT_EVENT;
    packet.words = ToWords(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return packet;
}
