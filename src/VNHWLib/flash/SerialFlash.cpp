/*
 * Turns byte ranges of the board's configuration flash into block and page operations on the
 * serial flash commands. alt_epcs_flash_init has to find a known chip first: it matches the id
 * against a table and stores the geometry in the alt_flash_epcs_dev, which the other routines use
 * for their address tests and block arithmetic. Writing and comparing both cut their range into
 * block pieces with WalkBlocks; a written piece is erased and then programmed page by page, a
 * compared piece is read back into a scratch buffer. Both stop at the first piece that fails, and
 * blocks written before it keep their new content.
 */
#include "SerialFlash.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "SerialFlashCommands.h"

namespace {

// Upper limit for one program command. Each known flash gets this page size, so a 64 KiB block
// takes at most 256 commands.
constexpr uint32_t EPCS_PAGE_SIZE = 256;
constexpr int EPCS_ID_READINGS = 10;
constexpr long EPCS_ID_RETRY_NS = 10 * 1000 * 1000;

// How much of the id a table entry compares: all 32 bits, the low three bytes, or the last byte
// alone.
enum class IdTest { Whole, Low24, Low8 };

// The size equals blocks times blockSize, for example 64 * 0x40000 = 0x1000000; SetGeometry relies
// on that when it describes the chip as one region.
struct KnownFlash {
    IdTest test;
    uint32_t id;
    int32_t size;
    int32_t blocks;
    int32_t blockSize;
    bool fourBytesAddress;
};

// Matched in this order: a 24-bit id must win over the low-byte test of the
// same last byte (0x20BA18 is 256 blocks of 64 KiB, not 64 of 256 KiB).
constexpr KnownFlash KNOWN_FLASHES[] = {
    {IdTest::Whole, 0x16, 0x800000, 128, 0x10000, false},      {IdTest::Whole, 0x14, 0x200000, 32, 0x10000, false},
    {IdTest::Whole, 0x13, 0x100000, 16, 0x10000, false},       {IdTest::Whole, 0x12, 0x80000, 8, 0x10000, false},
    {IdTest::Whole, 0x10, 0x20000, 4, 0x8000, false},          {IdTest::Low24, 0x20BA15, 0x200000, 32, 0x10000, false},
    {IdTest::Low24, 0x20BA16, 0x400000, 64, 0x10000, false},   {IdTest::Low24, 0x20BA17, 0x800000, 128, 0x10000, false},
    {IdTest::Low24, 0x20BA18, 0x1000000, 256, 0x10000, false}, {IdTest::Low8, 0x18, 0x1000000, 64, 0x40000, false},
    {IdTest::Low8, 0x19, 0x2000000, 512, 0x10000, true},       {IdTest::Low8, 0x20, 0x4000000, 1024, 0x10000, true},
    {IdTest::Low8, 0x21, 0x8000000, 2048, 0x10000, true},
};

// Masks the id the way each entry asks and returns the first match. 0x123418 fails the whole and
// 24-bit tests, then matches on its last byte 0x18 and gives 64 blocks of 256 KiB. Id 0, the
// result of a failed reading, matches no entry and gives null.
const KnownFlash* FindFlash(uint32_t id) {
    for (const KnownFlash& flash : KNOWN_FLASHES) {
        const uint32_t mask = flash.test == IdTest::Whole ? 0xFFFFFFFF : flash.test == IdTest::Low24 ? 0xFFFFFF : 0xFF;
        if ((id & mask) == flash.id) return &flash;
    }
    return nullptr;
}

// Computed from the table, so a larger new entry raises the limit by itself; the present result is
// 0x8000000, or 128 MiB.
constexpr int32_t LargestKnownFlash() {
    int32_t largest = 0;
    for (const KnownFlash& flash : KNOWN_FLASHES) largest = flash.size > largest ? flash.size : largest;
    return largest;
}

void SetGeometry(alt_flash_epcs_dev& dev, const KnownFlash& flash) {
    dev.region_info[0] = flash_region{0, flash.size, flash.blocks, flash.blockSize};
    dev.number_of_regions = 1;
    dev.size_in_bytes = flash.size;
    dev.page_size = EPCS_PAGE_SIZE;
    dev.four_bytes_mode = flash.fourBytesAddress ? 1 : 0;
}

// Without regions AddressInside refuses every address, and a size of 0 makes the range tests
// refuse any length above 0. silicon_id keeps the last reading that matched nothing.
void ClearGeometry(alt_flash_epcs_dev& dev) {
    dev.region_info[0] = flash_region{0, 0, 0, 0};
    dev.number_of_regions = 0;
    dev.size_in_bytes = 0;
    dev.page_size = 0;
}

// Sleeps the whole period even when signals interrupt the sleep.
void SleepNanoseconds(long nanoseconds) {
    // The period must stay below one second, since nanosleep rejects a nanosecond field of
    // 1000000000 or more. After an interruption `left` holds the remainder: 4 ms into a 10 ms
    // sleep it is 6 ms.
    timespec left{0, nanoseconds};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Tests one address, not a range, so the end of a range needs its own test. The limit comes from
// the last region, which supposes regions in ascending order. In a flash of 0x20000 bytes 0x1FFFF
// passes and 0x20000 does not.
bool AddressInside(const alt_flash_epcs_dev& dev, int64_t address) {
    if (dev.number_of_regions < 1 || dev.number_of_regions > EPCS_MAX_REGIONS || address < 0) return false;
    const flash_region& last = dev.region_info[dev.number_of_regions - 1];
    return address <= int64_t{last.offset} + last.region_size - 1;
}

bool FourBytes(const alt_flash_epcs_dev& dev) { return dev.four_bytes_mode != 0; }

// The callback's return value is dropped, so a callback cannot stop a running pass.
void ReportProgress(const alt_flash_epcs_dev& dev, const _update_status_hw& status) {
    if (dev.progress_callback != nullptr) dev.progress_callback(&status, dev.progress_context);
}

// The piece of one block that a range covers.
struct BlockChunk {
    int blockOffset;
    int blockSize;
    int offset;  // first byte of the chunk
    int length;
};

// Calls `visit` for every block piece of [offset, offset + length) in
// region and block order, until `visit` returns false. False when the range
// was not walked to its end (stopped, or part of it lies in no block).
template <class Visit>
bool WalkBlocks(const alt_flash_epcs_dev& dev, int offset, int length, Visit visit) {
    // Positions are kept in 64 bits so that a block end cannot overflow. With 64 KiB blocks,
    // offset 0xFFF0 and length 0x30 give two pieces: 0x10 bytes at 0xFFF0 in block 0, then 0x20
    // bytes at 0x10000 in block 1. A length of 0 visits nothing and returns true.
    int64_t current = offset;
    int64_t left = length;
    for (int r = 0; r < dev.number_of_regions && r < EPCS_MAX_REGIONS && left > 0; ++r) {
        const flash_region& region = dev.region_info[r];
        if (region.block_size <= 0) continue;
        for (int b = 0; b < region.number_of_blocks && left > 0; ++b) {
            const int64_t blockOffset = int64_t{region.offset} + int64_t{b} * region.block_size;
            const int64_t blockEnd = blockOffset + region.block_size;
            // Skips blocks that do not hold the current position. The position only moves up, so a
            // region listed after a higher one would not be reached.
            if (current < blockOffset || current >= blockEnd) continue;
            const int64_t chunk = std::min(blockEnd - current, left);
            const BlockChunk piece{static_cast<int>(blockOffset), region.block_size, static_cast<int>(current),
                                   static_cast<int>(chunk)};
            current += chunk;
            left -= chunk;
            if (!visit(piece)) return false;
        }
    }
    return left == 0;
}

// An erase leaves 0xFF in every byte, so a page like this already holds its image.
bool AllErased(const uint8_t* bytes, size_t length) {
    return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0xFF; });
}

