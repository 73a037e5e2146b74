/*
 * Converts between register bytes and integer, bit field or floating-point values. LoadUnsigned
 * and StoreUnsigned deal with byte order, so the field functions work on a plain uint64_t in which
 * shift counts from the least significant bit. MakeBitField translates a register's own bit
 * numbering into that form.
 */
#include "Internal/RegisterCodec.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace GenApi {
namespace detail {

uint64_t LoadUnsigned(const uint8_t* bytes, std::size_t length, EEndianess endianess) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Takes the most significant byte first: bytes 12 34 give 0x1234 big-endian and 0x3412
        // little-endian. More than 8 bytes would push the leading ones out of v.
        const std::size_t index = endianess == BigEndian ? i : length - 1 - i;
        v = (v << 8) | bytes[index];
    }
    return v;
}

// Goes from the least significant byte up; value bits beyond length bytes are dropped.
void StoreUnsigned(uint64_t value, uint8_t* bytes, std::size_t length, EEndianess endianess) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t index = endianess == BigEndian ? length - 1 - i : i;
        bytes[index] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

BitField WholeRegister(std::size_t length) {
    BitField f;
    f.shift = 0;
    f.width = static_cast<unsigned>(length * 8);
    return f;
}

// In a 4-byte big-endian register, LSB 15 and MSB 8 give shift 31 - 15 = 16 and width 8;
// little-endian LSB 8 and MSB 15 give shift 8 and width 8.
BitField MakeBitField(int64_t lsb, int64_t msb, std::size_t length, EEndianess endianess) {
    const int64_t bits = static_cast<int64_t>(length) * 8;
    if (lsb < 0 || msb < 0 || lsb >= bits || msb >= bits)
        throw std::invalid_argument("bit number outside the register");
    BitField f;
    if (endianess == BigEndian) {
        if (msb > lsb) throw std::invalid_argument("MSB follows LSB in a big-endian register");
        f.shift = static_cast<unsigned>(bits - 1 - lsb);
        f.width = static_cast<unsigned>(lsb - msb + 1);
    } else {
        if (msb < lsb) throw std::invalid_argument("MSB precedes LSB in a little-endian register");
        f.shift = static_cast<unsigned>(lsb);
        f.width = static_cast<unsigned>(msb - lsb + 1);
    }
    return f;
}

// Shifting a 64-bit value by 64 is undefined, so full width is handled apart.
static uint64_t Mask(unsigned width) { return width >= 64 ? ~0ULL : ((1ULL << width) - 1); }

int64_t ExtractField(uint64_t registerValue, BitField field, ESign sign) {
    uint64_t v = (registerValue >> field.shift) & Mask(field.width);
    // Copies the sign bit upwards: a 4-bit 0xF becomes -1, and 0x8 becomes -8.
    if (sign == Signed && field.width < 64 && (v >> (field.width - 1)) & 1ULL) v |= ~Mask(field.width);
    return static_cast<int64_t>(v);
}

// Bits outside the field survive, and excess bits of value are cut: 5 put into 0xFF at shift 4,
// width 4 gives 0x5F.
uint64_t InsertField(uint64_t registerValue, BitField field, int64_t value) {
    const uint64_t mask = Mask(field.width) << field.shift;
    return (registerValue & ~mask) | ((static_cast<uint64_t>(value) << field.shift) & mask);
}

int64_t FieldMin(BitField field, ESign sign) {
    if (sign != Signed) return 0;
    if (field.width >= 64) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(1ULL << (field.width - 1));
}

int64_t FieldMax(BitField field, ESign sign) {
    if (sign == Signed)
        return field.width >= 64 ? std::numeric_limits<int64_t>::max()
                                 : static_cast<int64_t>((1ULL << (field.width - 1)) - 1);
    // An unsigned 64-bit maximum does not fit the return type, so it is capped.
    if (field.width >= 63) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(Mask(field.width));
}

// Any length other than 4 is decoded as a double, so the caller must pass 4 or 8.
double LoadFloat(const uint8_t* bytes, std::size_t length, EEndianess endianess) {
    const uint64_t raw = LoadUnsigned(bytes, length, endianess);
    if (length == 4) {
        const uint32_t r32 = static_cast<uint32_t>(raw);
        float f;
        std::memcpy(&f, &r32, sizeof f);
        return f;
    }
    double d;
    std::memcpy(&d, &raw, sizeof d);
    return d;
}

void StoreFloat(double value, uint8_t* bytes, std::size_t length, EEndianess endianess) {
    uint64_t raw;
    if (length == 4) {
        const float f = static_cast<float>(value);
        uint32_t r32;
        std::memcpy(&r32, &f, sizeof r32);
        raw = r32;
    } else {
        std::memcpy(&raw, &value, sizeof raw);
    }
    StoreUnsigned(raw, bytes, length, endianess);
}

}  // namespace detail
}  // namespace GenApi
