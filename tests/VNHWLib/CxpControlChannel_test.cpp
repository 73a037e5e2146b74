// Control commands and acknowledges across a grabber and a camera joined by
// a pair of FIFOs: the packets each side builds, and what the other side
// makes of them.

#include <gtest/gtest.h>

#include <vector>

#include "CxpLinkTestSupport.h"
#include "cxp_commands.h"

namespace CxpControlChannel_test {

using namespace CxpTest;

namespace {

// The CRC word of the bytes so far, appended.
void AppendCrc(std::vector<uint8_t>& bytes) {
    // The word is computed before the vector grows, so it covers only the bytes already there.
    // Growing may move the buffer, so the address is taken again for the copy: 12 bytes become 16,
    // with the CRC word at offset 12.
    const uint32_t crc = ReferenceCrcWord(bytes.data(), bytes.size());
    bytes.resize(bytes.size() + 4);
    std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
}

// A tagged command with a correct CRC word.
std::vector<uint8_t> Command(uint8_t tag, uint8_t code, uint32_t sizeField, uint32_t address,
                             std::vector<uint8_t> data) {
    // The layout is four copies of the tag, one code byte, a 24-bit size and a 32-bit address, so
    // data starts at offset 12. The size is written as given and not derived from `data`, which
    // lets a test claim 64 bytes and carry 4.
    std::vector<uint8_t> bytes(4, tag);
    bytes.push_back(code);
    // Most significant byte first; 2036 is 0x7F4 and goes out as 00 07 F4.
    bytes.push_back(uint8_t(sizeField >> 16));
    bytes.push_back(uint8_t(sizeField >> 8));
    bytes.push_back(uint8_t(sizeField));
    // The shift must be signed for the loop to end: it runs 24, 16, 8, 0 and stops at -8. Address
    // 0x3000 becomes 00 00 30 00.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(address >> shift));
    bytes.insert(bytes.end(), data.begin(), data.end());
    AppendCrc(bytes);
    return bytes;
}

// Sends from the grabber's side, after which a test has two ways to look at the result. It takes
// the raw packet out of the FIFO with SentByGrabber or SentByCamera, or it lets the receiving side
// handle it with CameraServes or GrabberReceives. A packet taken one way is gone for the other.
class CxpControlChannel : public Link {
protected:
    // The next packet the grabber sent, as the camera's receive FIFO holds it.
    std::vector<uint8_t> SentByGrabber(uint8_t& type) {
        // EXPECT is used because ASSERT cannot leave a function that returns a value. After a
        // failed read the test goes on, so a caller that indexes the bytes needs its own ASSERT on
        // their number.
        std::vector<uint8_t> bytes;
        EXPECT_EQ(0, ReadPacket(camera, bytes, type));
        return bytes;
    }
    // Reads through the grabber's registers, since the camera's packets come out of the grabber's
    // receive FIFO.
    std::vector<uint8_t> SentByCamera(uint8_t& type) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(0, ReadPacket(grabber, bytes, type));
        return bytes;
    }

