/*
 * Simulates an SPI core with a serial flash chip behind it. Bytes arrive through the register
 * window or the bulk Transmit and Receive; either way Chip runs them through Exchange and Answer,
 * and a write, erase or mode command takes effect in End, when the slave is deselected. Sectors
 * are allocated on the first write to them, and a missing one reads as 0xFF. The public methods
 * hold m_mutex around each use of Chip, which does no locking itself. With a path set by KeepIn,
 * the content is loaded from a file and written back on destruction.
 */
#include "flash/SimSerialFlashModel.h"

#include "flash/SimFlashImage.h"
#include "VNExclusiveFile.h"
#include "VNRegularFile.h"
#include "VNSettings.h"
#include "WD_Device_Software.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Flash opcodes the model serves.
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kReadBytes = 0x03;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kReadId = 0x9F;
constexpr uint8_t kReadSignature = 0xAB;
constexpr uint8_t kEnter4BytesMode = 0xB7;
constexpr uint8_t kSectorErase = 0xD8;
constexpr uint8_t kExit4BytesMode = 0xE9;

// What the flash drives on its output while it has nothing to say.
constexpr uint8_t kIdleLine = 0xFF;
// Dummy bytes between the signature opcode and the signature.
constexpr size_t kSignatureDummies = 3;

// The flash of each board that has one; the board owns the model.
std::mutex s_attachedMutex;
// Weak pointers keep this table from prolonging a model's life; expired entries give null on
// lookup and are removed at the next attach.
std::map<const WD_Device_Software*, std::weak_ptr<SimSerialFlashModel>> s_attached;

}  // namespace

// State of the SPI core, the flash array and the command in progress. Its methods expect the
// caller to hold the model's mutex.
struct SimSerialFlashModel::Chip {
    // ---- the SPI core
    uint8_t rxData = 0;
    bool rxPending = true;  // a stale byte, as after an interrupted transfer
    uint32_t control = 0;
    uint32_t slaveSelect = 0;
    Fault fault = Fault::None;

    // ---- the flash
    std::vector<std::unique_ptr<uint8_t[]>> sectors{SimSerialFlashModel::kSize / SimSerialFlashModel::kSectorSize};
    // Start addresses in the order of the erases; a sector erased twice is listed twice.
    std::vector<uint32_t> erased;
    bool writeEnabled = false;
    // Status reads that will still report busy. Busy time is counted in polls instead of clock
    // time, so it passes only when software reads the status.
    unsigned busyReads = 0;
    bool fourBytesMode = false;

    // ---- the command in progress while the slave is selected
    bool selected = false;
    bool ignored = false;  // arrived while the flash was busy
    uint8_t opcode = 0;
    // The opcode is included, so the first byte after it is seen with position 1.
    size_t position = 0;  // bytes of the command so far
    uint32_t address = 0;
    uint8_t statusValue = 0;
    // Collects the data of a page program; 0xFF marks bytes that change nothing when the page is
    // merged into the array.
    std::vector<uint8_t> page = std::vector<uint8_t>(SimSerialFlashModel::kPageSize, 0xFF);
    size_t pageBytes = 0;

    bool Busy() const { return busyReads > 0 || fault == Fault::FlashStaysBusy; }
    uint8_t Status() const { return static_cast<uint8_t>((Busy() ? kStatusWip : 0) | (writeEnabled ? kStatusWel : 0)); }
    size_t AddressBytes() const { return fourBytesMode ? 4 : 3; }

    uint8_t ByteAt(uint32_t at) const {
        const uint32_t wrapped = at % SimSerialFlashModel::kSize;
        const auto& sector = sectors[wrapped / SimSerialFlashModel::kSectorSize];
        return sector ? sector[wrapped % SimSerialFlashModel::kSectorSize] : 0xFF;
    }
    // Allocates a missing sector filled with 0xFF first, so that the neighbours of the written
    // byte still read as erased.
    uint8_t& WritableByte(uint32_t at) {
        const uint32_t wrapped = at % SimSerialFlashModel::kSize;
        auto& sector = sectors[wrapped / SimSerialFlashModel::kSectorSize];
        if (!sector) {
            sector.reset(new uint8_t[SimSerialFlashModel::kSectorSize]);
            std::memset(sector.get(), 0xFF, SimSerialFlashModel::kSectorSize);
        }
        return sector[wrapped % SimSerialFlashModel::kSectorSize];
    }

