/*
 * Emulates the register space of a camera for a simulator board, partly in memory and partly on
 * the board's own registers. An access is cut into chunks of at most 4 bytes; each is offered to a
 * reflector or register handler first and falls back to stored bytes if none takes it. Writes also
 * record their address in a bounded history and may change the heartbeat period. The public calls
 * hold one lock for the whole transfer, while the inner methods expect it to be held, which lets a
 * connection reset write other registers through the same path. The history has a mutex of its
 * own.
 */
#include "simulator/SoftwareBootstrapRegisters.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "VNFlexMutex.h"
#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "cxp_control.h"
#include "simulator/StreamPacketDataSizeReflector.h"
#include "simulator/TessaroAddresses.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

using namespace Tessaro;

namespace {

// Must stay a power of two, because block bases and ends are computed with masks.
constexpr uint32_t kUserBlockSize = 0x1000;
// Memory offset of the simulator registers: DEVICE_MOVING_FRAMES is offset
// 0x6000, the space's last byte the memory's last byte.
constexpr uint32_t kSimulatorRegistersOffset = DEVICE_MOVING_FRAMES - BOOTSTRAP_AREA_END;
// Kept in 64 bits so that adding 1 to the last address cannot wrap to 0.
constexpr uint64_t kSpaceEnd = uint64_t{LAST_ADDRESS} + 1;
// A reflector's answer that leaves the access to the register image.
constexpr uint32_t kReflectorPassed = 0x08000301;
// One connection at bit-rate code 0x28, as a raw (big-endian) memory word.
constexpr uint32_t kDefaultLinkConfigRaw = 0x28000100;
constexpr uint32_t kVersion10 = 0x00010000;
constexpr uint32_t kVersion11 = 0x00010001;
constexpr uint32_t kVersion20 = 0x00020000;

static_assert(uint64_t{LAST_ADDRESS} - kSimulatorRegistersOffset + 1 ==
                  SoftwareBootstrapRegisters::BOOTSTRAP_SOFTWARE_MEMORY_SIZE,
              "the simulator registers end with the memory");

template <class T>
T BootstrapReadSetting(VNSettings::FeatureType type, const char* key, T defaultValue, const char* description) {
    // Starting from the default means that a lookup which leaves the variable alone still yields a
    // usable value.
    T value = defaultValue;
    VNSettings::Get<T>(VNSettings::SCOPE_GLOBAL, type, key, value, defaultValue, true, description);
    return value;
}

// Microseconds slept around a change of the control register (read once).
struct ControlWriteSleeps {
    uint32_t pre;
    uint32_t post;
};
// Both delays are fetched at the first change of the control register and then kept, so later
// edits of the settings are not seen by a running process.
const ControlWriteSleeps& Sleeps() {
    static const ControlWriteSleeps sleeps{
        BootstrapReadSetting<uint32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.connectionConfigWriteUPreSleep", 10000,
                                       "VN_HAL_USLEEP()'s parameter before connection config hw register is written "
                                       "(SoftwareBootstrapRegisters only)"),
        BootstrapReadSetting<uint32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.connectionConfigWriteUPostSleep",
                                       10000,
                                       "VN_HAL_USLEEP()'s parameter after connection config hw register is written "
                                       "(SoftwareBootstrapRegisters only)")};
    return sleeps;
}

// Serves the log lines only. Both the lookup function and its answer may be null, and the "?"
// keeps a null pointer away from the %s formats.
const char* AddressName(uint32_t address) {
    const char* name = Tessaro_Address2Def != nullptr ? Tessaro_Address2Def(address) : nullptr;
    return name != nullptr ? name : "?";
}

// The default heartbeat, which passes both calls on to the board. It is used when the constructor
// is given none; it only borrows the board handle and does not close it.
class HardwareHeartbeat : public SoftwareBootstrapRegisters::Heartbeat {
public:
    explicit HardwareHeartbeat(VNHWHANDLE board) : m_board(board) {}
    void SetPeriod(double period) override { VNHW_SetHeartbeatPeriod(m_board, period); }
    void SetPaused(bool paused) override { VNHW_SetHeartbeatPaused(m_board, paused); }

private:
    VNHWHANDLE m_board;
};

