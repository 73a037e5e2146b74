// Framed packets through an Avalon FIFO core: what the sideband of each word
// holds, and how a reader copes with full, empty and damaged FIFOs.

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "blocks/SimAvalonFifo.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"
#include "avalon_fifo_util.h"

namespace AvalonFifoPacket_test {
namespace {

// The library functions take this base with each call; the model behind it works with offsets from
// it.
constexpr uint32_t kBase = 0x30000;
constexpr uint32_t kBar = 2;

class AvalonFifoPacket : public ::testing::Test {
protected:
    // Puts the model behind the board's BAR, so the library reaches it through register accesses
    // while the tests fill and inspect the same object directly with Push and Entries.
    void SetUp() override {
        auto* sim = static_cast<WD_Device_Software*>(board.Record().driverDevice);
        ASSERT_TRUE(sim->AttachRegisterModel(kBar, kBase, SimAvalonFifo::kWindowLength, fifo));
        space.deviceHandle = board.Handle().value();
        space.bar = kBar;
    }

    // data is taken by value because the packet needs a pointer to writable bytes; the copy lives
    // until the write has returned.
    int Write(std::vector<uint8_t> data, uint8_t type = 5, uint8_t error = 0) {
        AVALON_FIFO_PKT packet{type, error, static_cast<uint32_t>(data.size()), data.data()};
        return avalon_fifo_write_packet(&space, kBase, &packet, 0);
    }

    // packet points into data afterwards, so data must outlive it and must not be resized while
    // the packet is in use.
    int Read(std::vector<uint8_t>& data, AVALON_FIFO_PKT& packet, uint32_t capacity = 2048) {
        data.assign(capacity + 8, 0xEE);  // guard bytes behind the capacity
        packet = AVALON_FIFO_PKT{0, 0, 0, data.data()};
        return avalon_fifo_read_packet(&space, kBase, &packet, capacity, 0, 0);
    }

    // Counts up from 0x10, so a lost or swapped byte shows in a comparison.
    static std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> bytes(n);
        std::iota(bytes.begin(), bytes.end(), uint8_t(0x10));
        return bytes;
    }