    // ---- the slave-select line
    bool SelectLine() const { return (slaveSelect & 1) != 0 && (control & kControlSso) != 0; }
    // Acts on changes of the line only: writing the same register value again neither restarts nor
    // ends a command. The line needs both the select bit and the force bit, so clearing either one
    // ends the command.
    void UpdateSelect() {
        const bool line = SelectLine();
        if (line && !selected) Begin();
        if (!line && selected) End();
    }
    // The opcode is not cleared, because position 0 makes the next byte the new opcode.
    void Begin() {
        selected = true;
        ignored = false;
        position = 0;
        address = 0;
        pageBytes = 0;
        std::fill(page.begin(), page.end(), 0xFF);
    }
    void End();

    // One byte each way.
    uint8_t Exchange(uint8_t in);
    // The data bytes of a read command, page by page; see Receive.
    void ReadData(uint8_t* out, size_t length);
    void Receive(uint8_t* out, size_t length);
    // `at` counts the bytes after the opcode.
    uint8_t Answer(size_t at, uint8_t in);
    // SPI moves a byte each way at once, so each byte sent replaces the receive byte, even one
    // that was not read.
    void Transmit(uint8_t in) {
        const bool framed = selected;
        if (!framed) Begin();  // a byte without forced select is a command of its own
        rxData = Exchange(in);
        rxPending = true;
        if (!framed) End();
    }

    uint32_t ReadRegister(uint64_t reg) {
        switch (reg) {
        // Reading the byte frees the receiver; until then the status shows receive ready in place
        // of transmit ready.
        case kRxData: rxPending = false; return rxData;
        case kStatus:
            if (fault == Fault::CoreNeverReady) return 0;
            return kStatusTmt | (rxPending ? kStatusRrdy : kStatusTrdy);
        case kControl: return control;
        case kSlaveSelect: return slaveSelect;
        default: return 0;
        }
    }
    void WriteRegister(uint64_t reg, uint32_t value) {
        switch (reg) {
        case kTxData:
            // A core that is never ready swallows the byte, and the flash does not see it.
            if (fault != Fault::CoreNeverReady) Transmit(static_cast<uint8_t>(value));
            break;
        case kControl:
            control = value;
            UpdateSelect();
            break;
        case kSlaveSelect:
            slaveSelect = value;
            UpdateSelect();
            break;
        default: break;  // writing the status clears error bits the model never sets
        }
    }
};

uint8_t SimSerialFlashModel::Chip::Exchange(uint8_t in) {
    const size_t at = position++;
    if (at == 0) {
        opcode = in;
        // Decided once, at the opcode: a command that arrives while the flash is busy stays
        // ignored to its end, even if the busy state ends meanwhile. Reading the status is exempt,
        // since those reads are what counts the busy state down.
        ignored = Busy() && opcode != kReadStatus;
        return kIdleLine;
    }
    if (ignored) return kIdleLine;
    return Answer(at - 1, in);
}

