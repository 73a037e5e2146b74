// Register encoding: length, byte order, sign and bit fields.

#include "Internal/RegisterCodec.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace RegisterCodec_test {

using namespace GenApi;
using namespace GenApi::detail;

namespace {

// One row of the table: a field inside a register of length bytes, the value to put there and the
// bytes that must result. msb counts only when lsb is not negative.
struct CodecCase {
    const char* label;
    std::size_t length;
    EEndianess endianess;
    ESign sign;
    int64_t lsb;  // -1: whole register
    int64_t msb;
    int64_t value;
    std::vector<uint8_t> bytes;  // the register after writing value into zeros
};

class RegisterCodecTable : public ::testing::TestWithParam<CodecCase> {};

TEST_P(RegisterCodecTable, EncodesAndDecodes) {
    const CodecCase& c = GetParam();
    const BitField field = c.lsb < 0 ? WholeRegister(c.length) : MakeBitField(c.lsb, c.msb, c.length, c.endianess);
    std::vector<uint8_t> bytes(c.length, 0);
    // The field goes into a register of zeros, so the expected bytes show the field alone. In
    // le_bits_8_15, 0xA5 moves up by 8 bits and little-endian order puts it in byte 1.
    StoreUnsigned(InsertField(0, field, c.value), bytes.data(), c.length, c.endianess);
    EXPECT_EQ(bytes, c.bytes);
    // The sign decides how the same bits read back: the nibble 0xF of be_nibble_signed is -1 when
    // signed and would be 15 when unsigned.
    EXPECT_EQ(ExtractField(LoadUnsigned(bytes.data(), c.length, c.endianess), field, c.sign), c.value);
    // The bounds are inclusive. le_field_signed writes -32, the smallest value of a signed field
    // of six bits.
    EXPECT_LE(FieldMin(field, c.sign), c.value);
    EXPECT_GE(FieldMax(field, c.sign), c.value);
}

// Big-endian rows count bit 0 from the most significant end, so their lsb has the larger number:
// bits 31 to 24 are the last byte of a 4-byte register.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterCodecTable,
    ::testing::Values(CodecCase{"u8", 1, LittleEndian, Unsigned, -1, -1, 0xAB, {0xAB}},
                      CodecCase{"s8_negative", 1, BigEndian, Signed, -1, -1, -2, {0xFE}},
                      CodecCase{"u16_le", 2, LittleEndian, Unsigned, -1, -1, 0x1234, {0x34, 0x12}},
                      CodecCase{"u16_be", 2, BigEndian, Unsigned, -1, -1, 0x1234, {0x12, 0x34}},
                      CodecCase{"u24_be", 3, BigEndian, Unsigned, -1, -1, 0x123456, {0x12, 0x34, 0x56}},
                      CodecCase{"u32_be", 4, BigEndian, Unsigned, -1, -1, 0xDEADBEEF, {0xDE, 0xAD, 0xBE, 0xEF}},
                      CodecCase{"s32_le_negative", 4, LittleEndian, Signed, -1, -1, -3, {0xFD, 0xFF, 0xFF, 0xFF}},
                      CodecCase{"s64_be_min", 8, BigEndian, Signed, -1, -1, INT64_MIN, {0x80, 0, 0, 0, 0, 0, 0, 0}},
                      CodecCase{
                          "u64_le", 8, LittleEndian, Unsigned, -1, -1, 0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1}},
                      CodecCase{"le_bit0", 4, LittleEndian, Unsigned, 0, 0, 1, {0x01, 0, 0, 0}},
                      CodecCase{"le_bits_8_15", 4, LittleEndian, Unsigned, 8, 15, 0xA5, {0, 0xA5, 0, 0}},
                      CodecCase{"be_bit0_is_msb", 4, BigEndian, Unsigned, 0, 0, 1, {0x80, 0, 0, 0}},
                      CodecCase{"be_lowest_byte", 4, BigEndian, Unsigned, 31, 24, 0x5A, {0, 0, 0, 0x5A}},
                      CodecCase{"be_nibble_signed", 2, BigEndian, Signed, 7, 4, -1, {0x0F, 0}},
                      CodecCase{"le_field_signed", 2, LittleEndian, Signed, 4, 9, -32, {0x00, 0x02}},
                      CodecCase{"le_top_bit_64", 8, LittleEndian, Unsigned, 63, 63, 1, {0, 0, 0, 0, 0, 0, 0, 0x80}}),
    [](const auto& tested) { return std::string(tested.param.label); });

TEST(RegisterCodec, InsertKeepsTheOtherBits) {
    const BitField field = MakeBitField(8, 15, 4, LittleEndian);
    EXPECT_EQ(InsertField(0xFFFFFFFF, field, 0), 0xFFFF00FFu);
    // Values wider than the field are cut to it.
    EXPECT_EQ(InsertField(0, field, 0x1FF), 0xFF00u);
}

TEST(RegisterCodec, RejectsBitsOutsideTheRegisterOrReversed) {
    // The last bit of a 4-byte register is 31, so 32 is the first one outside.
    EXPECT_THROW(MakeBitField(32, 32, 4, LittleEndian), std::invalid_argument);
    // Which order counts as reversed depends on the byte order: big-endian needs lsb >= msb,
    // little-endian lsb <= msb.
    EXPECT_THROW(MakeBitField(3, 7, 4, BigEndian), std::invalid_argument);
    EXPECT_THROW(MakeBitField(7, 3, 4, LittleEndian), std::invalid_argument);
}

TEST(RegisterCodec, FloatsRoundTripInBothWidthsAndOrders) {
    for (EEndianess e : {BigEndian, LittleEndian}) {
        uint8_t b4[4], b8[8];
        // 1.5 has an exact 4-byte form, so comparing for equality is sound; -1e300 needs all 8
        // bytes.
        StoreFloat(1.5, b4, 4, e);
        EXPECT_EQ(LoadFloat(b4, 4, e), 1.5);
        StoreFloat(-1e300, b8, 8, e);
        EXPECT_EQ(LoadFloat(b8, 8, e), -1e300);
    }
    uint8_t b4[4];
    // A round trip would also pass if both directions swapped the bytes alike. Checking the bytes
    // of 1.0, 0x3F800000, fixes the order itself.
    StoreFloat(1.0, b4, 4, BigEndian);
    EXPECT_EQ(b4[0], 0x3F);
    EXPECT_EQ(b4[1], 0x80);
}

}  // namespace
}  // namespace RegisterCodec_test
