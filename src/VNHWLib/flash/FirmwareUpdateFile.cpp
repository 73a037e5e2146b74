/*
 * Loads an update file into memory during construction: the file is opened, measured and read in
 * full, then the header fields are decoded and the image is bit-reversed into a second buffer.
 * Both buffers have the file's size, so one image offset serves both. A failed read stops before
 * decoding, which leaves the header fields at zero, so callers must look at `status` before they
 * use anything else. Loading decodes the stored CRC and board id but does not compare them with
 * anything.
 */
#include "FirmwareUpdateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "SerialFlash.h"
#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

// Header field offsets.
constexpr std::size_t kBoardIdOffset = 0;
constexpr std::size_t kVendorIdOffset = 4;
constexpr std::size_t kMinorOffset = 8;
constexpr std::size_t kMajorOffset = 10;
constexpr std::size_t kCrcOffset = 12;
constexpr std::size_t kFlagsOffset = 16;
constexpr std::size_t kThirdOffset = 20;
constexpr std::size_t kTimestampOffset = 24;

// Boards that accept files made for related boards (left: board product id,
// right: accepted file board ids). Not symmetric: 0x250 takes 0x210 files,
// 0x210 does not take 0x250 files.
const std::map<uint32_t, std::set<uint32_t>>& ReplacementTable() {
    // Built on the first call and shared from then on; each object that enforces board ids takes
    // its own copy.
    static const std::map<uint32_t, std::set<uint32_t>> table = {
        {0x250, {0x210}},
        {0x220, {0x221, 0x222}},
        {0x221, {0x220, 0x222}},
        {0x222, {0x220, 0x221}},
        {0x240, {0x200}},
        {0x420, {0x421, 0x422, 0x424}},
        {0x421, {0x420, 0x422, 0x424}},
        {0x422, {0x420, 0x421, 0x424}},
        {0x424, {0x420, 0x421, 0x422}},
        {0x1420, {0x1421, 0x1422, 0x1424}},
        {0x1421, {0x1420, 0x1422, 0x1424}},
        {0x1422, {0x1420, 0x1421, 0x1424}},
        {0x1424, {0x1420, 0x1421, 0x1422}},
    };
    return table;
}

// Evaluated at compile time. Bit n of the value moves to bit 7 - n: 0x12 has bits 1 and 4 set,
// which become 0x40 and 0x08, so its entry is 0x48.
constexpr std::array<unsigned char, 256> BuildBitReverseTable() {
    std::array<unsigned char, 256> table{};
    for (unsigned int value = 0; value < 256; ++value) {
        unsigned int reversed = 0;
        for (unsigned int bit = 0; bit < 8; ++bit)
            if (value & (1u << bit)) reversed |= 0x80u >> bit;
        table[value] = static_cast<unsigned char>(reversed);
    }
    return table;
}

constexpr std::array<unsigned char, 256> kBitReverse = BuildBitReverseTable();

// Each byte is widened before its shift, because a promoted signed int could not hold a top byte
// of 0x80 or more shifted by 24. The bytes 10 02 00 00 give 0x210.
uint32_t ReadLe32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t ReadLe16(const unsigned char* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// Closes an update file's descriptor when the read ends.
struct UpdateFileDescriptor {
    int fd;
    ~UpdateFileDescriptor() { ::close(fd); }
};

bool ReadDebugFlag(const char* name, bool defaultValue) {
    bool value = defaultValue;
    VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, name, value, defaultValue, true, "");
    return value;
}

}  // namespace

bool FirmwareUpdateEnforceBoardIdChanges() {
    return ReadDebugFlag("VNHWLib.FirmwareUpdate.EnforceBoardIdChanges", true);
}

bool FirmwareUpdateSuppressCrcCheck() { return ReadDebugFlag("VNHWLib.FirmwareUpdate.SuppressCrcCheck", false); }

void BitReverse(const unsigned char* source, unsigned char* destination, unsigned long length) {
    for (unsigned long i = 0; i < length; ++i) destination[i] = kBitReverse[source[i]];
}

FirmwareUpdateFile::FirmwareUpdateFile(const char* path, bool withHeader)
    : enforceBoardIdChanges(FirmwareUpdateEnforceBoardIdChanges()), hasHeader(withHeader) {
    // Without enforcement the map stays empty, and IsAcceptedReplacement() then answers false for
    // every pair.
    if (enforceBoardIdChanges) boardIdReplacements = ReplacementTable();
    status = ReadFile(path);
    if (status != HW_OK) return;
    ReadHeader();
    firmwarBitReverse();
}