    // `size` is the number of bytes asked for; a read carries no data, hence the null pointer.
    void SendRead(uint32_t address, uint32_t size, uint8_t tag, uint8_t type = PKT_CONTROL_COMMAND_ID_TAG) {
        cxp_control_tx_handler(&grabber, 0, type, CMD_MEM_RD, nullptr, address, size, tag);
    }
    // The size passed on is the unpadded length of `data`, so padding to whole words is left to
    // the handler under test.
    void SendWrite(int channel, uint32_t address, std::vector<uint8_t> data, uint8_t tag = 0x11) {
        cxp_control_tx_handler(&grabber, channel, PKT_CONTROL_COMMAND_ID_TAG, CMD_MEM_WR, data.data(), address,
                               static_cast<uint32_t>(data.size()), tag);
    }
    // A built packet written straight into the transmit FIFO of `writer`,
    // so that the other side receives it.
    void Inject(VN_HW_DEVICE_REG_SPACE& writer, uint8_t type, std::vector<uint8_t> bytes) {
        // Nothing is checked or added on this path, so malformed sizes, codes and CRC words reach
        // the other side as written. A failing ASSERT leaves only this helper, not the calling
        // test.
        AVALON_FIFO_PKT packet{type, 0, static_cast<uint32_t>(bytes.size()), bytes.data()};
        ASSERT_EQ(0, avalon_fifo_write_packet(&writer, kTxBase, &packet, 0));
    }
};

// ---- packets the grabber builds --------------------------------------------

TEST_F(CxpControlChannel, ReadCommandOfFiveBytesCarriesTheAlignedSize) {
    struct Case {
        uint32_t align;
        uint8_t sizeByte;
    };
    // With alignment on, a request for 5 bytes is rounded up to the next multiple of four and asks
    // for 8; with it off, the size field keeps the 5.
    for (const Case c : {Case{1, 8}, Case{0, 5}}) {
        cxp_control_settings().remoteTransferAlignSize4 = c.align;
        SendRead(0x1000, 5, 0x3C);
        uint8_t type = 0;
        const std::vector<uint8_t> sent = SentByGrabber(type);
        EXPECT_EQ(PKT_CONTROL_COMMAND_ID_TAG, type);
        const std::vector<uint8_t> expected{0x3C, 0x3C,       0x3C, 0x3C, 0x00, 0x00,
                                            0x00, c.sizeByte, 0x00, 0x00, 0x10, 0x00};
        // 12 bytes of header and the 4-byte CRC word, which covers the header with its tag.
        ASSERT_EQ(16u, sent.size()) << "align " << c.align;
        EXPECT_EQ(expected, std::vector<uint8_t>(sent.begin(), sent.begin() + 12));
        EXPECT_EQ(ReferenceCrcWord(sent.data(), 12), WordAt(sent, 12));
    }
}

TEST_F(CxpControlChannel, CommandsAreDumpedInsideTheirAddressRangeOnly) {
    struct Case {
        uint32_t start;
        uint32_t end;
        uint32_t level;
        uint32_t address;
        int lines;
    };
    // The start of the range belongs to it and the end does not: 0x1000 is dumped, 0x2000 is not.
    // The range 0xFFFFFFFF to 0 is empty. Levels 5 and 2 stay silent even for an address inside
    // the range.
    for (const Case c :
         {Case{0xFFFFFFFF, 0, 7, 0x1000, 0}, Case{0x1000, 0x2000, 7, 0x1000, 1}, Case{0x1000, 0x2000, 7, 0x2000, 0},
          Case{0x1000, 0x2000, 5, 0x1000, 0}, Case{0x1000, 0x2000, 2, 0x1000, 0}}) {
        cxp_control_settings().cmdAddressStart = c.start;
        cxp_control_settings().cmdAddressEnd = c.end;
        cxp_control_settings().logLevelCMDs = c.level;
        // Both captures are created anew for each case, so a count covers the records of one
        // command only.
        LoggerRecords control("cxp_control");
        LoggerRecords fifo("avalon_fifo_util");
        SendRead(c.address, 4, 0x3C);
        EXPECT_EQ(c.lines, control.Count("Command being sent on channel 0: tag 3C, CMD_MEM_RD 4 bytes"))
            << std::hex << c.start << ".." << c.end << " level " << c.level << " @" << c.address;
        EXPECT_EQ(c.lines, fifo.Count("Sending PKT_TYPE: 0x05 (PKT_CONTROL_COMMAND_ID_TAG)"));
        EXPECT_EQ(c.lines, fifo.Count("data hex: '3c 3c 3c 3c | 00 00 00 04 | 00 00 10 00 | "));
    }
}

// Without the tag word the packet is 4 bytes of code and size, 4 of address and 4 of CRC. The tag
// 0x77 passed in must not show up anywhere in it.
TEST_F(CxpControlChannel, UntaggedReadHasNoTagWord) {
    SendRead(0x12345678, 4, 0x77, PKT_CONTROL_COMMAND_ID_NO_TAG);
    uint8_t type = 0;
    const std::vector<uint8_t> sent = SentByGrabber(type);
    EXPECT_EQ(PKT_CONTROL_COMMAND_ID_NO_TAG, type);
    ASSERT_EQ(12u, sent.size());
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x00, 0x04, 0x12, 0x34, 0x56, 0x78}),
              std::vector<uint8_t>(sent.begin(), sent.begin() + 8));
    EXPECT_EQ(ReferenceCrcWord(sent.data(), 8), WordAt(sent, 8));
}

