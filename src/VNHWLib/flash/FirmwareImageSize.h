#pragma once

// Size of the FPGA configuration image of an update file, from bit fields
// spread over the image's option block. The image is in flash bit order.

#include <cstddef>

// Bytes of image that the computation reads (bytes 808 to 1143).
constexpr std::size_t FIRMWARE_SIZE_FIELDS_END = 1144;

// Copies `count` consecutive 64-bit words from `offset` of `data`.
void read_file_block(const unsigned char* data, unsigned long offset, int count, unsigned long* words);
// The 17-bit block count of the 42 words read from byte 808.
unsigned long calc_size_full_a10(const unsigned long* words);
// (block count + 1) x 4096 bytes. The image must hold at least
// FIRMWARE_SIZE_FIELDS_END bytes.
unsigned long calculateFlashSize(const unsigned char* image);
