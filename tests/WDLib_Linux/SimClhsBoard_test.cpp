// The simulated Camera Link HS link block: GenCP messages through the channel FIFOs with the interrupt,
// delivery one message at a time, link synchronisation, faults and FEC counters; and the board kinds.

#include <gtest/gtest.h>

#include <vector>

#include "SimBoardTestSupport.h"
#include "cxp/SimCxpCommandBlock.h"
#include "clhs/SimClhsBoard.h"
#include "clhs/SimGenCPMessage.h"
#include "gige/SimGigEBoard.h"

namespace SimClhsBoard_test {

using namespace SimGenCP;

namespace {

// TheProductPicksTheLinkBlock checks that a board of this product carries the Camera Link HS
// block, which the fixture below needs.
constexpr uint32_t kClhsProduct = 0xFACE0221;
using Block = SimClhsBoard;

// Plays the host's side of a channel through register access alone, while `block` reaches the
// simulated side: plugging cameras in, injecting messages, reading back what was sent. A usual
// exchange runs InitChannel, Send, a wait for the interrupt, Receive, ClearPending. Interrupts are
// counted over the whole board since its creation, so each wait names a running total, not the
// number of new ones.
class ClhsBoard : public ::testing::Test {
protected:
    ClhsBoard() : sim(kClhsProduct), block(SimClhsBoardOf(sim.board)) {}

    // A fatal failure here keeps the test body from running, so the tests may use `block` without
    // a null check. A constructor could not do this, as ASSERT macros need a function returning
    // void.
    void SetUp() override { ASSERT_TRUE(block); }

    static uint64_t Channel(uint32_t link) { return Block::kChannelBase + link * Block::kChannelStride; }
    uint32_t Read(uint32_t link, uint64_t offset) { return sim.Read32(0, Channel(link) + offset); }
    void Write(uint32_t link, uint64_t offset, uint32_t value) { sim.Write32(0, Channel(link) + offset, value); }

    // What the grabber does: the reset pulse, then the channel enabled.
    void InitChannel(uint32_t link) {
        // Bit 2 is set for one write and dropped by the next, while bit 0 stays set. On a channel
        // already in use this also empties the receive FIFO and clears the pending bit and the FEC
        // counters, which the FEC test relies on.
        Write(link, Block::kControl, 5);
        Write(link, Block::kControl, 1);
    }
    void Send(uint32_t link, const std::vector<uint32_t>& words) {
        for (uint32_t word : words) Write(link, Block::kTxFifo, word);
        // The words only gather in the FIFO until this write, which sends them off as one message.
        Write(link, Block::kTxControl, Block::kTxSend);
    }
    // Reads the message in the receive FIFO as the grabber does: the word count, then that many words.
    std::vector<uint32_t> Receive(uint32_t link) {
        const uint32_t status = Read(link, Block::kRxStatus);
        EXPECT_NE(0u, status & Block::kRxAvailable);
        // The count field holds the words left minus one: 4 means five words, and 255 a full FIFO
        // of 256. An empty FIFO can't be told by the count, only by the available bit checked
        // above; that check doesn't stop the test, so one word would still be read.
        std::vector<uint32_t> words((status & Block::kRxCountMask) + 1);
        for (uint32_t& word : words) word = Read(link, Block::kRxFifo);
        return words;
    }
    // Clears the pending bit as the grabber does.
    void ClearPending(uint32_t link) {
        const uint32_t status = Read(link, Block::kStatus);
        // Bits 2 to 4 go back as they were read, bits 0 and 1 are written as ones, and all others
        // as zeros.
        Write(link, Block::kStatus, (status & 0x1C) | 3);
    }