// A big-endian 32-bit word as 4 bytes, and back.
void PutBigEndian(uint32_t value, uint8_t* out) {
    // The swap gives big-endian bytes on a little-endian host: 0x00010028 is stored as 00 01 00
    // 28. Copying with memcpy puts no alignment demand on the caller's buffer.
    const uint32_t swapped = Swap32(value);
    std::memcpy(out, &swapped, 4);
}
uint32_t GetBigEndian(const uint8_t* bytes) {
    uint32_t raw = 0;
    std::memcpy(&raw, bytes, 4);
    return Swap32(raw);
}

// Passed sends the chunk to the stored bytes, Handled means it is done and the stored bytes stay
// untouched, and Failed ends the whole access.
enum class Reflection { Passed, Handled, Failed };

}  // namespace

// Holds the state behind the public class. The methods here do not take the register lock, so
// their callers must hold it; TakeHistory is the exception, since it depends on the history mutex
// alone.
class SoftwareBootstrapRegistersPimpl {
public:
    SoftwareBootstrapRegistersPimpl(VNHWHANDLE board, std::shared_ptr<SoftwareBootstrapRegisters::Heartbeat> heartbeat);

    FGSTATUS ReadUnlocked(int port, uint32_t address, uint8_t* buffer, uint32_t length);
    FGSTATUS WriteUnlocked(int port, uint32_t address, const uint8_t* data, uint32_t length);
    unsigned TakeHistory();
    std::size_t UserBlocks() const { return m_userBlocks.size(); }

    // Public because the outer class takes it around each transfer. Taking it inside WriteUnlocked
    // as well would lock it again whenever a reset writes further registers.
    VN_FlexMutex lock;

private:
    typedef std::array<uint8_t, kUserBlockSize> UserMemoryBlock;

    void InstallAddressReflector(uint32_t address, std::shared_ptr<Bar0BasedReflector32> reflector);
    // The bytes of a chunk at `address`: at most `length`, at most 4, never
    // across a region or block end; 0 beyond the space.
    static uint32_t ChunkLength(uint32_t address, uint32_t length);
    // The storage of `address`; null for a user block never written unless
    // `create`.
    uint8_t* Storage(uint32_t address, bool create);

    Reflection ReflectRead(int port, uint32_t address, uint8_t* buffer, uint32_t length);
    Reflection ReflectWrite(uint32_t address, const uint8_t* data, uint32_t length);
    void ReflectWritten(uint32_t address);
    void AppendHistory(uint32_t address);

    bool ReadControl(uint32_t& value);
    bool WriteControl(uint32_t value);
    FGSTATUS ConnectionConfigRead(uint32_t& value);
    FGSTATUS ConnectionConfigWrite(uint32_t value);
    FGSTATUS TestModeRead(uint32_t& value);
    FGSTATUS TestModeWrite(uint32_t value);
    FGSTATUS ResetConnection(uint32_t value);
    void HeartBeatPeriodWritten();
    uint32_t RawWord(uint32_t address);
    void SetRawWord(uint32_t address, uint32_t raw);
    void WriteWord(uint32_t address, uint32_t value);

    VNHWHANDLE m_board;
    std::shared_ptr<SoftwareBootstrapRegisters::Heartbeat> m_heartbeat;
    // One allocation for two regions: the bootstrap area comes first and the simulator registers
    // follow directly. The user space between them in the address map lives in m_userBlocks.
    std::unique_ptr<uint8_t[]> m_memory;
    // Keyed by the exact address at which a chunk must start to be reflected.
    std::map<uint32_t, std::shared_ptr<Bar0BasedReflector32>> m_reflectors;
    // Keyed by the block's base address. A block appears at the first write into it and is not
    // removed again.
    std::map<uint32_t, std::unique_ptr<UserMemoryBlock>> m_userBlocks;
    bool m_resetToMultipleConnections = false;
    // Separate from the register lock, so taking an entry does not wait for a write that is
    // sleeping around a control register change.
    std::mutex m_historyMutex;
    std::deque<uint32_t> m_history;
};