uint8_t SimSerialFlashModel::Chip::Answer(size_t at, uint8_t in) {
    // The address comes most significant byte first. In 3-byte mode 0x01, 0x02, 0x03 at positions
    // 0 to 2 give 0x010203, and data starts at 3; 4-byte mode moves that by one.
    const bool addressing = at < AddressBytes();
    switch (opcode) {
    case kReadStatus: {
        // Sampled before the count goes down, so a count of 2 gives two busy answers and the third
        // is idle. Each status byte clocked within one command counts as a read.
        const uint8_t status = Status();
        if (busyReads > 0) --busyReads;
        return status;
    }
    case kReadId: {
        const uint8_t id[3] = {static_cast<uint8_t>(kJedecId >> 16), static_cast<uint8_t>(kJedecId >> 8),
                               static_cast<uint8_t>(kJedecId)};
        return at < 3 ? id[at] : kIdleLine;
    }
    case kReadSignature: return at >= kSignatureDummies ? kSignature : kIdleLine;
    case kWriteStatus:
        if (at == 0) statusValue = in;
        return kIdleLine;
    case kReadBytes:
        if (addressing) {
            address = address << 8 | in;
            return kIdleLine;
        }
        // The address runs on for as long as bytes are clocked; ByteAt wraps it at the end of the
        // flash.
        return ByteAt(address++);
    case kSectorErase:
        if (addressing) address = address << 8 | in;
        return kIdleLine;
    // Data only fills the page buffer here; End merges it into the array. Starting two bytes
    // before a page's end, the third byte lands at index 0 of the same page.
    case kPageProgram:
        if (addressing) {
            address = address << 8 | in;
        } else {
            // Bytes beyond the page wrap to its start, as on the chip.
            page[(address + pageBytes) % kPageSize] = in;
            ++pageBytes;
        }
        return kIdleLine;
    default: return kIdleLine;
    }
}

// Gives the same bytes as repeated calls of Answer, but copies them in blocks. It moves address
// and position along as single bytes would, so a later Transmit or Receive continues at the right
// place.
void SimSerialFlashModel::Chip::ReadData(uint8_t* out, size_t length) {
    while (length > 0) {
        const uint32_t wrapped = address % kSize;
        // Stops at each page boundary; as sectors consist of whole pages, a chunk stays within one
        // sector.
        const size_t chunk = std::min<size_t>(length, kPageSize - wrapped % kPageSize);
        const auto& sector = sectors[wrapped / kSectorSize];
        if (sector)
            std::memcpy(out, sector.get() + wrapped % kSectorSize, chunk);
        else
            std::memset(out, 0xFF, chunk);
        address += static_cast<uint32_t>(chunk);
        position += chunk;
        out += chunk;
        length -= chunk;
    }
}

// Clocks single bytes until the command is in the data phase of a read, then hands the rest to
// ReadData.
void SimSerialFlashModel::Chip::Receive(uint8_t* out, size_t length) {
    const auto readingData = [this]() {
        // Position counts the opcode too, so in 3-byte mode the data phase begins at 4, after the
        // opcode and three address bytes.
        return selected && !ignored && opcode == kReadBytes && position > AddressBytes();
    };
    size_t done = 0;
    for (; done < length && !readingData(); ++done) {
        Transmit(0);
        out[done] = rxData;
    }
    if (done < length) {
        ReadData(out + done, length - done);
        // Leaves the receive register as byte-wise clocking would, holding the last byte.
        rxData = out[length - 1];
    }
    rxPending = false;  // every answer has been taken
}

// Carries out the command when the slave is deselected, as a flash chip does. An ignored command
// or a selection without bytes has no effect and keeps the write-enable latch.
void SimSerialFlashModel::Chip::End() {
    selected = false;
    if (ignored || position == 0) return;
    const bool addressed = position > AddressBytes();
    switch (opcode) {
    case kWriteEnable: writeEnabled = true; break;
    case kWriteStatus:
        // Needs the opcode and at least one status byte. The latch is used up even when the
        // command is too short.
        if (writeEnabled && position >= 2) busyReads = kBusyStatusReads;
        writeEnabled = false;
        break;
    case kEnter4BytesMode:
    case kExit4BytesMode:
        fourBytesMode = opcode == kEnter4BytesMode;
        writeEnabled = false;
        break;
    case kSectorErase:
        // The length must match exactly, 4 bytes in 3-byte mode and 5 in 4-byte mode. A command
        // with missing or extra bytes erases nothing, yet still uses up the latch.
        if (writeEnabled && position == 1 + AddressBytes()) {
            // An address anywhere inside a sector selects the whole sector.
            const uint32_t sector = (address % kSize) / kSectorSize;
            // Freeing the memory is the erase, since a missing sector reads as 0xFF.
            sectors[sector].reset();
            erased.push_back(sector * kSectorSize);
            busyReads = kBusyStatusReads;
        }
        writeEnabled = false;
        break;
    case kPageProgram:
        if (writeEnabled && addressed && pageBytes > 0) {
            // The merge is a bitwise AND: programming 0x3C over 0xF0 leaves 0x30, and only an
            // erase brings bits back to 1.
            const uint32_t pageStart = address / kPageSize * kPageSize;
            // NOR programming only clears bits.
            for (uint32_t i = 0; i < kPageSize; ++i)
                if (page[i] != 0xFF) WritableByte(pageStart + i) &= page[i];
            busyReads = kBusyStatusReads;
        }
        writeEnabled = false;
        break;
    default: break;
    }
}

