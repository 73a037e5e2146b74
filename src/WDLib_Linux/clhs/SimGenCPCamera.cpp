/*
 * Simulates the device side of GenCP over one flat big-endian register memory. A host message
 * enters AnswerCommand, is decoded in Answer, runs through ReadMemory or WriteMemory into Access,
 * and comes back as a list of messages that a test's editor may still change. Access enforces the
 * read-only ranges and reacts to the hot-plug register, while the setters for the camera's owner
 * write the same memory without those checks. One non-recursive mutex guards the memory, the
 * active port count and the injected faults, so methods ending in Locked expect the caller to hold
 * it, except during construction.
 */
#include "clhs/SimGenCPCamera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/SimCameraIdentity.h"
#include "clhs/SimGenCPCameraDescription.h"
#include "clhs/SimGenCPMessage.h"

using namespace SimGenCP;

namespace {

constexpr uint32_t kMaxPorts = 8;
constexpr uint32_t kHotPlugValue = 1;
constexpr uint32_t kFileTypeZip = 1;
constexpr unsigned kFileTypeShift = 10;
constexpr uint32_t kDescriptionFileVersion = 0x00010000;
constexpr uint64_t kCablesMask = 0x7;
constexpr unsigned kSplitShift = 6;
constexpr unsigned kLanesShift = 32;

// READMEM_CMD: address (8), 2 reserved bytes, read size (2).
constexpr uint32_t kReadCommandLength = 12;
// WRITEMEM_CMD: address (8), then the data.
constexpr uint32_t kWriteAddressLength = 8;

// Byte ranges the host may read but not write.
struct Range {
    uint64_t first;
    uint64_t end;
};
// Half-open ranges, in address order. The gaps are what the host may write: the user-defined name
// at 0x0184 to 0x01C3, for example, lies between the first two entries. A new read-only register
// needs an entry here, because Access refuses nothing else inside the memory.
constexpr Range kReadOnly[] = {
    {SimGenCPCamera::kVersionRegister, SimGenCPCamera::kUserDefinedNameRegister},
    {SimGenCPCamera::kCapabilityRegister, SimGenCPCamera::kBootstrapEnd},
    {SimGenCPCamera::kManifestTable, SimGenCPCamera::kManifestEntry + SimGenCPCamera::kManifestEntryLength},
    {SimGenCPCamera::kPortIdRegister, SimGenCPCamera::kPortIdRegister + 4},
    {SimGenCPCamera::kConfigInUseRegister, SimGenCPCamera::kConfigSelectRegister},
    {SimGenCPCamera::kConfigCountRegister, SimGenCPCamera::kConfigTable + 8 * SimGenCPCamera::kMaxConfigs},
    {SimGenCPCamera::kDescriptionAddress, SimGenCPCamera::kDescriptionAddress + SimGenCPCamera::kDescriptionCapacity},
};

// Half-open test, so touching ends do not count: 4 bytes at 0x0180 overlap the range ending at
// 0x0184, 4 bytes at 0x0184 do not. The sum cannot wrap because Access checks the bounds first.
bool Overlaps(uint64_t address, uint32_t size, const Range& range) {
    return address < range.end && range.first < address + size;
}

// True when the access covers all 4 bytes of the register. A 4-byte write at 0x10172 reaches just
// half of the hot-plug register at 0x10174 and so triggers no event.
bool WritesWhole(uint64_t address, uint32_t size, uint64_t registerAddress) {
    return address <= registerAddress && registerAddress + 4 <= address + size;
}

// The field holds the count minus one, so the result is always 1 to 8, even for an all-zero
// descriptor.
uint32_t CablesOf(uint64_t config) { return static_cast<uint32_t>(config & kCablesMask) + 1; }

}  // namespace

SimGenCPCamera::SimGenCPCamera(uint32_t portCount) : SimGenCPCamera(portCount, SimCameraUniqueSerialNumber()) {}