TEST_F(CxpControlChannel, WriteOfFiveBytesIsPaddedToEight) {
    SendWrite(0, 0x2000, {1, 2, 3, 4, 5}, 0x42);
    uint8_t type = 0;
    const std::vector<uint8_t> sent = SentByGrabber(type);
    // 12 bytes of header, 5 data bytes padded with zeros to 8, and 4 bytes of CRC make 24. The
    // size field also says 8, and the CRC word covers the padding.
    ASSERT_EQ(24u, sent.size());
    EXPECT_EQ(CMD_MEM_WR, sent[4]);
    EXPECT_EQ(8, sent[7]);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}),
              std::vector<uint8_t>(sent.begin() + 12, sent.begin() + 20));
    EXPECT_EQ(ReferenceCrcWord(sent.data(), 20), WordAt(sent, 20));
}

TEST_F(CxpControlChannel, InjectedCommandCrcErrorsHitTheNextCommandsOnly) {
    // Arms two errors. Each command built uses one up, so commands 0 and 1 carry the right CRC
    // plus one, command 2 is correct, and the counter is back at zero.
    cxp_control_SetInjectCmdCrcErrors(nullptr, 0, 2);
    for (int n = 0; n < 3; ++n) {
        SendRead(0x1000, 4, uint8_t(n));
        uint8_t type = 0;
        const std::vector<uint8_t> sent = SentByGrabber(type);
        const uint32_t good = ReferenceCrcWord(sent.data(), 12);
        EXPECT_EQ(n < 2 ? good + 1 : good, WordAt(sent, 12)) << "command " << n;
    }
    EXPECT_EQ(0u, cxp_control_GetInjectCmdCrcErrors(nullptr, 0));
}

TEST_F(CxpControlChannel, WriteTooLargeForOnePacketIsNotSent) {
    // The data, the header and the CRC word together exceed the packet area, and nothing of the
    // command may reach the FIFO, not even its beginning.
    SendWrite(0, 0x2000, std::vector<uint8_t>(2040, 0xAB));
    EXPECT_TRUE(down->Entries().empty());
    // The largest write that fits: data plus the length of a command without data fills the packet
    // area exactly. A FIFO entry holds four bytes, hence the area size divided by four.
    SendWrite(0, 0x2000, std::vector<uint8_t>(CXP_PACKET_AREA_SIZE - CXP_CMD_READ_LENGTH_TAGGED, 0xAB));
    EXPECT_EQ(CXP_PACKET_AREA_SIZE / 4, down->Entries().size());
}

TEST_F(CxpControlChannel, UnsupportedPacketTypeSendsNothing) {
    cxp_control_tx_handler(&grabber, 0, PKT_CONTROL_ACK_ID_TAG, CMD_MEM_RD, nullptr, 0, 4, 0);
    // The packet type is a supported one here, so only the channel number 8 can be the reason for
    // the refusal.
    cxp_control_tx_handler(&grabber, 8, PKT_CONTROL_COMMAND_ID_TAG, CMD_MEM_RD, nullptr, 0, 4, 0);
    EXPECT_TRUE(down->Entries().empty());
    // Both calls are turned down before the port hook runs, so no matching afterSend is needed.
    EXPECT_EQ(0, State().beforeSend);
}

// The hooks must come in pairs: a send that skipped afterSend would leave the port locked for the
// next one.
TEST_F(CxpControlChannel, EverySendIsBracketedByThePortHooks) {
    SendRead(0x1000, 4, 1);
    SendRead(0x1000, 4, 2);
    EXPECT_EQ(2, State().beforeSend);
    EXPECT_EQ(2, State().afterSend);
}