// The kind of mutex is itself a setting, so it is read in the initializer list before the lock
// exists. A null heartbeat is replaced by one that drives the board.
SoftwareBootstrapRegistersPimpl::SoftwareBootstrapRegistersPimpl(
    VNHWHANDLE board, std::shared_ptr<SoftwareBootstrapRegisters::Heartbeat> heartbeat)
    : lock(static_cast<VN_FlexMutex::Impl>(BootstrapReadSetting<uint32_t>(
               VNSettings::FT_CONF, "Serialize.SoftwareBootstrapRegisters.ReadWriteMutex", 1,
               "0 - Dummy, 1 - Fast, 3 - Std, 4 - Spin, 5 - Platform")),
           "SoftwareBootstrapRegisters.ReadWriteMutex"),
      m_board(board),
      m_heartbeat(heartbeat ? std::move(heartbeat) : std::make_shared<HardwareHeartbeat>(board)),
      m_memory(new uint8_t[SoftwareBootstrapRegisters::BOOTSTRAP_SOFTWARE_MEMORY_SIZE]) {
    m_resetToMultipleConnections =
        BootstrapReadSetting<uint32_t>(
            VNSettings::FT_CONF, "SoftwareBootstrapRegisters.ResetToMultipleConnections", 0,
            "if not 0, resetConnection() set 'ConnectionConfig' with number of links taken from "
            "'ConnectionConfigDefault' (Contrary to CXP standard!)") != 0;
    VNLOG(Poco::Message::PRIO_DEBUG, "BOOTSTRAP_SOFTWARE_MEMORY_SIZE: %zu",
          SoftwareBootstrapRegisters::BOOTSTRAP_SOFTWARE_MEMORY_SIZE);
    // Zero has a meaning later: a reset takes a zero discovery or default configuration word as
    // not set and fills it in.
    std::memset(m_memory.get(), 0, SoftwareBootstrapRegisters::BOOTSTRAP_SOFTWARE_MEMORY_SIZE);
    InstallAddressReflector(STREAM_PACKET_SIZE_MAX_REG,
                            std::make_shared<StreamPacketDataSizeReflector>(board, SIMULATOR_STREAM_PACKET_SIZE_ADDR));
    // The packet counters have their high and low words under separate addresses, so a transfer
    // over both is served by two reflectors, one per chunk.
    const std::pair<uint32_t, uint32_t> plain[] = {
        {TEST_ERROR_COUNT_SELECTOR_REG, SIMULATOR_CONTROL_CRC_INJECTION_ADDR},
        {TEST_ERROR_COUNT_REG, SIMULATOR_TEST_ERROR_COUNT_ADDR},
        {TEST_PACKET_COUNT_TX_REG, SIMULATOR_TEST_PACKETS_TX_HIGH_ADDR},
        {TEST_PACKET_COUNT_TX_LOW_REG, SIMULATOR_TEST_PACKETS_TX_LOW_ADDR},
        {TEST_PACKET_COUNT_RX_REG, SIMULATOR_TEST_PACKETS_RX_HIGH_ADDR},
        {TEST_PACKET_COUNT_RX_LOW_REG, SIMULATOR_TEST_PACKETS_RX_LOW_ADDR},
    };
    for (const auto& entry : plain)
        InstallAddressReflector(entry.first, std::make_shared<Bar0BasedReflector32>(board, entry.second));
}

void SoftwareBootstrapRegistersPimpl::InstallAddressReflector(uint32_t address,
                                                              std::shared_ptr<Bar0BasedReflector32> reflector) {
    // Set here for each reflector, so one that is added through this method needs no byte order of
    // its own.
    reflector->endianness = {AbstractAddressReflector::BigEndian, AbstractAddressReflector::LittleEndian};
    m_reflectors.emplace(address, std::move(reflector));  // an address keeps its first reflector
}

// Inside the user space, an access of 8 bytes at an address ending in 0xFFE is cut to 2 bytes up
// to the block end, then 4, then 2. Chunks follow the start address and are not aligned to words,
// so the region and block limits are what keep a chunk within one piece of storage.
uint32_t SoftwareBootstrapRegistersPimpl::ChunkLength(uint32_t address, uint32_t length) {
    uint64_t end;
    if (address < BOOTSTRAP_AREA_END)
        end = BOOTSTRAP_AREA_END;
    else if (address < DEVICE_MOVING_FRAMES)
        end = std::min<uint64_t>((uint64_t{address} | (kUserBlockSize - 1)) + 1, DEVICE_MOVING_FRAMES);
    else
        end = kSpaceEnd;
    // Callers must treat 0 as a failure, because a loop advancing by 0 would not end.
    if (address >= end) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>({length, 4, end - address}));
}

