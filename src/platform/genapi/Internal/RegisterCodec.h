#pragma once
// Encoding of integer and float values in register bytes: length, byte order,
// sign and bit fields as GenICam registers define them. Bit numbers of a
// big-endian register count from its most significant bit (bit 0), those of a
// little-endian register from its least significant bit.

#include "Types.h"

#include <cstddef>
#include <cstdint>

namespace GenApi {
namespace detail {

uint64_t LoadUnsigned(const uint8_t* bytes, std::size_t length, EEndianess endianess);
void StoreUnsigned(uint64_t value, uint8_t* bytes, std::size_t length, EEndianess endianess);

struct BitField {
    unsigned shift = 0;  // position of the field's least significant bit
    unsigned width = 64;
};

// Throws std::invalid_argument when the bits lie outside the register.
BitField MakeBitField(int64_t lsb, int64_t msb, std::size_t length, EEndianess endianess);
BitField WholeRegister(std::size_t length);

int64_t ExtractField(uint64_t registerValue, BitField field, ESign sign);
uint64_t InsertField(uint64_t registerValue, BitField field, int64_t value);
int64_t FieldMin(BitField field, ESign sign);
int64_t FieldMax(BitField field, ESign sign);

// Length 4 (single precision) or 8 (double precision).
double LoadFloat(const uint8_t* bytes, std::size_t length, EEndianess endianess);
void StoreFloat(double value, uint8_t* bytes, std::size_t length, EEndianess endianess);

}  // namespace detail
}  // namespace GenApi