TEST_F(CxpControlChannel, FullTransmitFifoWritesNothing) {
    // Three entries hold 12 bytes, one entry less than the 16-byte packet needs.
    auto small = std::make_shared<SimAvalonFifo>(3);
    auto* sim = static_cast<WD_Device_Software*>(grabberBoard.Record().driverDevice);
    // The small FIFO sits at its own offset and only channel 2 is pointed at it, so the FIFO of
    // channel 0 keeps its normal depth.
    ASSERT_TRUE(sim->AttachRegisterModel(kFifoBar, 0x20000, SimAvalonFifo::kWindowLength, small));
    grabber.channels[2].command_base_tx = 0x20000;
    AVALON_FIFO_PKT packet{};
    uint8_t bytes[16] = {};
    packet = AVALON_FIFO_PKT{PKT_CONTROL_COMMAND_ID_TAG, 0, 16, bytes};
    // The packet goes to the send function directly because its return code is what is tested. A
    // packet that does not fit is refused whole, with no entry written.
    EXPECT_EQ(AVALON_FIFO_FULL, cxp_control_send_packet(&grabber, 2, &packet, 0));
    EXPECT_TRUE(small->Entries().empty());
    EXPECT_EQ(1, State().afterSend);  // the port lock is released all the same
}

// ---- the camera side ---------------------------------------------------------

TEST_F(CxpControlChannel, TaggedReadRoundTripsWithAGoodCrc) {
    State().cameraMemory = {{0x2000, 0xDE}, {0x2001, 0xAD}, {0x2002, 0xBE}, {0x2003, 0xEF}};
    SendRead(0x2000, 4, 0x21);
    // One step for each direction: the camera takes the command, reads its memory and queues the
    // acknowledge, then the grabber takes that and passes it to the receive hook. The order cannot
    // be swapped, as each step needs the packet of the one before.
    EXPECT_EQ(0, CameraServes());
    EXPECT_EQ(0, GrabberReceives());
    ASSERT_EQ(1u, State().received.size());
    const Received& ack = State().received[0];
    EXPECT_EQ(uint32_t(VN_RX_ACK), ack.type);
    // Tag, code, size, data and CRC word, 4 bytes each.
    ASSERT_EQ(20u, ack.message.size());
    EXPECT_EQ((std::vector<uint8_t>{0x21, 0x21, 0x21, 0x21, 0, 0, 0, 0, 0, 0, 0, 4, 0xDE, 0xAD, 0xBE, 0xEF}),
              std::vector<uint8_t>(ack.message.begin(), ack.message.begin() + 16));
    EXPECT_EQ(ReferenceCrcWord(ack.message.data(), 16), WordAt(ack.message, 16));
    // The hook gets the CRC the receiver computed beside the one that travelled in the message;
    // equal values mean a good packet.
    EXPECT_EQ(WordAt(ack.message, 16), ack.value);
    // The FIFO is empty again, so one command produced exactly one acknowledge.
    EXPECT_EQ(AVALON_FIFO_EMPTY, GrabberReceives());
}

TEST_F(CxpControlChannel, UntaggedAcknowledgeIsHandedOnInTheTaggedLayout) {
    State().cameraMemory = {{0x10, 7}, {0x11, 8}, {0x12, 9}, {0x13, 10}};
    SendRead(0x10, 4, 0, PKT_CONTROL_COMMAND_ID_NO_TAG);
    ASSERT_EQ(0, CameraServes());
    uint8_t type = 0;
    const std::vector<uint8_t> sent = SentByCamera(type);
    EXPECT_EQ(PKT_CONTROL_ACK_ID_NOTAG, type);
    // On the wire the untagged acknowledge is code, size, data and CRC word, 16 bytes, with the
    // CRC over the first 12.
    ASSERT_EQ(16u, sent.size());
    EXPECT_EQ(ReferenceCrcWord(sent.data(), 12), WordAt(sent, 12));

    // The first acknowledge was taken out of the FIFO to look at its bytes, so a second read is
    // needed for the grabber to receive one.
    SendRead(0x10, 4, 0, PKT_CONTROL_COMMAND_ID_NO_TAG);
    ASSERT_EQ(0, CameraServes());
    ASSERT_EQ(0, GrabberReceives());
    ASSERT_EQ(1u, State().received.size());
    const Received& ack = State().received[0];
    // A tag word is put in front, which makes 20 bytes and moves the code to offset 4 and the data
    // to 12. Receive hooks can thus use one set of offsets for both packet types.
    ASSERT_EQ(20u, ack.message.size());
    EXPECT_EQ(ACK_FINAL_DATA, ack.message[4]);
    EXPECT_EQ((std::vector<uint8_t>{7, 8, 9, 10}),
              std::vector<uint8_t>(ack.message.begin() + 12, ack.message.begin() + 16));
    EXPECT_EQ(WordAt(ack.message, 16), ack.value);
}