    // Payload of 12 bytes: the address in bytes 0 to 7, bytes 8 and 9 left zero, the size in bytes
    // 10 and 11, all big-endian.
    static std::vector<uint32_t> ReadCommand(uint16_t requestId, uint64_t address, uint16_t size) {
        std::vector<uint8_t> specific(12, 0);
        WriteBig64(specific.data(), address);
        WriteBig16(specific.data() + 10, size);
        return Message(kFlagRequestAck, READMEM_CMD, requestId, specific);
    }
    // Payload is the 8 address bytes followed directly by the data, with no length field of its
    // own; the data need not fill whole words, as the 6-byte write below shows.
    static std::vector<uint32_t> WriteCommand(uint16_t requestId, uint64_t address, std::vector<uint8_t> data) {
        std::vector<uint8_t> specific(8, 0);
        WriteBig64(specific.data(), address);
        specific.insert(specific.end(), data.begin(), data.end());
        return Message(kFlagRequestAck, WRITEMEM_CMD, requestId, specific);
    }
    // A prefix that can't be read fails the test but is still returned, so the checks that follow
    // may report failures of their own.
    static Prefix PrefixOf(const std::vector<uint32_t>& words) {
        Prefix prefix;
        EXPECT_TRUE(ReadPrefix(BytesOf(words), prefix));
        return prefix;
    }

    // Must stay declared before `block`: members are initialised in this order, and `block` is
    // looked up from this board.
    SimBoard sim;
    std::shared_ptr<SimClhsBoard> block;
};

TEST_F(ClhsBoard, ReadAndWriteRoundTripThroughTheFifosWithTheInterrupt) {
    InitChannel(0);
    EXPECT_EQ(Block::kStatusSynchronised, Read(0, Block::kStatus));
    const std::vector<uint32_t> read = ReadCommand(1, SimGenCPCamera::kWidthRegister, 4);
    Send(0, read);
    ASSERT_TRUE(sim.WaitForInterrupts(1));

    EXPECT_EQ(Block::kStatusPending | Block::kStatusSynchronised, Read(0, Block::kStatus));
    const uint32_t meta = sim.Read32(0, Block::kMetaBase + SimMetaQueue::kStatus);
    EXPECT_EQ(0x141u, meta) << "one element of 16 bytes pending";
    EXPECT_EQ((SimMetaQueue::Element{1, 0, 0, 0}), sim.TakeMetaElement(Block::kMetaBase)) << "word 0 names link 0";
    EXPECT_EQ(0u, sim.MetaDepth(Block::kMetaBase));
    EXPECT_EQ(Block::kRxAvailable | 1u << Block::kRxPacketShift | 4u, Read(0, Block::kRxStatus))
        << "five words, the first packet";
    const std::vector<uint32_t> answer = Receive(0);
    EXPECT_EQ(0u, Read(0, Block::kRxStatus)) << "the FIFO is empty";
    const std::vector<uint8_t> bytes = BytesOf(answer);
    const Prefix prefix = PrefixOf(answer);
    EXPECT_EQ(READMEM_ACK, prefix.id);
    EXPECT_EQ(1, prefix.requestId);
    // The mask keeps the low half of the eight bytes from 12 on, that is bytes 16 to 19, the last
    // of the answer's five words, where the register's value lies.
    EXPECT_EQ(SimGenCPCamera::kDefaultWidth, ReadBig64(bytes.data() + 12) & 0xFFFFFFFF);
    ClearPending(0);
    EXPECT_EQ(Block::kStatusSynchronised, Read(0, Block::kStatus));
    EXPECT_EQ(1u, Read(0, Block::kFecReceived));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{read}), block->Sent(0)) << "the board keeps what the host sent";

    // Six bytes starting at a four-byte register: 0, 0, 1, 0 make its big-endian value 0x100, and
    // the two sevens land behind it. The answer gives the number of bytes written, 6, in bytes 18
    // and 19.
    Send(0, WriteCommand(3, SimGenCPCamera::kHeightRegister, {0, 0, 1, 0, 7, 7}));
    ASSERT_TRUE(sim.WaitForInterrupts(2));
    const std::vector<uint32_t> written = Receive(0);
    EXPECT_EQ(WRITEMEM_ACK, PrefixOf(written).id);
    EXPECT_EQ(6, ReadBig16(BytesOf(written).data() + 18));
    EXPECT_EQ(0x100u, block->CameraAt(0)->Register(SimGenCPCamera::kHeightRegister));
}