VNHWSTATUS FirmwareUpdateFile::ReadFile(const char* path) {
    if (path == nullptr) return Fail(FirmwareFileReadFailure::CannotOpen, EINVAL);
    // Opened without waiting for a writer (a FIFO), and measured before any
    // byte is read: only a regular file no larger than the largest flash and
    // a header can be an update file.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved before the log call, which could change errno.
        const int openErrno = errno;
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot open firmware file '%s'", path);
        return Fail(FirmwareFileReadFailure::CannotOpen, openErrno);
    }
    // Created only once the descriptor is valid; from here on, each return closes it.
    const UpdateFileDescriptor closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int statErrno = errno;
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot measure firmware file '%s'", path);
        return Fail(FirmwareFileReadFailure::CannotOpen, statErrno);
    }
    if (!S_ISREG(info.st_mode)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Firmware file '%s' is not a regular file", path);
        return Fail(FirmwareFileReadFailure::NotRegularFile);
    }
    // Added in 64 bits so that the sum cannot wrap.
    const uint64_t largest = static_cast<uint64_t>(SerialFlashLargestKnownSize()) + FIRMWARE_HEADER_SIZE;
    if (static_cast<uint64_t>(info.st_size) > largest) {
        VNLOG(Poco::Message::PRIO_ERROR, "Firmware file '%s' has %lld bytes, more than any flash takes (%llu)", path,
              static_cast<long long>(info.st_size), static_cast<unsigned long long>(largest));
        return Fail(FirmwareFileReadFailure::LargerThanAnyFlash);
    }

    const std::size_t size = static_cast<std::size_t>(info.st_size);
    try {
        fileBytes.resize(size);
        flashImage.resize(size);
    } catch (const std::bad_alloc&) {
        // When only the second resize fails, the first buffer already has the file's size.
        // Emptying both keeps their sizes equal. This path sets the reason itself because Fail()
        // would return HW_FILE_READ_ERROR.
        fileBytes = {};
        flashImage = {};
        readFailure = FirmwareFileReadFailure::OutOfMemory;
        return HW_ALLOCATION_FAILED;
    }
    std::size_t done = 0;
    while (done < size) {
        // read() may deliver fewer bytes than asked for, so the loop goes on from `done`. An
        // interrupted call is repeated; an error or an early end of file leaves the loop and is
        // caught by the size comparison below.
        const ssize_t got = ::read(fd, fileBytes.data() + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done != size) {
        VNLOG(Poco::Message::PRIO_ERROR, "Short read of firmware file '%s'", path);
        // The buffers keep their full size with zeros in the unread part, so ImageLength() does
        // not show this failure; only `status` and `readFailure` do.
        return Fail(FirmwareFileReadFailure::ShortRead);
    }
    fileSize = static_cast<uint32_t>(size);
    return HW_OK;
}

VNHWSTATUS FirmwareUpdateFile::Fail(FirmwareFileReadFailure failure, int errorNumber) {
    readFailure = failure;
    readErrno = errorNumber;
    return HW_FILE_READ_ERROR;
}

void FirmwareUpdateFile::ReadHeader() {
    // A file shorter than the header keeps zeros in all header fields, and ImageLength() is 0 for
    // it as well.
    if (!hasHeader || fileBytes.size() < FIRMWARE_HEADER_SIZE) return;
    const unsigned char* header = fileBytes.data();
    boardId = ReadLe32(header + kBoardIdOffset);
    vendorId = ReadLe32(header + kVendorIdOffset);
    minorVersion = ReadLe16(header + kMinorOffset);
    majorVersion = ReadLe16(header + kMajorOffset);
    crc = ReadLe32(header + kCrcOffset);
    flags = ReadLe32(header + kFlagsOffset);
    thirdVersion = ReadLe32(header + kThirdOffset);
    timestamp = ReadLe32(header + kTimestampOffset);
}

std::size_t FirmwareUpdateFile::ImageLength() const {
    // The comparison comes first because the subtraction is unsigned: a 20-byte file with a header
    // would otherwise give a huge length instead of 0.
    return fileBytes.size() > ImageOffset() ? fileBytes.size() - ImageOffset() : 0;
}

void FirmwareUpdateFile::firmwarBitReverse() {
    const std::size_t length = ImageLength();
    if (length == 0) return;
    // The image keeps its offset in the destination, so with a header the first 32 bytes of
    // `flashImage` stay zero.
    BitReverse(fileBytes.data() + ImageOffset(), flashImage.data() + ImageOffset(), length);
}

// No row lists its own board id, so equal ids answer false here: 0x210 with 0x210 finds no row. A
// caller has to test for equality itself.
bool FirmwareUpdateFile::IsAcceptedReplacement(uint32_t boardProductId, uint32_t fileBoardId) const {
    const auto row = boardIdReplacements.find(boardProductId);
    return row != boardIdReplacements.end() && row->second.count(fileBoardId) != 0;
}