// What the camera answers to one received command, and whether it executes it.
struct CommandCase {
    // Becomes part of the test name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    int channel;
    uint32_t slaveAck;  // s_nCxpControlSlaveChannelWritingACK
    uint32_t address;
    // True when the write must reach the camera's memory; this is independent of the answer, as a
    // reset is executed and not answered.
    bool executed;
    int answerCode;  // -1: no answer
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of CommandCase;
// otherwise failures print the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only GetParam. The fixture already brings the test base class, which
// must not be inherited twice.
class CxpCommandReception : public CxpControlChannel, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CxpCommandReception, WriteIsExecutedAndAnsweredByTheRules) {
    const CommandCase& c = GetParam();
    cxp_control_settings().slaveChannelWritingAck = c.slaveAck;
    SendWrite(c.channel, c.address, {0xCA, 0xFE, 0xBA, 0xBE}, 0x5C);
    // The receive handler is called directly because the channel under test varies.
    ASSERT_EQ(0, cxp_control_rx_handler(&camera, kRxBase, c.channel));
    EXPECT_EQ(c.executed, State().cameraMemory.count(c.address) == 1);
    // The marker is negative, so it cannot be mistaken for an acknowledge code, which is one byte.
    if (c.answerCode < 0) {
        EXPECT_TRUE(up->Entries().empty());
        return;
    }
    uint8_t type = 0;
    const std::vector<uint8_t> sent = SentByCamera(type);
    EXPECT_EQ(PKT_CONTROL_ACK_ID_TAG, type);
    // An acknowledge without data is just the tag word and the code word, each one byte repeated
    // four times; it has no size and no CRC.
    ASSERT_EQ(8u, sent.size());
    EXPECT_EQ(RepeatByte(0x5C), WordAt(sent, 0));
    EXPECT_EQ(RepeatByte(uint8_t(c.answerCode)), WordAt(sent, 4));
}

// In these rows only channel 0 executes a write. Slave channels never do, and the setting decides
// whether they answer: 0x43 gives a refusal, 0 gives silence. Address 0x4000 is executed without
// an answer, while 0x4014 follows the ordinary rules for who may write.
INSTANTIATE_TEST_SUITE_P(
    Rules, CxpCommandReception,
    ::testing::Values(CommandCase{"ChannelZero", 0, 0x43, 0x3000, true, ACK_FINAL_NO_DATA},
                      CommandCase{"SlaveChannelRefused", 1, 0x43, 0x3000, false, ACK_WRITE_TO_READ_ONLY},
                      CommandCase{"SlaveChannelIgnored", 1, 0, 0x3000, false, -1},
                      CommandCase{"SlaveChannelConnectionConfig", 3, 0x43, 0x4014, false, ACK_WRITE_TO_READ_ONLY},
                      CommandCase{"ConnectionResetNotAnswered", 0, 0x43, 0x4000, true, -1},
                      CommandCase{"ConnectionConfig", 0, 0x43, 0x4014, true, ACK_FINAL_NO_DATA}),
    [](const ::testing::TestParamInfo<CommandCase>& tested) { return std::string(tested.param.name); });

TEST_F(CxpControlChannel, ConnectionConfigIsAnsweredBeforeItIsExecuted) {
    SendWrite(0, 0x4014, {0, 0, 0, 0x41});
    ASSERT_EQ(0, CameraServes());
    ASSERT_EQ(1u, State().upLevelAtWrite.size());
    EXPECT_EQ(2u, State().upLevelAtWrite[0]);  // the 8-byte answer was already in the FIFO
    // The first answer is still unread, so the FIFO already holds 2 entries. If this write were
    // answered first as well, the level seen during the write would be 4.
    SendWrite(0, 0x3000, {1, 2, 3, 4});
    ASSERT_EQ(0, CameraServes());
    EXPECT_EQ(2u, State().upLevelAtWrite[1]);  // an ordinary write runs before its answer
}