uint8_t* SoftwareBootstrapRegistersPimpl::Storage(uint32_t address, bool create) {
    if (address < BOOTSTRAP_AREA_END) return m_memory.get() + address;
    if (address >= DEVICE_MOVING_FRAMES) return m_memory.get() + (address - kSimulatorRegistersOffset);
    // Clearing the low 12 bits gives the block base: 0x12345 lies in block 0x12000 at offset
    // 0x345. The returned pointer is good only up to the end of that block, which ChunkLength
    // respects.
    const uint32_t base = address & ~(kUserBlockSize - 1);
    auto found = m_userBlocks.find(base);
    if (found == m_userBlocks.end()) {
        if (!create) return nullptr;
        // The parentheses zero the new block, so bytes around the first write read the same as
        // they did while the block did not exist.
        found = m_userBlocks.emplace(base, std::unique_ptr<UserMemoryBlock>(new UserMemoryBlock())).first;
    }
    return found->second->data() + (address - base);
}

// Reads stored bytes without reflection and without a byte swap. The address must already have
// storage, since a user block that was never written has none and gives a null pointer.
uint32_t SoftwareBootstrapRegistersPimpl::RawWord(uint32_t address) {
    uint32_t raw = 0;
    std::memcpy(&raw, Storage(address, false), 4);
    return raw;
}

// Changes the stored bytes only: no handler runs, the history gets no entry and the heartbeat is
// not updated.
void SoftwareBootstrapRegistersPimpl::SetRawWord(uint32_t address, uint32_t raw) {
    std::memcpy(Storage(address, true), &raw, 4);
}

// Takes the full write path, unlike SetRawWord, so handlers, reflectors, history and heartbeat all
// see the value. The value is in host order and is turned into register bytes here.
void SoftwareBootstrapRegistersPimpl::WriteWord(uint32_t address, uint32_t value) {
    uint8_t bytes[4];
    PutBigEndian(value, bytes);
    WriteUnlocked(0, address, bytes, 4);
}

// Works chunk by chunk, so a failure in the middle leaves the earlier chunks in the caller's
// buffer. A length of 0 succeeds without touching anything.
FGSTATUS SoftwareBootstrapRegistersPimpl::ReadUnlocked(int port, uint32_t address, uint8_t* buffer, uint32_t length) {
    while (length > 0) {
        const uint32_t chunk = ChunkLength(address, length);
        const Reflection reflection = chunk == 0 ? Reflection::Failed : ReflectRead(port, address, buffer, chunk);
        if (reflection == Reflection::Failed) {
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error FGSTATUS_OPERATION_BLOCKED (0x%X)",
                  FGSTATUS_OPERATION_BLOCKED);
            return FGSTATUS_OPERATION_BLOCKED;
        }
        if (reflection == Reflection::Passed) {
            // An unwritten user block reads as zeros and is not created, so reading does not use
            // up memory.
            const uint8_t* storage = Storage(address, false);
            if (storage != nullptr)
                std::memcpy(buffer, storage, chunk);
            else
                std::memset(buffer, 0, chunk);
        }
        address += chunk;
        buffer += chunk;
        length -= chunk;
    }
    return FGSTATUS_OK;
}