TEST_F(ClhsBoard, MessagesEnterTheFifoOneAtATime) {
    InitChannel(0);
    // One PENDING_ACK announcing 2000 ms comes ahead of the real answer, so a single command
    // yields two messages and two interrupts.
    block->CameraAt(0)->SetPendingAck(1, 2000);
    Send(0, ReadCommand(5, 0, 4));
    ASSERT_TRUE(sim.WaitForInterrupts(1));
    EXPECT_EQ(4u, Read(0, Block::kRxStatus) & Block::kRxCountMask) << "the PENDING_ACK alone";
    for (int i = 0; i < 4; ++i) Read(0, Block::kRxFifo);
    EXPECT_EQ(Block::kRxAvailable | 1u << Block::kRxPacketShift, Read(0, Block::kRxStatus)) << "its last word left";
    // 2000 is 0x07D0, sent big-endian as the bytes 00 00 07 D0. A FIFO word takes its first byte
    // as the lowest, which gives 0xD0070000. Reading this last word is what lets the next message
    // in.
    EXPECT_EQ(0xD0070000u, Read(0, Block::kRxFifo)) << "2000 ms announced";
    ASSERT_TRUE(sim.WaitForInterrupts(2));
    EXPECT_EQ(Block::kRxAvailable | 2u << Block::kRxPacketShift | 4u, Read(0, Block::kRxStatus));
    EXPECT_EQ(READMEM_ACK, PrefixOf(Receive(0)).id);
}

TEST_F(ClhsBoard, CameraEventsArriveOnTheirLink) {
    auto camera = std::make_shared<SimGenCPCamera>(2);
    block->Connect(2, camera, 0);
    block->Connect(3, camera, 1);
    InitChannel(3);
    InitChannel(5);
    block->Inject(5, ReadCommand(9, 0, 4));  // no camera on link 5: lost
    const uint8_t data[3] = {0xA, 0xB, 0xC};
    block->SendEvent(3, 0x4711, data, sizeof data, 99);
    ASSERT_TRUE(sim.WaitForInterrupts(1));
    // Link 3 shows up as bit 16 of word 1, bit 48 of the element, where link 0 had bit 0 of word
    // 0. The empty queue after it shows that the message for link 5 left no element.
    EXPECT_EQ((SimMetaQueue::Element{0, 1u << 16, 0, 0}), sim.TakeMetaElement(Block::kMetaBase));
    EXPECT_EQ(0u, sim.MetaDepth(Block::kMetaBase));
    EXPECT_EQ(0u, Read(5, Block::kStatus) & Block::kStatusPending);
    const std::vector<uint32_t> event = Receive(3);
    const std::vector<uint8_t> bytes = BytesOf(event);
    EXPECT_EQ(EVENT_CMD, PrefixOf(event).id);
    EXPECT_EQ(0x4711, ReadBig16(bytes.data() + 18));
    EXPECT_EQ(99u, ReadBig64(bytes.data() + 20));
    // The event's data starts at byte 28, behind the 8-byte timestamp at 20, so byte 30 is its
    // third byte.
    EXPECT_EQ(0xC, bytes[30]);

    // A camera addressing the host: the board carries whatever arrives, and counts at most 255 words left.
    block->Inject(3, std::vector<uint32_t>(300, 0x5A5A5A5A));
    // The pending bit was not cleared after the event, and the second interrupt still comes: it
    // takes an emptied FIFO, not a cleared bit.
    ASSERT_TRUE(sim.WaitForInterrupts(2));
    EXPECT_EQ(255u, Read(3, Block::kRxStatus) & Block::kRxCountMask);
    // Of the 300 words injected 256 were kept, so this many reads drain the FIFO and the other 44
    // never show up.
    for (uint32_t i = 0; i < Block::kFifoWords; ++i) Read(3, Block::kRxFifo);
    EXPECT_EQ(0u, Read(3, Block::kRxStatus)) << "the FIFO holds 256 words";
}