// Uses the Locked setters without taking the mutex, as no other thread can know the object yet.
// The port count is clamped, so 0 becomes 1 and 12 becomes 8; m_portCount - 1 below therefore
// cannot wrap.
SimGenCPCamera::SimGenCPCamera(uint32_t portCount, uint32_t serialNumber)
    : m_portCount(std::min(std::max(portCount, 1u), kMaxPorts)), m_memory(kMemorySize, 0) {
    SetRegisterLocked(kVersionRegister, kGenCPVersion);
    SetTextLocked(kManufacturerNameRegister, "VORN Instruments");
    SetTextLocked(kModelNameRegister, "CLHS Simulated Camera");
    SetTextLocked(kFamilyNameRegister, "Simulated cameras");
    SetTextLocked(kDeviceVersionRegister, "1.0");
    SetTextLocked(kManufacturerInfoRegister, "Camera Link HS camera of the board simulator");
    char serial[32];
    std::snprintf(serial, sizeof serial, "CLHS-%06u", static_cast<unsigned>(serialNumber));
    SetTextLocked(kSerialNumberRegister, serial);
    SetRegisterLocked(kMaxResponseTimeRegister, kMaxResponseTimeMs);
    // The manifest address is a 64-bit big-endian register. Its low half sits 4 bytes in, and the
    // high half keeps the zero the memory was filled with.
    SetRegisterLocked(kManifestAddressRegister + 4, static_cast<uint32_t>(kManifestTable));
    SetDescriptionLocked(SimGenCPCameraDescription(), false);
    std::vector<uint64_t> configs;
    for (uint32_t cables = 1; cables <= m_portCount; ++cables) configs.push_back(ConfigDescriptor(cables));
    SetConnectionConfigsLocked(configs, m_portCount - 1);
    SetRegisterLocked(kWidthRegister, kDefaultWidth);
    SetRegisterLocked(kHeightRegister, kDefaultHeight);
    SetRegisterLocked(kPixelFormatRegister, kMono8);
}

// Packs the three fields and masks each to its width. 3 cables, split mode 1 and lanes 2 give 2 |
// 0x40 | 0x200000000 = 0x200000042. A cable count of 0 encodes like 1, and 9 wraps around to 1 as
// well.
uint64_t SimGenCPCamera::ConfigDescriptor(uint32_t cables, uint32_t splitMode, uint32_t lanes) {
    const uint64_t cableField = cables == 0 ? 0 : (cables - 1) & kCablesMask;
    return cableField | uint64_t(splitMode & 0x3) << kSplitShift | uint64_t(lanes & 0xF) << kLanesShift;
}

bool SimGenCPCamera::PortActive(uint32_t port) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return port < m_activePorts;
}

// Drops a write whose 4 bytes would not fit in the memory. The bytes are stored one by one, so the
// address needs no alignment and the host's byte order does not matter.
void SimGenCPCamera::SetRegisterLocked(uint64_t address, uint32_t value) {
    if (address > kMemorySize - 4) return;
    uint8_t* at = m_memory.data() + address;
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

uint32_t SimGenCPCamera::RegisterLocked(uint64_t address) const {
    if (address > kMemorySize - 4) return 0;
    const uint8_t* at = m_memory.data() + address;
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// Stores the bytes and does no more: the read-only ranges do not apply, and a 1 written to
// kHotPlugRegister starts no event, since that reaction lives in Access.
void SimGenCPCamera::SetRegister(uint64_t address, uint32_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SetRegisterLocked(address, value);
}

uint32_t SimGenCPCamera::Register(uint64_t address) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return RegisterLocked(address);
}

void SimGenCPCamera::SetTextLocked(uint64_t address, const std::string& text) {
    if (address > kMemorySize - kTextLength) return;
    uint8_t* at = m_memory.data() + address;
    // Clearing the whole field first removes the tail of a longer earlier text and, with at most
    // 63 bytes copied, leaves a terminating zero.
    std::memset(at, 0, kTextLength);
    std::memcpy(at, text.data(), std::min<size_t>(text.size(), kTextLength - 1));
}

void SimGenCPCamera::SetText(uint64_t address, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SetTextLocked(address, text);
}

std::string SimGenCPCamera::Text(uint64_t address) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (address > kMemorySize - kTextLength) return std::string();
    const char* at = reinterpret_cast<const char*>(m_memory.data() + address);
    // The length is bounded because the host can fill the user-defined name with 64 nonzero bytes,
    // leaving no terminator.
    return std::string(at, strnlen(at, kTextLength));
}