// Programs a whole block image after an erase; pages that stay erased are
// not sent.
int ProgramErasedBlock(WD_Library& driver, alt_flash_epcs_dev& dev, int blockOffset, const uint8_t* image,
                       int blockSize) {
    // Must not be 0, or the loop below would never advance; alt_epcs_flash_write tests this before
    // it starts.
    const int page = static_cast<int>(dev.page_size);
    for (int at = 0; at < blockSize; at += page) {
        const int length = std::min(page, blockSize - at);
        if (AllErased(image + at, static_cast<size_t>(length))) continue;
        const int result = alt_epcs_flash_write_block(driver, dev, blockOffset, blockOffset + at, image + at, length);
        if (result != 0) return result;
    }
    return 0;
}

// Erases the chunk's block and programs the chunk. A chunk that covers only
// part of its block first reads the block, so that the rest of it is
// programmed back after the erase.
int EraseAndProgram(WD_Library& driver, alt_flash_epcs_dev& dev, const BlockChunk& chunk, const uint8_t* data) {
    // A full block has nothing to preserve, so it is programmed straight from the caller's data,
    // without a read or a buffer.
    if (chunk.length == chunk.blockSize) {
        const int erased = alt_epcs_flash_erase_block(driver, dev, chunk.blockOffset);
        if (erased != 0) return erased;
        return alt_epcs_flash_write_block(driver, dev, chunk.blockOffset, chunk.offset, data, chunk.length);
    }
    // Allocation and read both come before the erase, so a failure in either leaves the block as
    // it was.
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[static_cast<size_t>(chunk.blockSize)]);
    if (!image) return ALT_EPCS_ADDRESS_OUTSIDE;
    const int read = alt_epcs_flash_read(driver, dev, chunk.blockOffset, image.get(), chunk.blockSize);
    if (read != 0) return read;
    // Puts the new bytes at their place within the block: a chunk at 0x10100 in the block at
    // 0x10000 goes to image byte 0x100.
    std::memcpy(image.get() + (chunk.offset - chunk.blockOffset), data, static_cast<size_t>(chunk.length));
    // After this erase the image is the only copy of the preserved bytes, so a later failure
    // leaves the block incomplete.
    const int erased = alt_epcs_flash_erase_block(driver, dev, chunk.blockOffset);
    if (erased != 0) return erased;
    return ProgramErasedBlock(driver, dev, chunk.blockOffset, image.get(), chunk.blockSize);
}

}  // namespace