    VNHWTestBoard board{0};
    // 16 words deep, which the tests for free space and depth rely on.
    std::shared_ptr<SimAvalonFifo> fifo = std::make_shared<SimAvalonFifo>(16);
    VN_HW_DEVICE_REG_SPACE space;
};

// Lengths 1 to 9 cover each fill of the last word, and packets of one, two and three words.
TEST_F(AvalonFifoPacket, PayloadsOfOneToNineBytesAreFramedAndReadBack) {
    for (uint32_t length = 1; length <= 9; ++length) {
        ASSERT_EQ(0, Write(Bytes(length), 7, 0x20)) << length;
        const std::vector<SimAvalonFifo::Entry> entries = fifo->Entries();
        const uint32_t words = (length + 3) / 4;
        ASSERT_EQ(words, entries.size()) << length;
        for (uint32_t i = 0; i < words; ++i) {
            // Type and error stand in the sideband of each word, not just the first.
            uint32_t expected = 7u << 8 | 0x20u << 16;
            if (i == 0) expected |= AVALON_FIFO_OTHER_SOP_MSK;
            // The last word also tells how many of its bytes are unused. Length 5 takes two words
            // and leaves 3 unused, giving 3 << 2. For a full last word the formula gives 4, not 0,
            // and the reader must still return the full length: 4 bytes come back as 4.
            if (i + 1 == words) expected |= AVALON_FIFO_OTHER_EOP_MSK | (4 - length % 4) << 2;
            EXPECT_EQ(expected, entries[i].otherInfo) << "length " << length << " word " << i;
        }
        std::vector<uint8_t> data;
        AVALON_FIFO_PKT packet;
        ASSERT_EQ(0, Read(data, packet)) << length;
        EXPECT_EQ(7, packet.type);
        EXPECT_EQ(0x20, packet.error);
        ASSERT_EQ(length, packet.length);
        EXPECT_EQ(Bytes(length), std::vector<uint8_t>(data.begin(), data.begin() + length));
        EXPECT_TRUE(fifo->Entries().empty());
    }
}

// The error bits are joined by OR: 0x01, 0x04 and 0x10 give 0x15. The end word names no unused
// bytes, so three words count as 12 bytes.
TEST_F(AvalonFifoPacket, ErrorBitsOfAllWordsAreCollected) {
    fifo->Push(1, AVALON_FIFO_OTHER_SOP_MSK | 5u << 8 | 0x01u << 16);
    fifo->Push(2, 0x04u << 16);
    fifo->Push(3, AVALON_FIFO_OTHER_EOP_MSK | 0x10u << 16);
    std::vector<uint8_t> data;
    AVALON_FIFO_PKT packet;
    ASSERT_EQ(0, Read(data, packet));
    EXPECT_EQ(0x15, packet.error);
    EXPECT_EQ(12u, packet.length);
}

// The free space is checked for the whole packet before the first word goes out. Otherwise a
// packet that does not fit would leave a start without an end in the FIFO.
TEST_F(AvalonFifoPacket, PacketFitsExactlyTheFreeSpaceOrIsNotWrittenAtAll) {
    for (int i = 0; i < 12; ++i) fifo->Push(0, 0);
    EXPECT_EQ(AVALON_FIFO_FULL, Write(Bytes(17)));  // five words, four free
    EXPECT_EQ(12u, fifo->Entries().size());
    EXPECT_EQ(0, Write(Bytes(16)));
    EXPECT_EQ(16u, fifo->Entries().size());
}

TEST_F(AvalonFifoPacket, EmptyFifoIsReported) {
    std::vector<uint8_t> data;
    AVALON_FIFO_PKT packet;
    EXPECT_EQ(AVALON_FIFO_EMPTY, Read(data, packet));
}

// The reader looks for a word with the start mark. Words before it are thrown away, even one that
// carries an end mark.
TEST_F(AvalonFifoPacket, JunkBeforeAPacketIsDropped) {
    fifo->Push(0xBAD, 0);
    fifo->Push(0xBAD, AVALON_FIFO_OTHER_EOP_MSK);
    ASSERT_EQ(0, Write(Bytes(6)));
    std::vector<uint8_t> data;
    AVALON_FIFO_PKT packet;
    ASSERT_EQ(0, Read(data, packet));
    EXPECT_EQ(6u, packet.length);
    EXPECT_EQ(Bytes(6), std::vector<uint8_t>(data.begin(), data.begin() + 6));
}

// Differs from the empty FIFO in its result: there were words, but none began a packet. They are
// gone afterwards, so the next read starts clear of them.
TEST_F(AvalonFifoPacket, FifoOfJunkOnlyIsConsumedWithoutAPacket) {
    for (int i = 0; i < 3; ++i) fifo->Push(0xBAD, 0);
    std::vector<uint8_t> data;
    AVALON_FIFO_PKT packet;
    EXPECT_EQ(AVALON_FIFO_NO_PACKET, Read(data, packet));
    EXPECT_TRUE(fifo->Entries().empty());
}

// The FIFO runs dry before an end mark; the length is then 0, although two words had been there.
TEST_F(AvalonFifoPacket, PacketWithoutItsEndIsNotDelivered) {
    fifo->Push(1, AVALON_FIFO_OTHER_SOP_MSK);
    fifo->Push(2, 0);
    std::vector<uint8_t> data;
    AVALON_FIFO_PKT packet;
    EXPECT_EQ(AVALON_FIFO_NO_PACKET, Read(data, packet));
    EXPECT_EQ(0u, packet.length);
}

// The capacity must be larger than the packet, as 16 bytes into 16 are already refused. Capacities
// 6 and 2 end inside a word, where copying whole words would run over the end.
TEST_F(AvalonFifoPacket, PacketReachingTheCapacityIsRefusedWithoutOverrun) {
    struct Case {
        uint32_t capacity;
        size_t length;
    };
    for (const Case c : {Case{16, 16}, Case{6, 8}, Case{2, 4}}) {
        ASSERT_EQ(0, Write(Bytes(c.length)));
        std::vector<uint8_t> data;
        AVALON_FIFO_PKT packet;
        EXPECT_EQ(AVALON_FIFO_LENGTH_EXCEEDED, Read(data, packet, c.capacity)) << c.capacity;
        // Starts right behind the capacity and runs over the 8 guard bytes that Read appended.
        for (size_t i = c.capacity; i < data.size(); ++i) ASSERT_EQ(0xEE, data[i]) << "capacity " << c.capacity;
        // The refused packet is taken out of the FIFO all the same, so the next case starts empty.
        EXPECT_TRUE(fifo->Entries().empty());
    }
}

// Both directions refuse a null data pointer, and the write does so before anything reaches the
// FIFO.
TEST_F(AvalonFifoPacket, PacketWithoutDataAreaIsBadInput) {
    AVALON_FIFO_PKT packet{5, 0, 4, nullptr};
    EXPECT_EQ(AVALON_FIFO_BAD_INPUT, avalon_fifo_read_packet(&space, kBase, &packet, 2048, 0, 0));
    EXPECT_EQ(AVALON_FIFO_BAD_INPUT, avalon_fifo_write_packet(&space, kBase, &packet, 0));
    EXPECT_TRUE(fifo->Entries().empty());
}

TEST_F(AvalonFifoPacket, RegisterHelpersReachTheCore) {
    fifo->Push(0x1234, 0);
    // The 4 is the interrupt enable value, read back in the next line; avalon_fifo_uninit at the
    // end sets it to 0 again.
    EXPECT_EQ(0, avalon_fifo_init(&space, kBase, 4));
    EXPECT_EQ(4u, avalon_fifo_read_ienable(&space, kBase, 0xFF));
    EXPECT_EQ(16u, avalon_fifo_read_depth(&space, kBase));
    EXPECT_EQ(1u, avalon_fifo_read_level(&space, kBase));
    EXPECT_EQ(0u, avalon_fifo_read_status(&space, kBase, AVALON_FIFO_STATUS_EMPTY_MSK));
    uint32_t word = 0;
    // The two read functions report differently: this one answers 1 for a word taken, the other
    // returns a status code, here for the FIFO that has just become empty.
    EXPECT_EQ(1u, avalon_read_fifo(&space, kBase, &word));
    EXPECT_EQ(0x1234u, word);
    EXPECT_EQ(AVALON_FIFO_EMPTY, avalon_fifo_read_fifo(&space, kBase, &word));
    EXPECT_EQ(SimAvalonFifo::kEventEmpty, avalon_fifo_read_event(&space, kBase, 0xFF));
    EXPECT_EQ(0, avalon_fifo_uninit(&space, kBase));
    EXPECT_EQ(0u, avalon_fifo_read_ienable(&space, kBase, 0xFF));
}

// The FIFO reached without a board, the way a simulator model plays one end
// of a link.
class DirectPort : public AvalonFifoRegisterPort {
public:
    explicit DirectPort(SimAvalonFifo& fifo) : m_fifo(fifo) {}
    // The library passes full addresses, while the model expects offsets into its window, so the
    // base is taken off here and in Write32.
    uint32_t Read32(uint32_t address) override { return m_fifo.ReadRegister(address - kBase); }
    void Write32(uint32_t address, uint32_t value) override { m_fifo.WriteRegister(address - kBase, value); }

private:
    // Held by reference: the FIFO must outlive the port.
    SimAvalonFifo& m_fifo;
};

TEST_F(AvalonFifoPacket, PortReachesTheFifoWithoutABoard) {
    DirectPort port(*fifo);
    VN_HW_DEVICE_REG_SPACE direct;
    // Only the port is set, with neither device handle nor BAR, so the write has to go through
    // DirectPort.
    direct.fifoPort = &port;
    std::vector<uint8_t> bytes = Bytes(7);
    AVALON_FIFO_PKT sent{9, 0, 7, bytes.data()};
    ASSERT_EQ(0, avalon_fifo_write_packet(&direct, kBase, &sent, 0));
    std::vector<uint8_t> data;
    AVALON_FIFO_PKT packet;
    ASSERT_EQ(0, Read(data, packet));  // read back through the board
    EXPECT_EQ(9, packet.type);
    EXPECT_EQ(7u, packet.length);
}

}  // namespace
}  // namespace AvalonFifoPacket_test