TEST_F(CxpControlChannel, MasterHostConnectionIdIsTakenFromItsRegister) {
    // The bytes travel most significant first and must end up as a host-order number.
    SendWrite(0, CXP_MASTER_HOST_CONNECTION_ID_ADDRESS, {0x12, 0x34, 0x56, 0x78});
    ASSERT_EQ(0, CameraServes());
    EXPECT_EQ(0x12345678u, camera.masterHostConnectionID);
}

// Commands that the camera answers without executing them.
struct RefusalCase {
    const char* name;
    std::vector<uint8_t> command;
    // Spoils the last byte of the finished command, which belongs to the CRC word, and leaves
    // header and data intact.
    bool corruptCrc;
    uint8_t answer;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class CxpCommandRefusal : public CxpControlChannel, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CxpCommandRefusal, IsAnsweredWithoutExecution) {
    // A copy, because the parameter is const and the CRC byte may be altered below.
    RefusalCase c = GetParam();
    if (c.corruptCrc) c.command.back() ^= 0x01;
    Inject(grabber, PKT_CONTROL_COMMAND_ID_TAG, c.command);
    ASSERT_EQ(0, CameraServes());
    // No memory write may have happened, even where the command names a valid address and carries
    // its data.
    EXPECT_TRUE(State().writes.empty());
    uint8_t type = 0;
    const std::vector<uint8_t> sent = SentByCamera(type);
    ASSERT_EQ(8u, sent.size());
    EXPECT_EQ(RepeatByte(0x66), WordAt(sent, 0));
    EXPECT_EQ(RepeatByte(c.answer), WordAt(sent, 4));
}

// All rows but the first carry a correct CRC word, so the later checks are reached. The third
// claims 64 bytes and brings 4. The last asks for 2036 bytes, more than fits beside the 16 bytes
// of tag, code, size and CRC.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CxpCommandRefusal,
    ::testing::Values(RefusalCase{"CrcError", Command(0x66, CMD_MEM_WR, 4, 0x3000, {1, 2, 3, 4}), true, ACK_CRC_ERROR},
                      RefusalCase{"UnknownCommandCode", Command(0x66, 2, 4, 0x3000, {}), false, ACK_INVALID},
                      RefusalCase{"WriteSizeBeyondItsData", Command(0x66, CMD_MEM_WR, 64, 0x3000, {1, 2, 3, 4}), false,
                                  ACK_MALFORMED_PACKET},
                      RefusalCase{"ReadLargerThanAnAcknowledge", Command(0x66, CMD_MEM_RD, 2036, 0x3000, {}), false,
                                  ACK_SIZE_TOO_LARGE}),
    [](const ::testing::TestParamInfo<RefusalCase>& tested) { return std::string(tested.param.name); });

TEST_F(CxpControlChannel, CommandTooShortForItsHeaderIsDropped) {
    // These 8 bytes end where the address should begin. The handler still reports success, and the
    // sender gets no answer at all.
    Inject(grabber, PKT_CONTROL_COMMAND_ID_TAG, {0x66, 0x66, 0x66, 0x66, 0, 0, 0, 4});
    EXPECT_EQ(0, CameraServes());
    EXPECT_TRUE(up->Entries().empty());
}

TEST_F(CxpControlChannel, AcknowledgeCarriesWhatTheMemoryReadReturned) {
    struct Case {
        uint32_t returned;
        uint32_t sent;
    };
    for (const Case c : {Case{3, 3}, Case{16, 4}}) {
        // The hook below captures nothing, so it reaches the value through a static. The value is
        // assigned separately because a static initializer would run only in the first pass and
        // leave 3 for the second case.
        static uint32_t s_returned;
        s_returned = c.returned;
        camera.memoryRead = [](VNHWHANDLE, int, uint64_t, void* data, uint32_t* size) -> uint32_t {
            std::memset(data, 0xFF, *size);  // writes the whole request, reports less or more
            *size = s_returned;
            return 0;
        };
        SendRead(0x100, 4, 0x07);
        ASSERT_EQ(0, CameraServes());
        uint8_t type = 0;
        const std::vector<uint8_t> sent = SentByCamera(type);
        // Both cases give 20 bytes: 3 returned bytes are padded to 4, and 16 are cut to the 4 that
        // were requested. The size field states 3 and 4.
        ASSERT_EQ(16u + RoundUp4(c.sent), sent.size()) << "returned " << c.returned;
        EXPECT_EQ(c.sent, ReadBigEndian32(sent.data() + 8));
        // The hook filled all four bytes with 0xFF, so in the 3-byte case the last one is zero
        // only if the handler clears what lies beyond the reported size.
        for (uint32_t i = 0; i < RoundUp4(c.sent); ++i)
            EXPECT_EQ(i < c.sent ? 0xFF : 0x00, sent[12 + i]) << "byte " << i;
        EXPECT_EQ(ReferenceCrcWord(sent.data(), sent.size() - 4), WordAt(sent, sent.size() - 4));
    }
}