// The caller must make sure that content fits kDescriptionCapacity, as SetDescription does. Text
// and manifest change under the same lock, so a single read never sees one half updated.
void SimGenCPCamera::SetDescriptionLocked(const std::string& content, bool zipped) {
    std::memset(m_memory.data() + kDescriptionAddress, 0, kDescriptionCapacity);
    std::memcpy(m_memory.data() + kDescriptionAddress, content.data(), content.size());
    uint8_t* table = m_memory.data() + kManifestTable;
    std::memset(table, 0, 8 + kManifestEntryLength);
    WriteBig64(table, 1);
    SetRegisterLocked(kManifestEntry, kDescriptionFileVersion);
    // The file type starts at bit 10, so a zip file gives 0x400 and plain XML gives 0.
    SetRegisterLocked(kManifestEntry + 4, (zipped ? kFileTypeZip : 0) << kFileTypeShift);
    // The first 8 skips the entry count at the head of the table; the second number is the offset
    // within the entry.
    WriteBig64(table + 8 + 8, kDescriptionAddress);
    WriteBig64(table + 8 + 16, content.size());
}

bool SimGenCPCamera::SetDescription(const std::string& content, bool zipped) {
    if (content.size() > kDescriptionCapacity) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    SetDescriptionLocked(content, zipped);
    return true;
}

// Keeps at most kMaxConfigs descriptors and clears the unused slots. An index past the end falls
// back to the last one: with 3 configurations, inUse 7 becomes 2. The choice register gets the
// same index, so a hot-plug event without a new choice changes nothing. With no configurations,
// all ports are active.
void SimGenCPCamera::SetConnectionConfigsLocked(const std::vector<uint64_t>& configs, uint32_t inUse) {
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(configs.size(), kMaxConfigs));
    std::memset(m_memory.data() + kConfigTable, 0, 8 * kMaxConfigs);
    for (uint32_t k = 0; k < count; ++k) WriteBig64(m_memory.data() + kConfigTable + 8 * k, configs[k]);
    SetRegisterLocked(kConfigCountRegister, count);
    const uint32_t used = count == 0 ? 0 : std::min(inUse, count - 1);
    SetRegisterLocked(kConfigInUseRegister, used);
    SetRegisterLocked(kConfigSelectRegister, used);
    m_activePorts = count == 0 ? m_portCount : std::min(CablesOf(configs[used]), m_portCount);
}

void SimGenCPCamera::SetConnectionConfigs(const std::vector<uint64_t>& configs, uint32_t inUse) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SetConnectionConfigsLocked(configs, inUse);
}

uint16_t SimGenCPCamera::ReadMemory(uint32_t port, uint64_t address, uint8_t* data, uint32_t size) {
    return Access(port, address, true, data, nullptr, size);
}

uint16_t SimGenCPCamera::WriteMemory(uint32_t port, uint64_t address, const uint8_t* data, uint32_t size) {
    return Access(port, address, false, nullptr, data, size);
}

bool SimGenCPCamera::WriteRefused(uint64_t address, uint32_t size) const {
    return std::any_of(std::begin(kReadOnly), std::end(kReadOnly),
                       [&](const Range& range) { return Overlaps(address, size, range); });
}