int32_t SerialFlashLargestKnownSize() { return LargestKnownFlash(); }

// Reads the id through `device`, while the other routines use dev.driver_device, which is not set
// here. Failure is not returned; it shows as number_of_regions 0.
void alt_epcs_flash_init(WD_Library& driver, WDC_DEVICE_HANDLE device, alt_flash_epcs_dev& dev) {
    dev.register_base = EPCS_FLASH_BASE;
    // ClearGeometry leaves this field alone, so a value from an earlier identification has to go
    // here.
    dev.four_bytes_mode = 0;
    for (int reading = 1;; ++reading) {
        dev.silicon_id = epcs_read_device_id(driver, device, EPCS_FLASH_BASE, dev.poll_limits);
        if (const KnownFlash* flash = FindFlash(dev.silicon_id)) {
            SetGeometry(dev, *flash);
            return;
        }
        // Tested before the sleep, so ten readings cost nine pauses, about 90 ms besides the
        // readings themselves.
        if (reading == EPCS_ID_READINGS) break;
        SleepNanoseconds(EPCS_ID_RETRY_NS);
    }
    ClearGeometry(dev);
}

int alt_epcs_flash_erase_block(WD_Library& driver, alt_flash_epcs_dev& dev, int blockOffset) {
    if (!AddressInside(dev, blockOffset)) return ALT_EPCS_ADDRESS_OUTSIDE;
    const int result = epcs_sector_erase(driver, dev.driver_device, dev.register_base,
                                         static_cast<uint32_t>(blockOffset), FourBytes(dev), dev.poll_limits);
    return result < 0 ? result : 0;
}

// Does not erase. Programming can only turn 1 bits into 0, so the target must have been erased
// before. Only the start is tested; keeping the end inside the block is the caller's part.
int alt_epcs_flash_write_block(WD_Library& driver, alt_flash_epcs_dev& dev, int /*blockOffset*/, int dataOffset,
                               const void* data, int length) {
    // Programming goes page by page: a geometry without a page size has no page.
    if (!AddressInside(dev, dataOffset) || dev.page_size == 0) return ALT_EPCS_ADDRESS_OUTSIDE;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const int64_t page = dev.page_size;
    int64_t address = dataOffset;
    const int64_t end = int64_t{dataOffset} + length;
    while (address < end) {
        // The next page boundary above the address: 0x1F0 gives 0x200, so the first chunk is 16
        // bytes, and an aligned 0x200 gives 0x300. A chunk must not cross a boundary, because
        // serial flashes wrap to the start of the page.
        const int64_t pageEnd = (address + page) / page * page;
        const int chunk = static_cast<int>(std::min(pageEnd, end) - address);
        const int result =
            epcs_write_buffer(driver, dev.driver_device, dev.register_base, static_cast<uint32_t>(address), bytes,
                              chunk, FourBytes(dev), dev.poll_limits);
        if (result < 0) return result;
        bytes += chunk;
        address += chunk;
    }
    return 0;
}