TEST_F(CxpControlChannel, LargestReadIsServedInOnePacket) {
    // The 16 bytes set aside are the tag, code, size and CRC words, so the acknowledge fills the
    // packet area to its last byte.
    const uint32_t largest = CXP_PACKET_AREA_SIZE - 16;
    Inject(grabber, PKT_CONTROL_COMMAND_ID_TAG, Command(0x01, CMD_MEM_RD, largest, 0, {}));
    ASSERT_EQ(0, CameraServes());
    EXPECT_EQ(CXP_PACKET_AREA_SIZE / 4, up->Entries().size());
}

// The command entry point by itself: wire-order fields turned into host
// order in place, the memory hooks run, the acknowledge filled.
TEST_F(CxpControlChannel, CommandEntryPointExecutesAndFillsTheAcknowledge) {
    State().cameraMemory[0x1234] = 0xAB;
    State().cameraMemory[0x1235] = 0xCD;
    control_command read{};
    read.u8CmdCode = CMD_MEM_RD;
    // The fields hold wire order as after a receive: size 2 is stored as 0x020000 and address
    // 0x1234 as 0x34120000.
    read.u24Size = conv_cxp_size(2);
    read.u32Addr = conv_cxp_addr(0x1234);
    ack_message ack{};
    // Preset to a failure code, so a success code can only come from the call itself.
    ack.u32AckCode = RepeatByte(ACK_INVALID);
    cxp_control_rx_process_command(&camera, &read, &ack, 0);
    EXPECT_EQ(read.u24Size, 2u);
    EXPECT_EQ(read.u32Addr, 0x1234u);
    EXPECT_EQ(ack.u32AckCode, RepeatByte(ACK_FINAL_DATA));
    EXPECT_EQ(ack.u32Size, 2u);
    EXPECT_EQ(ack.u8arrData[0], 0xAB);
    EXPECT_EQ(ack.u8arrData[1], 0xCD);
    EXPECT_EQ(ack.u8arrData[2], 0x00) << "the data area is cleared first";

    control_command write{};
    write.u8CmdCode = CMD_MEM_WR;
    write.u24Size = conv_cxp_size(1);
    write.u32Addr = conv_cxp_addr(0x40);
    write.u8arrData[0] = 0x5A;
    // The acknowledge still holds the result of the read, so the size of 0 shows that a write
    // resets it.
    cxp_control_rx_process_command(&camera, &write, &ack, 0);
    EXPECT_EQ(ack.u32AckCode, RepeatByte(ACK_FINAL_NO_DATA));
    EXPECT_EQ(ack.u32Size, 0u);
    EXPECT_EQ(State().cameraMemory[0x40], 0x5A);

    control_command unknown{};
    unknown.u8CmdCode = 7;
    ack.u32AckCode = RepeatByte(ACK_INVALID);
    cxp_control_rx_process_command(&camera, &unknown, &ack, 0);
    EXPECT_EQ(ack.u32AckCode, RepeatByte(ACK_INVALID)) << "an unknown command leaves the code word";

    // The first call turned these fields into host order, so both are set again in wire order
    // before the struct is reused; the command code is still the read.
    read.u24Size = conv_cxp_size(CXP_PACKET_AREA_SIZE);
    read.u32Addr = conv_cxp_addr(0);
    cxp_control_rx_process_command(&camera, &read, &ack, 0);
    EXPECT_EQ(ack.u32AckCode, RepeatByte(ACK_SIZE_TOO_LARGE)) << "more than an acknowledge carries";
}

// ---- acknowledges the grabber receives ---------------------------------------

