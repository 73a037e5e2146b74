// CRC-32 of IEEE 802.3 against its check value and zlib.

#include "CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace CRC32_test {
namespace {

uint32_t ZlibCrc(const uint8_t* data, size_t length) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(length)));
}

TEST(CRC32, CheckValueOfTheNineDigits) {
    F_CRC_InicializaTabla();
    const std::string digits = "123456789";
    EXPECT_EQ(F_CRC_CalculaCheckSum(digits.data(), digits.size()), 0xCBF43926u);
}

TEST(CRC32, EmptyBufferGivesZero) { EXPECT_EQ(F_CRC_CalculaCheckSum(nullptr, 0), 0u); }

// Every length from 0 to 70 at every start offset of an 8-byte slice, so that
// the sliced loop and the byte tail meet in every combination; then a few
// large buffers.
TEST(CRC32, AgreesWithZlibOnRandomData) {
    std::mt19937 random(20261213);
    std::vector<uint8_t> data(1 << 20);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());

    for (size_t start = 0; start < 8; ++start)
        for (size_t length = 0; length <= 70; ++length)
            ASSERT_EQ(F_CRC_CalculaCheckSum(data.data() + start, length), ZlibCrc(data.data() + start, length))
                << "start " << start << ", length " << length;
    for (size_t length : {size_t{4093}, size_t{65536}, data.size() - 3})
        EXPECT_EQ(F_CRC_CalculaCheckSum(data.data() + 3, length), ZlibCrc(data.data() + 3, length)) << length;
}

}  // namespace
}  // namespace CRC32_test