int alt_epcs_flash_write(WD_Library& driver, alt_flash_epcs_dev& dev, int offset, const void* data, int length) {
    if (offset < 0 || length < 0 || int64_t{offset} + length > dev.size_in_bytes) return ALT_EPCS_RANGE_BEYOND_END;
    // A 16 MiB flash takes a start at 0 or from 0x800000 up and refuses 0x400000. A range starting
    // at 0 may still run into the upper half.
    if (offset != 0 && offset < dev.size_in_bytes / 2) return ALT_EPCS_START_NOT_ALLOWED;
    // Has to be known before the first erase, since the page loops cannot work with a page size of
    // 0.
    if (dev.page_size == 0) return ALT_EPCS_ADDRESS_OUTSIDE;

    _update_status_hw progress{1, 0, static_cast<uint64_t>(length), 1};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    int result = 0;
    // Pieces come in ascending order without gaps, so moving `bytes` by each length keeps data and
    // flash offset in step.
    WalkBlocks(dev, offset, length, [&](const BlockChunk& chunk) {
        result = EraseAndProgram(driver, dev, chunk, bytes);
        bytes += chunk.length;
        progress.done += static_cast<uint64_t>(chunk.length);
        ReportProgress(dev, progress);
        return result == 0;
    });
    return result;
}

int alt_epcs_flash_read(WD_Library& driver, alt_flash_epcs_dev& dev, int offset, void* buffer, int length) {
    if (!AddressInside(dev, offset)) return ALT_EPCS_ADDRESS_OUTSIDE;
    if (length <= 0) return 0;
    const int read = epcs_read_buffer(driver, dev.driver_device, dev.register_base, static_cast<uint32_t>(offset),
                                      static_cast<uint8_t*>(buffer), length, FourBytes(dev), dev.poll_limits);
    if (read < 0) return read;
    // Success is the full count; it becomes 0 here, so callers need only test for nonzero.
    return read == length ? 0 : ALT_EPCS_ADDRESS_OUTSIDE;
}

uint32_t alt_epcs_flash_validate(WD_Library& driver, alt_flash_epcs_dev& dev, int offset, const void* data,
                                 int length) {
    if (dev.number_of_regions < 1 || !AddressInside(dev, offset)) return HW_WRONG_PARAMETER;
    if (length < 0 || int64_t{offset} + length > dev.size_in_bytes) return HW_FAILED;

    std::vector<uint8_t> scratch;
    try {
        // One block is enough because WalkBlocks never hands out a longer piece.
        scratch.resize(static_cast<size_t>(dev.region_info[0].block_size));
    } catch (const std::bad_alloc&) {
        return HW_ALLOCATION_FAILED;
    }
    _update_status_hw progress{1, 0, static_cast<uint64_t>(length), 0};
    const uint8_t* expected = static_cast<const uint8_t*>(data);
    uint32_t result = 0;
    WalkBlocks(dev, offset, length, [&](const BlockChunk& chunk) {
        // Grows only when a later region has larger blocks than the first one.
        if (scratch.size() < static_cast<size_t>(chunk.length)) scratch.resize(static_cast<size_t>(chunk.length));
        const int read = alt_epcs_flash_read(driver, dev, chunk.offset, scratch.data(), chunk.length);
        if (read != 0) {
            // Keeps a flash that stopped answering apart from other read failures.
            result = read == ALT_SPI_TIMEOUT ? HW_TIMEOUT : HW_FAILED;
            return false;
        }
        if (std::memcmp(scratch.data(), expected, static_cast<size_t>(chunk.length)) != 0) {
            result = HW_FAILED;
            return false;
        }
        expected += chunk.length;
        progress.done += static_cast<uint64_t>(chunk.length);
        ReportProgress(dev, progress);
        return true;
    });
    return result;
}