// No sector is allocated at first, so a new model reads as fully erased flash.
SimSerialFlashModel::SimSerialFlashModel() : m_chip(new Chip) {}

namespace {

// Whole-file transfers of the kept flash; the file is never reached through
// a symbolic link, and only a regular file is read (a FIFO in its place
// would block the board's open for good).
bool ReadFlashFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const int fd = VORN::OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info {};
    // The size must equal the buffer exactly; a shorter or longer file is refused instead of being
    // loaded in part.
    bool ok = ::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) == bytes.size();
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A result of 0 means that the file ended early, for example because it shrank after the
        // size check; treating it as a failure also keeps the loop from spinning.
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

void WriteFlashFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The folder may be shared: only a file of this user is overwritten.
    const int fd = VORN::OpenOwnFileForWriting(path, 0600);
    if (fd < 0) return;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        // A write may take only part of the bytes, so the next one goes on from where it stopped.
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace

// The file is written here only, so changes made while the model lives are not in it before. Peek
// takes the mutex itself, so it must not be held here.
SimSerialFlashModel::~SimSerialFlashModel() {
    if (m_keptIn.empty()) return;
    std::vector<uint8_t> bytes(kSize);
    Peek(0, bytes.data(), bytes.size());
    WriteFlashFile(m_keptIn, bytes);
}

void SimSerialFlashModel::KeepIn(const std::string& path) {
    std::vector<uint8_t> bytes(kSize);
    // Load takes the mutex too, and it is not recursive, so the lock below comes afterwards. If
    // the file cannot be read, the present content stays; the path is kept regardless, so the
    // destructor tries to write the file.
    if (ReadFlashFile(path, bytes)) Load(0, bytes.data(), bytes.size());
    std::lock_guard<std::mutex> guard(m_mutex);
    m_keptIn = path;
}

// Loading and peeking go a sector piece at a time: a whole 16 MiB image byte
// by byte cost seconds of every program start that keeps its flash in a file.
void SimSerialFlashModel::Load(uint32_t address, const uint8_t* data, size_t length) {
    // Sets the content directly, outside the flash protocol: it needs no write enable, can turn 0
    // bits back to 1, and leaves the busy count and erase list alone.
    std::lock_guard<std::mutex> guard(m_mutex);
    while (length > 0) {
        const uint32_t wrapped = address % kSize;
        const size_t inSector = std::min<size_t>(length, kSectorSize - wrapped % kSectorSize);
        auto& sector = m_chip->sectors[wrapped / kSectorSize];
        // A piece of erased bytes over a sector never written keeps it unallocated.
        const bool erased = std::all_of(data, data + inSector, [](uint8_t b) { return b == 0xFF; });
        if (sector || !erased) std::memcpy(&m_chip->WritableByte(wrapped), data, inSector);
        // May equal kSize after the last sector; the modulo of the next round then continues at 0.
        address = static_cast<uint32_t>(wrapped + inSector);
        data += inSector;
        length -= inSector;
    }
}

// Reads the array without touching the command in progress, the receive byte or the busy count.
void SimSerialFlashModel::Peek(uint32_t address, uint8_t* out, size_t length) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    while (length > 0) {
        const uint32_t wrapped = address % kSize;
        const size_t inSector = std::min<size_t>(length, kSectorSize - wrapped % kSectorSize);
        const auto& sector = m_chip->sectors[wrapped / kSectorSize];
        if (sector)
            std::memcpy(out, &sector[wrapped % kSectorSize], inSector);
        else
            std::memset(out, 0xFF, inSector);
        address = static_cast<uint32_t>(wrapped + inSector);
        out += inSector;
        length -= inSector;
    }
}