// The port serves only the log line. Chunks written before a failing one stay written and stay in
// the history.
FGSTATUS SoftwareBootstrapRegistersPimpl::WriteUnlocked(int port, uint32_t address, const uint8_t* data,
                                                        uint32_t length) {
    // The register's type is not known here, so the log shows up to 4 leading bytes in both byte
    // orders, as integers and as floats. Shorter data is padded with zeros.
    uint8_t first[4] = {};
    std::memcpy(first, data, std::min<uint32_t>(length, 4));
    uint32_t host = 0;
    std::memcpy(&host, first, 4);
    const uint32_t big = Swap32(host);
    float hostFloat = 0, bigFloat = 0;
    std::memcpy(&hostFloat, &host, 4);
    std::memcpy(&bigFloat, &big, 4);
    VNLOG(Poco::Message::PRIO_DEBUG,
          "port %d, address 0x%X '%s', size 0x%d, value %u or %u or 0x%X or 0x%X or %f or %f", port, address,
          AddressName(address), length, host, big, host, big, static_cast<double>(hostFloat),
          static_cast<double>(bigFloat));
    while (length > 0) {
        const uint32_t chunk = ChunkLength(address, length);
        const Reflection reflection = chunk == 0 ? Reflection::Failed : ReflectWrite(address, data, chunk);
        if (reflection == Reflection::Failed) {
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error FGSTATUS_OPERATION_BLOCKED (0x%X)",
                  FGSTATUS_OPERATION_BLOCKED);
            return FGSTATUS_OPERATION_BLOCKED;
        }
        // A handled chunk is not copied to storage; its value lives on the board, and RawWord on
        // such an address does not see it.
        if (reflection == Reflection::Passed) std::memcpy(Storage(address, true), data, chunk);
        // Must come after the store, because the heartbeat update reads the registers back from
        // storage.
        ReflectWritten(address);
        // Records the chunk's start, so a 12-byte write adds three entries, 4 apart. Writes made
        // inside a connection reset are recorded before the reset's own address.
        AppendHistory(address);
        address += chunk;
        data += chunk;
        length -= chunk;
    }
    return FGSTATUS_OK;
}

Reflection SoftwareBootstrapRegistersPimpl::ReflectRead(int port, uint32_t address, uint8_t* buffer, uint32_t length) {
    // The match is on the chunk's first byte alone; a chunk that starts in the middle of a
    // reflected register goes to storage.
    const auto reflector = m_reflectors.find(address);
    if (reflector != m_reflectors.end()) {
        const uint32_t status = reflector->second->ReflectRead(buffer, address, length);
        if (status == FGSTATUS_OK) return Reflection::Handled;
        return status == kReflectorPassed ? Reflection::Passed : Reflection::Failed;
    }
    uint32_t word = 0;
    FGSTATUS status;
    switch (address) {
    case DEVICE_LINKCONFIG_REG: status = ConnectionConfigRead(word); break;
    case TEST_MODE_REG: status = TestModeRead(word); break;
    case DEVICE_LINKID_REG:
        // The answer depends on the port of the caller and not on stored bytes: port 2 reads as 00
        // 00 00 02.
        word = static_cast<uint32_t>(port);
        VNLOG(Poco::Message::PRIO_DEBUG, "Reading DEVICE_LINKID_REG from port %d, result: 0x%08X", port, Swap32(word));
        status = FGSTATUS_OK;
        break;
    default: return Reflection::Passed;
    }
    if (status != FGSTATUS_OK) return Reflection::Failed;
    // The handlers give whole words; a shorter chunk takes its first bytes.
    uint8_t bytes[4];
    PutBigEndian(word, bytes);
    // The length is at most 4, as ChunkLength guarantees, so the copy stays within the four bytes.
    std::memcpy(buffer, bytes, length);
    return Reflection::Handled;
}

Reflection SoftwareBootstrapRegistersPimpl::ReflectWrite(uint32_t address, const uint8_t* data, uint32_t length) {
    const auto reflector = m_reflectors.find(address);
    if (reflector != m_reflectors.end()) {
        const uint32_t status = reflector->second->ReflectWrite(data, address, length);
        if (status == FGSTATUS_OK) return Reflection::Handled;
        return status == kReflectorPassed ? Reflection::Passed : Reflection::Failed;
    }
    if (address != DEVICE_LINKCONFIG_REG && address != TEST_MODE_REG && address != DEVICE_LINKRESET_REG)
        return Reflection::Passed;
    // The handlers take whole words; a shorter chunk is zero-extended.
    uint8_t bytes[4] = {};
    std::memcpy(bytes, data, length);
    // With only the two bytes 00 01 written to DEVICE_LINKCONFIG_REG, the padding gives 00 01 00
    // 00 and the handler gets 0x00010000: one connection with bit-rate code 0.
    const uint32_t value = GetBigEndian(bytes);
    FGSTATUS status;
    switch (address) {
    case DEVICE_LINKCONFIG_REG: status = ConnectionConfigWrite(value); break;
    case TEST_MODE_REG: status = TestModeWrite(value); break;
    // Only DEVICE_LINKRESET_REG is left here, because other addresses returned above. An address
    // added to that test needs its own case, or it would trigger a reset.
    default: status = ResetConnection(value); break;
    }
    return status == FGSTATUS_OK ? Reflection::Handled : Reflection::Failed;
}