// Common path of host reads and writes. The checks run from parameter to address to write
// protection, and a write that fails any of them leaves the memory unchanged.
uint16_t SimGenCPCamera::Access(uint32_t port, uint64_t address, bool isRead, uint8_t* readData,
                                const uint8_t* writeData, uint32_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (size > 0 && (isRead ? readData == nullptr : writeData == nullptr)) return GENCP_INVALID_PARAMETER;
    // Done before the address check, so a read that is refused for its address hands back zeros
    // instead of old buffer contents.
    if (isRead && size > 0) std::memset(readData, 0, size);
    // Subtracting instead of adding address and size keeps a huge address from wrapping past the
    // check. An empty access exactly at the end is accepted.
    if (address > kMemorySize || size > kMemorySize - address) return GENCP_INVALID_ADDRESS;
    if (isRead) {
        if (size > 0) std::memcpy(readData, m_memory.data() + address, size);
        // The port id depends on the port the access came in on, so it is laid over the copied
        // bytes instead of being stored. Going byte by byte handles partial reads: 4 bytes from
        // 0x10006 receive its last two bytes at positions 0 and 1.
        uint8_t portId[4] = {0, 0, 0, static_cast<uint8_t>(port)};
        for (uint32_t i = 0; i < 4; ++i) {
            const uint64_t at = kPortIdRegister + i;
            if (at >= address && at < address + size) readData[at - address] = portId[i];
        }
        return GENCP_SUCCESS;
    }
    if (WriteRefused(address, size)) return GENCP_WRITE_PROTECT;
    if (size > 0) std::memcpy(m_memory.data() + address, writeData, size);
    // Tested after the copy, since the value is read back from memory. The choice has to arrive in
    // an earlier write: one write spanning both registers would touch the read-only count between
    // them and be refused.
    if (WritesWhole(address, size, kHotPlugRegister) && RegisterLocked(kHotPlugRegister) == kHotPlugValue) {
        // The register clears itself, so the host reads 0 afterwards, even when the chosen index
        // turns out to be invalid.
        SetRegisterLocked(kHotPlugRegister, 0);
        const uint32_t count = RegisterLocked(kConfigCountRegister);
        const uint32_t chosen = RegisterLocked(kConfigSelectRegister);
        // An index outside the table leaves the configuration in use and the active ports as they
        // were. On a default camera with 4 ports, choosing 1 leaves ports 0 and 1 active.
        if (chosen < count) {
            SetRegisterLocked(kConfigInUseRegister, chosen);
            const uint64_t config = ReadBig64(m_memory.data() + kConfigTable + 8 * chosen);
            m_activePorts = std::min(CablesOf(config), m_portCount);
        }
    }
    return GENCP_SUCCESS;
}

void SimGenCPCamera::SetStatus(std::optional<uint16_t> status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
}

void SimGenCPCamera::SetSilent(uint32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = count;
}

void SimGenCPCamera::SetPendingAck(uint32_t count, uint16_t timeoutMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = count;
    m_pendingTimeoutMs = timeoutMs;
}

void SimGenCPCamera::SetDelayMs(uint32_t ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayMs = ms;
}

void SimGenCPCamera::SetAnswerEditor(AnswerEditor editor) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_editor = std::move(editor);
}

// Uses up one unit of a fault counter and tells whether the fault applies. UINT32_MAX is never
// counted down and so lasts until it is set again. The caller holds the mutex.
bool SimGenCPCamera::Take(uint32_t& count) {
    if (count == 0) return false;
    if (count != UINT32_MAX) --count;
    return true;
}

std::vector<SimGenCPAnswer> SimGenCPCamera::AnswerCommand(uint32_t port, const std::vector<uint32_t>& words) {
    std::vector<SimGenCPAnswer> answers = Answer(port, words);
    AnswerEditor editor;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The editor is copied under the lock but called after it is released, so it may call this
        // camera's methods without deadlocking.
        editor = m_editor;
    }
    if (editor && !answers.empty()) editor(answers);
    return answers;
}

