/*
 * Serialises the identification part of a flash record into a fixed 156-byte block that several
 * processes can map, and reads it back. Storing withdraws the record, writes the fields, then
 * publishes the size; loading reads the size, copies the fields into a local record, reads the
 * size again and tests plausibility. The size word is the only synchronisation between the two
 * sides, since no lock is taken, so its place in each sequence matters. A refused load reports its
 * reason as text.
 */
#include "SharedFlashIdentification.h"

#include <cstdint>
#include <cstring>

#include "VNFormatText.h"
#include "VNHWSharedObjectNames.h"

namespace {

// Offsets in the record.
constexpr std::size_t SHARED_REGISTER_BASE = 0;
// Entry r starts at 4 + 16 * r, so the last of the eight, r = 7, begins at 116 and ends at 132,
// where the reserved word follows.
constexpr std::size_t SHARED_REGIONS = 4;
constexpr std::size_t SHARED_REGION_BYTES = 16;
constexpr std::size_t SHARED_RESERVED = 132;
constexpr std::size_t SHARED_NUMBER_OF_REGIONS = 136;
constexpr std::size_t SHARED_SIZE = 140;
constexpr std::size_t SHARED_SILICON_ID = 144;
constexpr std::size_t SHARED_PAGE_SIZE = 148;
constexpr std::size_t SHARED_FOUR_BYTES_MODE = 152;
static_assert(SHARED_REGIONS + EPCS_MAX_REGIONS * SHARED_REGION_BYTES == SHARED_RESERVED, "shared region table");
static_assert(SHARED_FOUR_BYTES_MODE + 4 == EPCS_SHARED_IDENTIFICATION_SIZE, "shared identification layout");
static_assert(VNHW_SHARED_FLASH_DATA_SIZE == EPCS_SHARED_IDENTIFICATION_SIZE, "the _FlashData object holds the record");
static_assert(SHARED_SIZE % alignof(uint32_t) == 0, "the completion mark is an aligned word");

// Copies in host byte order, so the little-endian layout holds on a little-endian host. memcpy
// puts no alignment or aliasing demand on the byte pointer.
void PutIdentificationWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

uint32_t IdentificationWord(const uint8_t* at) {
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The size word is the completion mark; other processes write and read it,
// so it is one atomic word: what was written before its release store is
// seen by whoever read it with an acquire load.
void PublishIdentificationSize(uint8_t* record, uint32_t size) {
    __atomic_store_n(reinterpret_cast<uint32_t*>(record + SHARED_SIZE), size, __ATOMIC_RELEASE);
}

// Marks the record incomplete before any other word of it changes.
void WithdrawIdentification(uint8_t* record) {
    // The store can be relaxed because the release fence after it keeps the zero from becoming
    // visible later than the field writes that follow.
    __atomic_store_n(reinterpret_cast<uint32_t*>(record + SHARED_SIZE), 0u, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
}

// The acquire load keeps the field reads that follow it from moving ahead of it, which is what
// makes the writer's release store useful.
uint32_t PublishedIdentificationSize(const uint8_t* record) {
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(record + SHARED_SIZE), __ATOMIC_ACQUIRE);
}

// Empty when the regions tile the flash from 0 to its size, block by block;
// otherwise what is wrong.
std::string RegionTableRefusal(const alt_flash_epcs_dev& dev) {
    // Kept in 64 bits because the sum of up to eight 31-bit region sizes can exceed an int32_t.
    int64_t next = 0;
    for (int r = 0; r < dev.number_of_regions; ++r) {
        const flash_region& region = dev.region_info[r];
        // The product is formed in 64 bits: 65536 blocks of 65536 bytes would wrap to 0 in 32 bits
        // and could then match a bogus region size.
        if (region.block_size <= 0 || region.number_of_blocks <= 0 ||
            int64_t{region.block_size} * region.number_of_blocks != region.region_size)
            return VNFormatText("region %d holds %d blocks of %d bytes in %d bytes", r, region.number_of_blocks,
                                region.block_size, region.region_size);
        // Refuses gaps, overlaps and a first region that does not start at 0. After a first region
        // of 0x1000000 bytes, the second one must start at exactly 0x1000000.
        if (region.offset != next)
            return VNFormatText("region %d starts at 0x%X, not at 0x%llX", r, static_cast<unsigned>(region.offset),
                                static_cast<unsigned long long>(next));
        if (dev.page_size > static_cast<uint32_t>(region.block_size))
            return VNFormatText("page size %u is larger than region %d's blocks", dev.page_size, r);
        next += region.region_size;
    }
    // With the offsets already contiguous, this makes each address below the flash size belong to
    // exactly one region.
    if (next != dev.size_in_bytes)
        return VNFormatText("the regions end at 0x%llX, not at the flash size 0x%X",
                            static_cast<unsigned long long>(next), static_cast<unsigned>(dev.size_in_bytes));
    return {};
}

// Empty when `dev` describes a flash this layer can drive; otherwise why not.
std::string IdentificationRefusal(const alt_flash_epcs_dev& dev) {
    if (dev.register_base != EPCS_FLASH_BASE)
        return VNFormatText("register base 0x%X is not the flash block's 0x%X", dev.register_base, EPCS_FLASH_BASE);
    // The size was read as an unsigned word and cast, so a word of 0x80000000 or more arrives here
    // as a negative number.
    if (dev.size_in_bytes < 0 || dev.size_in_bytes > SerialFlashLargestKnownSize())
        return VNFormatText("a flash of %d bytes is none this layer knows", dev.size_in_bytes);
    // Must come before RegionTableRefusal, which indexes region_info with this count: a 9 read
    // from shared memory would run past the eight entries.
    if (dev.number_of_regions < 1 || dev.number_of_regions > EPCS_MAX_REGIONS)
        return VNFormatText("%d regions, where 1 to %d are possible", dev.number_of_regions, EPCS_MAX_REGIONS);
    if (dev.page_size == 0) return "page size 0";
    if (dev.four_bytes_mode > 1) return VNFormatText("four-byte mode %u is neither 0 nor 1", dev.four_bytes_mode);
    return RegionTableRefusal(dev);
}

}  // namespace

// All eight region entries are written whatever number_of_regions says, so nothing of an earlier
// record stays behind in the unused ones. The caller provides the full 156 bytes at `shared`. A
// dev whose size is 0 leaves the record marked incomplete.
void alt_epcs_flash_store_identification(const alt_flash_epcs_dev& dev, void* shared) {
    uint8_t* out = static_cast<uint8_t*>(shared);
    WithdrawIdentification(out);
    PutIdentificationWord(out + SHARED_REGISTER_BASE, dev.register_base);
    for (int r = 0; r < EPCS_MAX_REGIONS; ++r) {
        const flash_region& region = dev.region_info[r];
        uint8_t* at = out + SHARED_REGIONS + SHARED_REGION_BYTES * r;
        PutIdentificationWord(at, static_cast<uint32_t>(region.offset));
        PutIdentificationWord(at + 4, static_cast<uint32_t>(region.region_size));
        PutIdentificationWord(at + 8, static_cast<uint32_t>(region.number_of_blocks));
        PutIdentificationWord(at + 12, static_cast<uint32_t>(region.block_size));
    }
    PutIdentificationWord(out + SHARED_RESERVED, dev.reserved);
    PutIdentificationWord(out + SHARED_NUMBER_OF_REGIONS, static_cast<uint32_t>(dev.number_of_regions));
    PutIdentificationWord(out + SHARED_SILICON_ID, dev.silicon_id);
    PutIdentificationWord(out + SHARED_PAGE_SIZE, dev.page_size);
    PutIdentificationWord(out + SHARED_FOUR_BYTES_MODE, dev.four_bytes_mode);
    PublishIdentificationSize(out, static_cast<uint32_t>(dev.size_in_bytes));
}

std::string alt_epcs_flash_load_identification(const void* shared, std::size_t bytes, alt_flash_epcs_dev& dev) {
    if (shared == nullptr) return "there is no record";
    if (bytes < EPCS_SHARED_IDENTIFICATION_SIZE)
        return VNFormatText("the record has %zu bytes, fewer than %zu", bytes, EPCS_SHARED_IDENTIFICATION_SIZE);
    const uint8_t* in = static_cast<const uint8_t*>(shared);
    // Everything is gathered in a local record first, so that each refusal below can return with
    // dev unchanged.
    alt_flash_epcs_dev read;
    read.size_in_bytes = static_cast<int32_t>(PublishedIdentificationSize(in));
    if (read.size_in_bytes == 0) return "the record is not complete (its flash size is 0)";
    read.register_base = IdentificationWord(in + SHARED_REGISTER_BASE);
    for (int r = 0; r < EPCS_MAX_REGIONS; ++r) {
        const uint8_t* at = in + SHARED_REGIONS + SHARED_REGION_BYTES * r;
        read.region_info[r] = flash_region{
            static_cast<int32_t>(IdentificationWord(at)), static_cast<int32_t>(IdentificationWord(at + 4)),
            static_cast<int32_t>(IdentificationWord(at + 8)), static_cast<int32_t>(IdentificationWord(at + 12))};
    }
    read.reserved = IdentificationWord(in + SHARED_RESERVED);
    read.number_of_regions = static_cast<int32_t>(IdentificationWord(in + SHARED_NUMBER_OF_REGIONS));
    read.silicon_id = IdentificationWord(in + SHARED_SILICON_ID);
    read.page_size = IdentificationWord(in + SHARED_PAGE_SIZE);
    read.four_bytes_mode = IdentificationWord(in + SHARED_FOUR_BYTES_MODE);
    // A service that is writing the record again (an object it adopted) has
    // withdrawn it: the words read may be half old, half new.
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    // An acquire load orders only what comes after it, so the separate fence above is what keeps
    // the field reads ahead of this second look at the size.
    if (PublishedIdentificationSize(in) != static_cast<uint32_t>(read.size_in_bytes))
        return "the record changed while it was read";
    const std::string refusal = IdentificationRefusal(read);
    if (!refusal.empty()) return "the record is not plausible: " + refusal;

    // Copied field by field because dev also carries state that is not identification, such as the
    // progress callback and its context, which a whole-struct assignment would overwrite.
    dev.register_base = read.register_base;
    std::memcpy(dev.region_info, read.region_info, sizeof dev.region_info);
    dev.reserved = read.reserved;
    dev.number_of_regions = read.number_of_regions;
    dev.size_in_bytes = read.size_in_bytes;
    dev.silicon_id = read.silicon_id;
    dev.page_size = read.page_size;
    dev.four_bytes_mode = read.four_bytes_mode;
    return {};
}
