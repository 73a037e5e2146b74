#include "FirmwareImageSize.h"

#include <cstdint>
#include <cstring>

#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// The option block read for the size: 42 words of 8 bytes from byte 808.
constexpr unsigned long kSizeBlockOffset = 808;
constexpr int kSizeBlockWords = 42;
// Bits 0-11 of the block count: bit 5 of the low byte of words 28..39.
constexpr int kLowBitsFirstWord = 28;
constexpr int kLowBitsCount = 12;
constexpr unsigned long kLowBitsMask = 1u << 5;
// Bits 12-16: bit 4 of the low byte of words 0..4.
constexpr int kHighBitsCount = 5;
constexpr unsigned long kHighBitsMask = 1u << 4;
constexpr unsigned long kBlockBytes = 4096;

static_assert(kSizeBlockOffset + kSizeBlockWords * 8 == FIRMWARE_SIZE_FIELDS_END, "size fields end");

}  // namespace

void read_file_block(const unsigned char* data, unsigned long offset, int count, unsigned long* words) {
    for (int i = 0; i < count; ++i) {
        uint64_t word = 0;
        std::memcpy(&word, data + offset + static_cast<unsigned long>(i) * sizeof word, sizeof word);
        words[i] = static_cast<unsigned long>(word);
    }
}

unsigned long calc_size_full_a10(const unsigned long* words) {
    unsigned long blocks = 0;
    for (int i = 0; i < kLowBitsCount; ++i)
        if (words[kLowBitsFirstWord + i] & kLowBitsMask) blocks |= 1ul << i;
    for (int j = 0; j < kHighBitsCount; ++j)
        if (words[j] & kHighBitsMask) blocks |= 1ul << (kLowBitsCount + j);
    return blocks;
}

unsigned long calculateFlashSize(const unsigned char* image) {
    unsigned long words[kSizeBlockWords];
    read_file_block(image, kSizeBlockOffset, kSizeBlockWords, words);
    const unsigned long size = (calc_size_full_a10(words) + 1) * kBlockBytes;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Calculated size of bitstream %lx", size);
    return size;
}