TEST_F(ClhsBoard, LinkSynchronisationFollowsCameraPortAndPhy) {
    auto camera = std::make_shared<SimGenCPCamera>(2);
    block->Connect(1, camera, 0);
    block->Connect(2, camera, 1);
    // Reads the status register afresh at each call, so the same check serves before and after
    // every change below.
    auto synchronised = [this](uint32_t link) {
        return (Read(link, Block::kStatus) & Block::kStatusSynchronised) != 0;
    };
    EXPECT_TRUE(synchronised(0));
    EXPECT_TRUE(synchronised(2));
    EXPECT_FALSE(synchronised(4)) << "no camera";

    // The PHY control register is shared, and the select register picks the link it stands for, so
    // the select has to be written before each access to another link's control.
    sim.Write32(0, Block::kPhySelect, 2);
    sim.Write32(0, Block::kPhyControl, sim.Read32(0, Block::kPhyControl) | Block::kPhyDisable);
    EXPECT_FALSE(synchronised(2));
    EXPECT_TRUE(synchronised(1));
    sim.Write32(0, Block::kPhySelect, 1);
    EXPECT_EQ(0u, sim.Read32(0, Block::kPhyControl)) << "each link has its own PHY control";
    sim.Write32(0, Block::kPhySelect, 2);
    sim.Write32(0, Block::kPhyControl, 6);
    EXPECT_TRUE(synchronised(2));

    // The camera switched to one cable no longer drives its second port.
    camera->SetRegister(SimGenCPCamera::kConfigSelectRegister, 0);
    ASSERT_EQ(GENCP_SUCCESS,
              camera->WriteMemory(0, SimGenCPCamera::kHotPlugRegister, std::vector<uint8_t>{0, 0, 0, 1}.data(), 4));
    EXPECT_TRUE(synchronised(1));
    EXPECT_FALSE(synchronised(2));
    block->Disconnect(1);
    EXPECT_FALSE(synchronised(1));
}

TEST_F(ClhsBoard, DisabledOrBusyChannelsCarryNothing) {
    std::shared_ptr<SimGenCPCamera> camera = block->CameraAt(0);
    // Sent on purpose before InitChannel: the board records the message in Sent, yet the camera
    // never gets it.
    Send(0, WriteCommand(1, 0x8000, {1, 1, 1, 1}));
    EXPECT_EQ(1u, block->Sent(0).size());
    EXPECT_EQ(0u, camera->Register(0x8000)) << "the channel is not enabled";

    InitChannel(0);
    block->SetTxBusy(0, true);
    EXPECT_EQ(Block::kTxBusy, Read(0, Block::kTxControl));
    Send(0, WriteCommand(3, 0x8000, {2, 2, 2, 2}));
    EXPECT_EQ(0u, camera->Register(0x8000)) << "a send into a busy transmitter is lost";
    // Leaves a stray word in the transmit FIFO. Had the reset kept it, the next message would
    // start with 0xDEAD instead of the framing word checked at the end.
    Write(0, Block::kTxFifo, 0xDEAD);
    Write(0, Block::kTxControl, Block::kTxReset);
    EXPECT_EQ(0u, Read(0, Block::kTxControl)) << "the reset ends the busy state";
    Send(0, WriteCommand(5, 0x8000, {3, 3, 3, 3}));
    // Checked before the wait, so the test counts on the camera having carried out the write by
    // the time the send returns. That also gives the checks for zero above their meaning without a
    // delay. Four equal bytes read the same in either byte order.
    EXPECT_EQ(0x03030303u, camera->Register(0x8000));
    ASSERT_TRUE(sim.WaitForInterrupts(1));
    EXPECT_EQ(kFramingWord0, block->Sent(0).back().front()) << "the word before the reset was dropped";
}