void SoftwareBootstrapRegistersPimpl::ReflectWritten(uint32_t address) {
    // Either register can change the result, since the version decides how the period is used.
    if (address == VERSION_USED_REG || address == HEARTBEAT_PERIOD_ADDRESS) HeartBeatPeriodWritten();
}

void SoftwareBootstrapRegistersPimpl::AppendHistory(uint32_t address) {
    std::lock_guard<std::mutex> guard(m_historyMutex);
    m_history.push_back(address);
    // The oldest entry makes room for the newest, so a history nobody reads keeps only the latest
    // kHistoryDepth addresses.
    if (m_history.size() > SoftwareBootstrapRegisters::kHistoryDepth) m_history.pop_front();
}

// Removes and returns the oldest entry, so repeated calls give the writes in order until
// kNoAddress reports an empty history.
unsigned SoftwareBootstrapRegistersPimpl::TakeHistory() {
    uint32_t address;
    {
        std::lock_guard<std::mutex> guard(m_historyMutex);
        if (m_history.empty()) return SoftwareBootstrapRegisters::kNoAddress;
        address = m_history.front();
        m_history.pop_front();
    }
    // Logged after the mutex is released, so a writer appending to the history does not wait for
    // the log.
    VNLOG(Poco::Message::PRIO_DEBUG, "Retrieved address 0x%X (%s)", address, AddressName(address));
    return address;
}

// The control register packs connections, bit rate, speed class and test mode into one word. Its
// writers therefore read it, change their own fields and write it back, which needs the register
// lock held throughout.
bool SoftwareBootstrapRegistersPimpl::ReadControl(uint32_t& value) {
    return VNHW_RegisterRead(m_board, SIMULATOR_CONTROL_ADDR, &value, 1) == HW_OK;
}

bool SoftwareBootstrapRegistersPimpl::WriteControl(uint32_t value) {
    return VNHW_RegisterWrite(m_board, SIMULATOR_CONTROL_ADDR, &value, 1) == HW_OK;
}

FGSTATUS SoftwareBootstrapRegistersPimpl::ConnectionConfigRead(uint32_t& value) {
    uint32_t control = 0;
    if (!ReadControl(control)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't read SIMULATOR_CONTROL_ADDR");
        return FGSTATUS_HARDWARE_ERROR;
    }
    // Puts the connection count above bit 16 and the bit-rate code in the low byte: 4 connections
    // at code 0x28 give 0x00040028. The count is shifted without a mask, which relies on it being
    // the topmost field of the control word.
    value = ((control >> CONTROL_CONNECTIONS_SHIFT) << 16) + ((control >> CONTROL_BIT_RATE_SHIFT) & 0xFF);
    VNLOG(Poco::Message::PRIO_DEBUG, "Returning FGSTATUS_OK, currLogicalValue: 0x%X", value);
    return FGSTATUS_OK;
}

