// Helpers of the CoaXPress packet layer: byte order, names, CRC word, dumps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CxpLinkTestSupport.h"
#include "cxp_control_dump.h"
#include "cxp_control_packet.h"

namespace CxpControlPacket_test {
namespace {

// Checks the stateless functions that the packet builders and log dumps rest on, each with fixed
// input and output. The CRC test is the anchor for the others in this suite: it ties both the
// production function and the reference CRC of the test support to the published CRC-32 check
// value, so the two cannot drift together unnoticed.
TEST(CxpControlPacket, ByteOrderHelpers) {
    struct Case {
        uint32_t in;
        uint32_t addr;
        uint32_t size;
    };
    // The size conversion reverses only the low 24 bits: 0x12345678 loses its 0x12 and gives
    // 0x785634.
    for (const Case c : {Case{0x12345678, 0x78563412, 0x785634}, Case{0x000001, 0x01000000, 0x010000},
                         Case{0xFF00FF00, 0x00FF00FF, 0x00FF00}}) {
        EXPECT_EQ(c.addr, conv_cxp_addr(c.in)) << std::hex << c.in;
        EXPECT_EQ(c.size, conv_cxp_size(static_cast<int>(c.in))) << std::hex << c.in;
    }
}

TEST(CxpControlPacket, Names) {
    EXPECT_STREQ("ACK_FINAL_DATA", AckCode_2_String(0x00));
    EXPECT_STREQ("ACK_WAIT", AckCode_2_String(0x04));
    EXPECT_STREQ("ACK_MALFORMED_PACKET", AckCode_2_String(0x47));
    EXPECT_STREQ("ACK_CRC_ERROR", AckCode_2_String(0x80));
    EXPECT_STREQ("ACK_INVALID", AckCode_2_String(0xDD));
    EXPECT_STREQ("Unknown ACK code", AckCode_2_String(0x05));
    EXPECT_STREQ("PKT_CONTROL_ACK_ID_NOTAG", PacketType_2_String(3));
    EXPECT_STREQ("PKT_HEARTBEAT", PacketType_2_String(9));
    EXPECT_STREQ("Undefined", PacketType_2_String(10));
}

TEST(CxpControlPacket, OnlyFinalDataAndWaitCarryData) {
    for (uint32_t code : {0x00u, 0x04u}) EXPECT_TRUE(AckCodeHasData(code)) << code;
    for (uint32_t code : {0x01u, 0x02u, 0x03u, 0x40u, 0x80u, 0xDDu}) EXPECT_FALSE(AckCodeHasData(code)) << code;
}

TEST(CxpControlPacket, CrcWordIsTheCrcRegisterWithoutItsFinalInversion) {
    // The last four bytes are the place of the CRC word. The call returns what stood there and
    // overwrites it with the CRC of the nine digits.
    std::vector<uint8_t> bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9', 0xAA, 0xBB, 0xCC, 0xDD};
    AVALON_FIFO_PKT packet{5, 0, static_cast<uint32_t>(bytes.size()), bytes.data()};
    EXPECT_EQ(0xDDCCBBAAu, calc_packet_crc(&packet));
    // 0xCBF43926 is the CRC-32 of "123456789"; undoing the final inversion gives 0x340BC6D9.
    EXPECT_EQ(~0xCBF43926u, CxpTest::WordAt(bytes, 9));
    EXPECT_EQ(CxpTest::ReferenceCrcWord(bytes.data(), 9), CxpTest::WordAt(bytes, 9));

    // Too short to hold a CRC word: the result is 0 and the bytes stay untouched.
    uint8_t tooShort[3] = {1, 2, 3};
    AVALON_FIFO_PKT shortPacket{5, 0, 3, tooShort};
    EXPECT_EQ(0u, calc_packet_crc(&shortPacket));
    EXPECT_EQ(3, tooShort[2]);
}

TEST(CxpControlPacket, HexDumpGroupsFourBytes) {
    const uint8_t bytes[] = {0x00, 0x11, 0x22, 0x33, 0x44};
    // After each fourth byte the group separator replaces the byte separator. A null one means no
    // grouping.
    EXPECT_EQ("00 11 22 33 | 44 ", data2hexstr(5, bytes, " | ", " "));
    EXPECT_EQ("0011223344", data2hexstr(5, bytes, "", ""));
    EXPECT_EQ("00 11 22 33 44 ", data2hexstr(5, bytes, nullptr, " "));
}

TEST(CxpControlPacket, LoggableTextReplacesControlBytes) {
    // The literal is split because a hex escape would swallow the following "c". The length is
    // explicit because of the embedded zero byte.
    std::string text(
        "a\0b\x01"
        "c\td\ne\rf\x02",
        12);
    MakeLoggable(text);
    EXPECT_EQ(std::string("a.b.c.d.e.f\x02"), text);
}

TEST(CxpControlPacket, DumpLevelsThatLog) {
    for (int level = -1; level <= 9; ++level) {
        const bool logs = level == 1 || level == 3 || level == 4 || level == 6 || level == 7 || level == 8;
        EXPECT_EQ(logs, DumpLevelLogs(level)) << level;
    }
}

}  // namespace
}  // namespace CxpControlPacket_test