TEST_F(ClhsBoard, FecCountersCountAndClearWithTheChannelReset) {
    InitChannel(1);
    block->Connect(1, std::make_shared<SimGenCPCamera>(1), 0);
    // Adds 3 corrected and 1 corrupted; the received count of 1 below comes from the camera's
    // answer.
    block->AddFecCounts(1, 3, 1);
    Send(1, ReadCommand(1, 0, 4));
    ASSERT_TRUE(sim.WaitForInterrupts(1));
    EXPECT_EQ(1u, Read(1, Block::kFecReceived));
    EXPECT_EQ(3u, Read(1, Block::kFecCorrected));
    EXPECT_EQ(1u, Read(1, Block::kFecCorrupted));
    EXPECT_EQ(0u, Read(0, Block::kFecCorrected)) << "per channel";
    // The answer was left unread and its pending bit set, so this second reset has something to
    // clear in the FIFO, the status and the counters alike.
    InitChannel(1);
    EXPECT_EQ(0u, Read(1, Block::kFecReceived) + Read(1, Block::kFecCorrected) + Read(1, Block::kFecCorrupted));
    EXPECT_EQ(0u, Read(1, Block::kRxStatus)) << "the reset empties the FIFO";
    EXPECT_EQ(0u, Read(1, Block::kStatus) & Block::kStatusPending);
}

TEST(SimBoardKinds, TheProductPicksTheLinkBlock) {
    constexpr uint64_t kSmall = WD_Device_Software::kBlockSize;
    constexpr uint64_t kLarge = WD_Device_Software::kLargeBlockSize;
    // What a product number must lead to. With both flags false the board is expected to have the
    // CoaXPress command block, which product 0 gets as well.
    struct Case {
        uint32_t product;
        bool clhs;
        bool gige;
        uint32_t capabilities;
        uint64_t bar0;
    };
    const Case cases[] = {
        {0xFACE0221, true, false, 0xA01, kSmall}, {0x00000431, true, false, 0xA01, kSmall},
        {0xFACE0222, false, true, 0x201, kLarge}, {0xFACE0200, false, false, 0xA0201, kSmall},
        {0, false, false, 0xA0201, kSmall},
    };
    for (const Case& c : cases) {
        SimBoard sim(c.product);
        EXPECT_EQ(c.product, sim.board.ProductId());
        EXPECT_EQ(c.clhs, SimClhsBoardOf(sim.board) != nullptr) << std::hex << c.product;
        EXPECT_EQ(c.gige, SimGigEBoardOf(sim.board) != nullptr) << std::hex << c.product;
        EXPECT_EQ(!c.clhs && !c.gige, SimCxpCommandBlockOf(sim.board) != nullptr) << std::hex << c.product;
        EXPECT_EQ(c.capabilities, sim.Read32(2, 0x5010)) << std::hex << c.product;
        // BAR 0 of the 10GigE board reaches its board register at 0x800000 and its channels up to 14 MiB.
        EXPECT_EQ(c.bar0, sim.board.BlockSize(0)) << std::hex << c.product;
        EXPECT_EQ(kSmall, sim.board.BlockSize(1)) << std::hex << c.product;
        uint32_t value = 0;
        // The last four bytes of BAR 0 must be readable and the four right behind them refused,
        // which ties the size reported above to the range that really answers.
        EXPECT_EQ(0u, sim.board.WDC_ReadAddrBlock(0, c.bar0 - 4, 4, &value)) << std::hex << c.product;
        EXPECT_NE(0u, sim.board.WDC_ReadAddrBlock(0, c.bar0, 4, &value)) << std::hex << c.product;
    }
}

}  // namespace
}  // namespace SimClhsBoard_test