FGSTATUS SoftwareBootstrapRegistersPimpl::ConnectionConfigWrite(uint32_t value) {
    const uint32_t connections = (value >> 16) & 0xFF;
    const uint32_t code = value & 0xFF;
    uint32_t current = 0;
    if (!ReadControl(current)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't read SIMULATOR_CONTROL_ADDR");
        return FGSTATUS_HARDWARE_ERROR;
    }
    // The mask ignores bit 3, so codes 0x50 and 0x58 both select the high class; 0x48 becomes 0x40
    // and stays in the low one.
    const uint32_t speedClass = (code & 0xF7) == 0x50 ? SPEED_CLASS_HIGH : SPEED_CLASS_LOW;
    // The bits of CONTROL_KEPT_MASK are carried over from the current word, and the three fields
    // are then set anew.
    const uint32_t updated = (current & CONTROL_KEPT_MASK) | (connections << CONTROL_CONNECTIONS_SHIFT) |
                             (code << CONTROL_BIT_RATE_SHIFT) | (speedClass << CONTROL_SPEED_CLASS_SHIFT);
    // Writing the configuration already in force leaves the board alone and saves both sleeps, 20
    // ms together with the default settings.
    if (updated != current) {
        m_heartbeat->SetPaused(true);
        usleep(Sleeps().pre);
        const bool written = WriteControl(updated);
        usleep(Sleeps().post);
        // Resumed before the result is looked at, so a failed write does not leave the heartbeat
        // paused.
        m_heartbeat->SetPaused(false);
        if (!written) {
            VNLOG(Poco::Message::PRIO_ERROR, "Couldn't write to SIMULATOR_CONTROL_ADDR");
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error CSSTATUS_CANNOT_WRITE_REGISTER (0x%X)", 0x201Eu);
            return static_cast<FGSTATUS>(0x201E);
        }
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Returning FGSTATUS_OK, newLogicalValue: 0x%X", updated);
    return FGSTATUS_OK;
}

FGSTATUS SoftwareBootstrapRegistersPimpl::TestModeRead(uint32_t& value) {
    uint32_t control = 0;
    if (!ReadControl(control)) return FGSTATUS_HARDWARE_ERROR;
    // Reads back as 0 or 1 whatever nonzero value was written, because only a single bit is kept.
    value = (control & CONTROL_TEST_MODE) != 0 ? 1 : 0;
    return FGSTATUS_OK;
}

FGSTATUS SoftwareBootstrapRegistersPimpl::TestModeWrite(uint32_t value) {
    uint32_t control = 0;
    const bool read = ReadControl(control);
    control = value != 0 ? (control | CONTROL_TEST_MODE) : (control & ~CONTROL_TEST_MODE);
    // A failed read stops before the write; otherwise a word built from 0 would wipe the other
    // fields of the register.
    if (!read || !WriteControl(control)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't write to SIMULATOR_CONTROL_ADDR");
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error CSSTATUS_CANNOT_WRITE_REGISTER (0x%X)", 0x201Eu);
        return static_cast<FGSTATUS>(0x201E);
    }
    return FGSTATUS_OK;
}

// Accepts only the value 1 and changes nothing for another. The registers are then put back one by
// one through the normal write path, so the board follows along with the stored bytes, all within
// the lock of the write that caused the reset.
FGSTATUS SoftwareBootstrapRegistersPimpl::ResetConnection(uint32_t value) {
    if (value != 1) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "Returning FGSTATUS_INVALID_VALUE, Received ConnectionReset with value %u != 1", value);
        return FGSTATUS_INVALID_VALUE;
    }
    m_heartbeat->SetPeriod(0);
    uint32_t discovery = RawWord(LINKDISCOVERY_ADDRESS);
    // Zero looks the same in both byte orders, so the raw word can be tested without a swap.
    if (discovery == 0) {
        discovery = kDefaultLinkConfigRaw;
        SetRawWord(LINKDISCOVERY_ADDRESS, discovery);
        VNLOG(Poco::Message::PRIO_DEBUG, "LINKDISCOVERY register is 0, setting it to 0x%08X (swapped 0x%08X)",
              discovery, Swap32(discovery));
    } else {
        VNLOG(Poco::Message::PRIO_DEBUG, "LINKDISCOVERY: 0x%08X (swapped: 0x%08X)", discovery, Swap32(discovery));
    }
    // From here on the value is in host order: the default raw word 0x28000100 becomes 0x00010028,
    // one connection at code 0x28.
    uint32_t config = Swap32(discovery);
    if (m_resetToMultipleConnections) {
        VNLOG(Poco::Message::PRIO_DEBUG, "'ResetToMultipleConnections' setting is active");
        uint32_t defaults = RawWord(DEVICE_LINKCONFIG_DFLT_REG);
        if (defaults == 0) {
            defaults = kDefaultLinkConfigRaw;
            SetRawWord(DEVICE_LINKCONFIG_DFLT_REG, defaults);
            VNLOG(Poco::Message::PRIO_DEBUG,
                  "DEVICE_LINKCONFIG_DFLT_REG register is 0, setting it to 0x%08X (swapped: 0x%08X)", defaults,
                  Swap32(defaults));
        } else {
            VNLOG(Poco::Message::PRIO_DEBUG, "DEVICE_LINKCONFIG_DFLT_REG: 0x%08X (swapped: 0x%08X)", defaults,
                  Swap32(defaults));
        }
        // The connection count comes from the default configuration and the bit rate from
        // discovery: defaults of 0x00040038 with a discovery word of 0x00010028 give 0x00040028.
        config = (Swap32(defaults) & 0xFFFF0000u) | (config & 0xFFFFu);
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Writing to DEVICE_LINKCONFIG_REG: 0x%08X (swapped: 0x%08X)", Swap32(config),
          config);
    // Ends up in ConnectionConfigWrite, so the reset pauses the heartbeat and sleeps if the
    // control word changes.
    WriteWord(DEVICE_LINKCONFIG_REG, config);
    WriteWord(MASTER_HOST_LINKID_REG, 0);
    WriteWord(STREAM_PACKET_SIZE_MAX_REG, 0);
    VNLOG(Poco::Message::PRIO_DEBUG,
          "// TODO: Implement stream control in the Device shall be reset so that the Packet Tag shall start from 0");
    VNLOG(Poco::Message::PRIO_DEBUG, "// TODO: Implement Reset the tag in both Command packets and Event packets to 0");
    WriteWord(TEST_MODE_REG, 0);
    WriteWord(TEST_ERROR_COUNT_SELECTOR_REG, 0);
    const uint8_t zeros[8] = {};
    // The eight zero bytes go out as two chunks, clearing the high and the low word of the
    // counter.
    WriteUnlocked(0, TEST_PACKET_COUNT_TX_REG, zeros, sizeof zeros);
    WriteUnlocked(0, TEST_PACKET_COUNT_RX_REG, zeros, sizeof zeros);
    WriteWord(ELECTRICAL_COMPLIANCE_TEST_REG, 0);
    WriteWord(XML_MANIFEST_SELECTOR_REG, 0);
    WriteWord(FEATURE_CONTROL_REG, 0);
    // This write also runs the heartbeat update, which sets the period to 0 again for version 1.1.
    WriteWord(VERSION_USED_REG, kVersion11);
    // Stored directly, because WriteWord would enter this method again with the value 0, which is
    // refused.
    SetRawWord(DEVICE_LINKRESET_REG, 0);
    return FGSTATUS_OK;
}

