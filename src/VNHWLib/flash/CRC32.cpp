#include "CRC32.h"

#include <cstring>

namespace {

constexpr uint32_t CRC32_POLYNOMIAL = 0x04C11DB7;
constexpr uint32_t CRC32_PRESET = 0xFFFFFFFF;
// Bytes consumed per step of the table-driven loop.
constexpr size_t CRC32_SLICE = 8;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the sliced loop reads words little-endian");

constexpr uint32_t Reflect(uint32_t value, int bits) {
    uint32_t reflected = 0;
    for (int bit = 0; bit < bits; ++bit)
        if ((value & (1u << bit)) != 0) reflected |= 1u << (bits - 1 - bit);
    return reflected;
}

// Entry i of the byte table: i reflected in 8 bits, moved to the top of the
// register, eight most-significant-bit-first division steps, reflected back.
constexpr uint32_t ByteTableEntry(uint32_t index) {
    uint32_t reg = Reflect(index, 8) << 24;
    for (int step = 0; step < 8; ++step) reg = (reg & 0x80000000u) != 0 ? (reg << 1) ^ CRC32_POLYNOMIAL : reg << 1;
    return Reflect(reg, 32);
}

// Table 0 is the byte table; table k gives the register change of a byte
// followed by k zero bytes, so that eight bytes are folded in one step.
struct SliceTables {
    uint32_t entry[CRC32_SLICE][256];
};

constexpr SliceTables BuildSliceTables() {
    SliceTables tables{};
    for (uint32_t i = 0; i < 256; ++i) tables.entry[0][i] = ByteTableEntry(i);
    for (size_t k = 1; k < CRC32_SLICE; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t previous = tables.entry[k - 1][i];
            tables.entry[k][i] = (previous >> 8) ^ tables.entry[0][previous & 0xFF];
        }
    return tables;
}

constexpr SliceTables CRC32_TABLES = BuildSliceTables();

uint32_t UpdateByte(uint32_t reg, uint8_t byte) { return (reg >> 8) ^ CRC32_TABLES.entry[0][(reg ^ byte) & 0xFF]; }

uint32_t UpdateSlice(uint32_t reg, const uint8_t* bytes) {
    uint32_t low = 0;
    uint32_t high = 0;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + 4, 4);
    low ^= reg;
    const auto& t = CRC32_TABLES.entry;
    return t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][high & 0xFF] ^
           t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
}

}  // namespace

void F_CRC_InicializaTabla() {}

uint32_t F_CRC_CalculaCheckSum(const void* data, size_t length) {
    if (length == 0) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t reg = CRC32_PRESET;
    for (; length >= CRC32_SLICE; length -= CRC32_SLICE, bytes += CRC32_SLICE) reg = UpdateSlice(reg, bytes);
    for (; length > 0; --length) reg = UpdateByte(reg, *bytes++);
    return ~reg;
}