TEST_F(CxpControlChannel, ShortAckWaitBecomesTentative) {
    // Tag 9 and code 4, the wait code, with neither a time nor a CRC word. The code is replaced
    // before the message is handed on, and the CRC value is 0 as there was nothing to check.
    Inject(camera, PKT_CONTROL_ACK_ID_TAG, {9, 9, 9, 9, 4, 4, 4, 4});
    ASSERT_EQ(0, GrabberReceives());
    ASSERT_EQ(1u, State().received.size());
    EXPECT_EQ(RepeatByte(ACK_TENTATIVE), WordAt(State().received[0].message, 4));
    EXPECT_EQ(0u, State().received[0].value);
}

TEST_F(CxpControlChannel, AckWaitWithItsTimeHasItsCrcChecked) {
    // An untagged wait: code, a size of 4 and the time 250, followed by a CRC word over these 12
    // bytes.
    std::vector<uint8_t> ack{4, 4, 4, 4, 0, 0, 0, 4, 0, 0, 0, 250};
    AppendCrc(ack);
    Inject(camera, PKT_CONTROL_ACK_ID_NOTAG, ack);
    ASSERT_EQ(0, GrabberReceives());
    ASSERT_EQ(1u, State().received.size());
    const Received& got = State().received[0];
    ASSERT_EQ(20u, got.message.size());
    EXPECT_EQ(ACK_WAIT, got.message[4]);
    // The value is the CRC over the packet as it travelled, without the tag word that was put in
    // front afterwards.
    EXPECT_EQ(WordAt(ack, 12), got.value);
}

TEST_F(CxpControlChannel, InjectedAckCrcErrorIsSeenByTheReceiveHook) {
    State().cameraMemory[0] = 1;
    // Arms one error on the sending side: the first acknowledge leaves with its CRC word one too
    // high, the second is correct.
    cxp_control_SetInjectAckCrcErrors(nullptr, 0, 1);
    for (int n = 0; n < 2; ++n) {
        SendRead(0, 4, uint8_t(n));
        ASSERT_EQ(0, CameraServes());
        ASSERT_EQ(0, GrabberReceives());
    }
    ASSERT_EQ(2u, State().received.size());
    for (int n = 0; n < 2; ++n) {
        const Received& got = State().received[n];
        const uint32_t computed = ReferenceCrcWord(got.message.data(), 16);
        // The computed value is right in both passes. Only the word inside the message differs,
        // and comparing the two is how a hook notices the error.
        EXPECT_EQ(computed, got.value) << "ack " << n;
        EXPECT_EQ(n == 0 ? computed + 1 : computed, WordAt(got.message, 16)) << "ack " << n;
    }
    EXPECT_EQ(0u, cxp_control_GetInjectAckCrcErrors(nullptr, 0));
}

TEST_F(CxpControlChannel, AckWhoseSizeExceedsThePacketIsDropped) {
    // The size field claims 0x1000, or 4096 bytes, while 4 follow. The CRC word is correct, so the
    // size alone causes the drop.
    std::vector<uint8_t> ack{5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0x10, 0, 1, 2, 3, 4};
    AppendCrc(ack);
    Inject(camera, PKT_CONTROL_ACK_ID_TAG, ack);
    EXPECT_EQ(0, GrabberReceives());
    EXPECT_TRUE(State().received.empty());
}

TEST_F(CxpControlChannel, CodeOnlyAcknowledgesAreHandedOnWithoutCrc) {
    Inject(camera, PKT_CONTROL_ACK_ID_NOTAG, {0x41, 0x41, 0x41, 0x41});
    ASSERT_EQ(0, GrabberReceives());
    ASSERT_EQ(1u, State().received.size());
    // The single code word gets a tag word in front, which makes 8 bytes with the code at offset
    // 4.
    EXPECT_EQ(8u, State().received[0].message.size());
    EXPECT_EQ(0x41, State().received[0].message[4]);
    EXPECT_EQ(0u, State().received[0].value);
}

TEST_F(CxpControlChannel, EmptyReceiveFifoIsReported) { EXPECT_EQ(AVALON_FIFO_EMPTY, GrabberReceives()); }

}  // namespace
}  // namespace CxpControlChannel_test