std::vector<uint32_t> SimSerialFlashModel::ErasedSectors() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_chip->erased;
}

void SimSerialFlashModel::SetFault(Fault fault) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_chip->fault = fault;
}

// Holds the lock for the whole run, so register accesses of other threads cannot slip in between
// its bytes. It does not drive the select line: unless select was forced through the registers
// before, each byte is a command of its own.
bool SimSerialFlashModel::Transmit(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_chip->fault == Fault::CoreNeverReady) return false;
    if (data == nullptr && length != 0) return false;
    for (size_t i = 0; i < length; ++i) m_chip->Transmit(data[i]);
    m_chip->rxPending = false;  // the answers are dropped as they come
    return true;
}

bool SimSerialFlashModel::Receive(uint8_t* out, size_t length) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_chip->fault == Fault::CoreNeverReady) return false;
    // A null buffer is accepted only together with length 0.
    if (out == nullptr && length != 0) return false;
    m_chip->Receive(out, length);
    return true;
}

void SimSerialFlashModel::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    m_accesses.fetch_add(1, std::memory_order_relaxed);
    // Only aligned 32-bit accesses reach the registers; others go to the base class, but are
    // counted as accesses all the same.
    if (offset % 4 != 0 || bytes != 4) {
        SimRegisterModel::Read(offset, bytes, window, out);
        return;
    }
    uint32_t value = 0;
    {
        // Reads need the lock as well, because reading the receive register changes the core's
        // state.
        std::lock_guard<std::mutex> guard(m_mutex);
        value = m_chip->ReadRegister(offset);
    }
    std::memcpy(out, &value, sizeof value);
}

void SimSerialFlashModel::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    m_accesses.fetch_add(1, std::memory_order_relaxed);
    if (offset % 4 != 0 || bytes != 4) {
        SimRegisterModel::Write(offset, bytes, data, window);
        return;
    }
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_chip->WriteRegister(offset, value);
}

// Order matters: the demo image goes in first as the default, and KeepIn then replaces it if a
// kept file can be read. The model is registered for lookup only once the board has accepted its
// range; otherwise the result is null.
std::shared_ptr<SimSerialFlashModel> AttachSimSerialFlash(WD_Device_Software& board) {
    auto model = std::make_shared<SimSerialFlashModel>();
    DemoFlashImage().WriteTo(*model);
    VORN::kcstring folder;
    VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNHWLib.Demo_Device.FlashFolder", folder, "",
                          false, nullptr);
    if (!folder.empty()) {
        char name[32];
        // Product id 0x1234 gives /SimFlash_00001234.bin. That is 22 characters and a terminator,
        // which fit the 32-byte buffer.
        std::snprintf(name, sizeof name, "/SimFlash_%08X.bin", board.ProductId());
        model->KeepIn(std::string(folder.c_str()) + name);
    }
    if (!board.AttachRegisterModel(SimSerialFlashModel::kBar, SimSerialFlashModel::kOffset,
                                   SimSerialFlashModel::kLength, model))
        return nullptr;
    std::lock_guard<std::mutex> guard(s_attachedMutex);
    for (auto entry = s_attached.begin(); entry != s_attached.end();)
        entry = entry->second.expired() ? s_attached.erase(entry) : std::next(entry);
    // Replaces an earlier entry for the same board address.
    s_attached[&board] = model;
    return model;
}

std::shared_ptr<SimSerialFlashModel> SimSerialFlashOf(const WD_Device_Software& board) {
    std::lock_guard<std::mutex> guard(s_attachedMutex);
    const auto entry = s_attached.find(&board);
    // Locking hands the caller shared ownership, so the model stays alive while it is used; an
    // expired entry gives null.
    return entry != s_attached.end() ? entry->second.lock() : nullptr;
}
