/*
 * Checks the memory layout of a message and the limits on its size. A message is one buffer with a
 * 16-bit payload size, a 16-bit id and the payload from offset 4, and the raw pointer exposes all
 * of it for sending and receiving. The tests compare the accessors with the raw bytes, then cover
 * copying in and out, ownership on copy and move, growth, and a header that claims too much. Some
 * go through MessagePimpl, whose setters for size and id they need.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Internal/MessagePimpl.h"
#include "VNIPCMessage.h"

namespace Message_test {

using VNIPC::Message;
using VNIPC::MessagePimpl;

namespace {

// Reads a header field in the byte order of the machine: offset 0 is the size, offset 2 the id.
// memcpy avoids reading a byte buffer through a uint16_t pointer.
uint16_t headerField(const Message& m, std::size_t offset) {
    uint16_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(m.getRawDataPtr()) + offset, sizeof value);
    return value;
}

TEST(VNIPCMessage, LayoutIsSizeThenIdThenPayload) {
    struct Case {
        std::size_t size;
        uint16_t id;
        std::size_t bufferLength;
    };
    // The buffer has 2048 bytes or size + 4, whichever is more. 2044 + 4 = 2048 just fits, 2045
    // needs 2049, and 65535 is the largest size the 16-bit field can hold.
    const Case cases[] = {
        {0, 7, 2048}, {8, 0xFFFF, 2048}, {2044, 1, 2048}, {2045, 2, 2049}, {5000, 3, 5004}, {65535, 4, 65539},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Message m(c.size, c.id);
        EXPECT_EQ(m.size(), c.size);
        EXPECT_EQ(m.getId(), c.id);
        EXPECT_EQ(headerField(m, 0), c.size);
        EXPECT_EQ(headerField(m, 2), c.id);
        EXPECT_EQ(m.data(), static_cast<uint8_t*>(m.getRawDataPtr()) + 4);
        EXPECT_EQ(m.getHeaderSize(), 4u);
        EXPECT_EQ(m.getRawDataSize(), c.size + 4);
        EXPECT_EQ(m.getRawMaxSize(), c.bufferLength);
        const std::vector<uint8_t> zeros(c.size, 0);
        // For size 0 the vector's data() may be null, which memcmp must not be given.
        EXPECT_TRUE(c.size == 0 || std::memcmp(m.data(), zeros.data(), c.size) == 0);
    }
}

TEST(VNIPCMessage, DefaultMessageIsTwelveBytesOfWhichEightZeroPayload) {
    const Message m;
    // The size 8 stands with its low byte first, as on a little-endian machine; the id is 0xFFFF.
    // 4 header bytes and 8 payload bytes make 12.
    const uint8_t expected[12] = {8, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(m.getRawDataSize(), sizeof expected);
    EXPECT_EQ(std::memcmp(m.getRawDataPtr(), expected, sizeof expected), 0);
    EXPECT_EQ(m.getRawMaxSize(), 2048u);
}

TEST(VNIPCMessage, OversizePayloadIsRefusedNotWrapped) {
    // In 16 bits, 65536 would wrap to 0 and 70000 to 4464, so the header would describe a much
    // shorter message.
    EXPECT_THROW(Message(65536, 1), std::length_error);
    EXPECT_THROW(Message(70000, 1), std::length_error);

    MessagePimpl pimpl(10, 9);
    EXPECT_THROW(pimpl.size(65536), std::length_error);
    EXPECT_EQ(pimpl.size(), 10u);  // the refused change left the message alone
    EXPECT_EQ(pimpl.id(), 9u);
}

TEST(VNIPCMessage, SetCopiesAtMostThePayloadSize) {
    Message m(4, 1);
    const char source[] = "abcdefgh";
    m.Set(source, 8);
    EXPECT_EQ(std::memcmp(m.data(), "abcd", 4), 0);
    // Index 4 is behind the payload but inside the 2048-byte buffer, so reading it is valid.
    EXPECT_EQ(m.data()[4], 0) << "bytes behind the payload stay untouched";

    // A shorter source replaces only the start; "cd" remains from the first Set.
    m.Set("xy", 2);
    EXPECT_EQ(std::memcmp(m.data(), "xycd", 4), 0);
}

TEST(VNIPCMessage, GetCopiesAtMostTheDestinationLength) {
    Message m(6, 1);
    m.Set("abcdef", 6);

    char small[3] = {};
    // `length` goes in as the room at the destination and comes back as the number of bytes
    // copied: 3 stays 3, and 16 below becomes 6.
    std::size_t length = sizeof small;
    EXPECT_EQ(m.Get(small, &length), small);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(small, "abc", 3), 0);

    char large[16] = {};
    length = sizeof large;
    EXPECT_EQ(m.Get(large, &length), large);
    EXPECT_EQ(length, 6u);
    EXPECT_STREQ(large, "abcdef");
}

TEST(VNIPCMessage, GetWithNullArguments) {
    Message m(6, 1);
    std::size_t length = 6;
    // A null destination sets the length to 0; a null length leaves the destination untouched.
    // Both return null.
    EXPECT_EQ(m.Get(nullptr, &length), nullptr);
    EXPECT_EQ(length, 0u);

    char buffer[8] = {'x'};
    EXPECT_EQ(m.Get(buffer, nullptr), nullptr);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(VNIPCMessage, CopiesAreDeepAndMovesTakeTheBuffer) {
    // 5000 bytes exceed the minimum buffer, so a copy must take over the larger capacity of 5004
    // too.
    Message original(5000, 42);
    original.Set("hello", 5);

    Message copy(original);
    EXPECT_NE(copy.getRawDataPtr(), original.getRawDataPtr());
    // The payload pointer must lead into the copy's own buffer; one taken over from the original
    // would still point there.
    EXPECT_EQ(copy.data(), static_cast<uint8_t*>(copy.getRawDataPtr()) + 4);
    EXPECT_EQ(copy.getRawMaxSize(), 5004u);
    EXPECT_EQ(copy.getId(), 42);
    copy.Set("HELLO", 5);
    EXPECT_EQ(std::memcmp(original.data(), "hello", 5), 0);

    Message assigned;
    assigned = original;
    EXPECT_EQ(assigned.size(), 5000u);
    EXPECT_EQ(std::memcmp(assigned.data(), "hello", 5), 0);

    // The address is noted before the move, as `original` is not to be read afterwards. The same
    // address in the target shows that nothing was copied.
    const void* buffer = original.getRawDataPtr();
    Message moved(std::move(original));
    EXPECT_EQ(moved.getRawDataPtr(), buffer);
    Message moveAssigned;
    moveAssigned = std::move(moved);
    EXPECT_EQ(moveAssigned.getRawDataPtr(), buffer);
    EXPECT_EQ(moveAssigned.getId(), 42);
}

TEST(VNIPCMessage, SizeSetterGrowsTheBufferAndKeepsTheId) {
    MessagePimpl pimpl(16, 0x1234);
    std::memcpy(pimpl.payload(), "keep", 4);

    pimpl.size(100);  // fits: only the header changes
    EXPECT_EQ(pimpl.bufferLength(), 2048u);
    EXPECT_EQ(pimpl.size(), 100u);

    pimpl.size(4000);
    // 4000 + 4 = 4004 no longer fits into 2048, so the buffer grows. The id and the old payload
    // must come along, and the added bytes are zero.
    EXPECT_EQ(pimpl.bufferLength(), 4004u);
    EXPECT_EQ(pimpl.size(), 4000u);
    EXPECT_EQ(pimpl.id(), 0x1234);
    // Fetch header() and payload() again after a growth, since pointers taken before it may refer
    // to the old buffer.
    EXPECT_EQ(pimpl.header(), pimpl.payload() - 4);
    EXPECT_EQ(std::memcmp(pimpl.payload(), "keep", 4), 0);
    EXPECT_EQ(pimpl.payload()[3999], 0);

    pimpl.id(7);
    EXPECT_EQ(pimpl.id(), 7);
    EXPECT_EQ(pimpl.size(), 4000u);
}

// A received header may claim more payload than the buffer holds; reading
// and sending the message then stay within the buffer.
TEST(VNIPCMessage, ReceivedHeaderClaimingMoreThanTheBufferIsCut) {
    Message m(0, 0);
    const uint16_t claimed[2] = {60000, 5};
    // Writes the header straight into the buffer, as a receive does, and so bypasses the checks of
    // the constructor and the size setter.
    std::memcpy(m.getRawDataPtr(), claimed, sizeof claimed);

    EXPECT_EQ(m.size(), 60000u);
    EXPECT_EQ(m.getRawDataSize(), 2048u);
    // The destination is larger than the claimed 60000 bytes, so only the message's own buffer can
    // limit the copy: 2048 - 4 = 2044.
    std::vector<uint8_t> out(70000);
    std::size_t length = out.size();
    m.Get(out.data(), &length);
    EXPECT_EQ(length, 2044u);
}

}  // namespace
}  // namespace Message_test