std::vector<SimGenCPAnswer> SimGenCPCamera::Answer(uint32_t port, const std::vector<uint32_t>& words) {
    const std::vector<uint8_t> bytes = BytesOf(words);
    Prefix prefix;
    if (!ReadPrefix(bytes, prefix)) return {};
    const bool read = prefix.id == READMEM_CMD;
    if (!read && prefix.id != WRITEMEM_CMD) return {};  // acknowledges and events of the host

    std::optional<uint16_t> status;
    bool pending = false;
    uint16_t pendingMs = 0;
    uint32_t delay = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A silenced command is not executed and does not use up a pending acknowledge. The other
        // settings are copied here in one go, and the lock must end before ReadMemory or
        // WriteMemory takes it again.
        if (Take(m_silent)) return {};
        status = m_status;
        pending = Take(m_pending);
        pendingMs = m_pendingTimeoutMs;
        delay = m_delayMs;
    }
    const bool wantsAnswer = (prefix.flagsOrStatus & kFlagRequestAck) != 0;
    const size_t carried = bytes.size() - kSpecificOffset;
    const uint8_t* specific = bytes.data() + kSpecificOffset;
    // A read must announce exactly 12 bytes, a write at least its address. Both must really be
    // present, while extra bytes behind them are tolerated.
    const bool wellFormed = read ? prefix.length == kReadCommandLength && carried >= kReadCommandLength
                                 : prefix.length >= kWriteAddressLength && carried >= prefix.length;

    std::vector<uint8_t> data;
    uint16_t written = 0;
    if (!wellFormed) {
        // A malformed command reports this even when a test has injected another status.
        status = GENCP_INVALID_HEADER;
    } else if (!status) {
        const uint64_t address = ReadBig64(specific);
        if (read) {
            const uint16_t size = ReadBig16(specific + 10);
            if (size > kMaxReadSize) {
                status = GENCP_INVALID_PARAMETER;
            } else {
                data.resize(size);
                status = ReadMemory(port, address, data.data(), size);
                if (*status != GENCP_SUCCESS) data.clear();
            }
        } else {
            // What remains after the address is data; a length of exactly 8 makes an empty write.
            const uint32_t size = prefix.length - kWriteAddressLength;
            status = WriteMemory(port, address, specific + kWriteAddressLength, size);
            if (*status == GENCP_SUCCESS) written = static_cast<uint16_t>(size);
        }
    }
    // Checked after execution, so a write that asks for no acknowledge still takes effect.
    if (!wantsAnswer) return {};

    std::vector<SimGenCPAnswer> answers;
    if (pending) {
        std::vector<uint8_t> timeout(4, 0);
        WriteBig16(timeout.data() + 2, pendingMs);
        // The pending acknowledge leaves at once; the configured delay goes to the final answer
        // behind it.
        answers.push_back({Message(GENCP_SUCCESS, PENDING_ACK, prefix.requestId, timeout), 0});
    }
    if (read) {
        answers.push_back({Message(*status, READMEM_ACK, prefix.requestId, data), delay});
    } else {
        std::vector<uint8_t> count(4, 0);
        WriteBig16(count.data() + 2, written);
        answers.push_back({Message(*status, WRITEMEM_ACK, prefix.requestId, count), delay});
    }
    return answers;
}

// Builds the 12-byte event header (length including itself, id, time stamp) and appends the data;
// 988 bytes of data give a length of 1000. Rejected input returns early and uses up no request id.
// Ids start at 1 and wrap from 65535 to 0.
std::vector<uint32_t> SimGenCPCamera::Event(uint16_t eventId, const uint8_t* data, uint32_t size, uint64_t timestamp) {
    if (size > kMaxEventData || (size > 0 && data == nullptr)) return {};
    std::vector<uint8_t> specific(12, 0);
    WriteBig16(specific.data(), static_cast<uint16_t>(size + 12));
    WriteBig16(specific.data() + 2, eventId);
    WriteBig64(specific.data() + 4, timestamp);
    if (size > 0) specific.insert(specific.end(), data, data + size);
    uint16_t requestId = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        requestId = ++m_eventRequestId;
    }
    return Message(0, EVENT_CMD, requestId, specific);
}