// Version 1.0 and 1.1 set the period to 0, and only 2.0 takes it from the register. With another
// version, including 0 before one has been written, the heartbeat stays as it was.
void SoftwareBootstrapRegistersPimpl::HeartBeatPeriodWritten() {
    const uint32_t version = Swap32(RawWord(VERSION_USED_REG));
    if (version == kVersion10 || version == kVersion11) {
        m_heartbeat->SetPeriod(0);
    } else if (version == kVersion20) {
        const uint32_t period = RawWord(HEARTBEAT_PERIOD_ADDRESS);  // host order
        m_heartbeat->SetPeriod(period / 125.0);
    }
}

SoftwareBootstrapRegisters::SoftwareBootstrapRegisters(VNHWHANDLE board, std::shared_ptr<Heartbeat> heartbeat)
    : m_pimpl(new SoftwareBootstrapRegistersPimpl(board, std::move(heartbeat))) {}

// Defined here because the inner class is complete only in this source file.
SoftwareBootstrapRegisters::~SoftwareBootstrapRegisters() = default;

FGSTATUS SoftwareBootstrapRegisters::Read(int port, unsigned address, void* buffer, unsigned length) {
    // Held over all chunks, so a read of several words does not mix with a write from another
    // thread.
    std::lock_guard<VN_FlexMutex> guard(m_pimpl->lock);
    return m_pimpl->ReadUnlocked(port, address, static_cast<uint8_t*>(buffer), length);
}

FGSTATUS SoftwareBootstrapRegisters::Write(int port, unsigned address, const void* data, unsigned length) {
    // Covers the handlers too, so other register accesses wait while a configuration change sleeps
    // or a reset runs.
    std::lock_guard<VN_FlexMutex> guard(m_pimpl->lock);
    VNLOG(Poco::Message::PRIO_DEBUG, "Writing to address 0x%X %u bytes", address, length);
    return m_pimpl->WriteUnlocked(port, address, static_cast<const uint8_t*>(data), length);
}

// Does not take the register lock, so it can be called while a long write is in progress.
unsigned SoftwareBootstrapRegisters::ReadHistory() { return m_pimpl->TakeHistory(); }

std::size_t SoftwareBootstrapRegisters::UserBlocks() const {
    // Needed even for a count, because a write on another thread may be adding a block to the map.
    std::lock_guard<VN_FlexMutex> guard(m_pimpl->lock);
    return m_pimpl->UserBlocks();
}
