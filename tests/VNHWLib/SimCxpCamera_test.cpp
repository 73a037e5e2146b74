// The simulated CoaXPress camera: bootstrap memory, link layer, packet answers, injected faults and the
// serial echo.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cxp/SimCxpCamera.h"
#include "cxp_control_packet.h"

namespace SimCxpCamera_test {
namespace {

// Reads one register through a connection and decodes its four bytes as big-endian. Pass code to
// tell a refusal from a register that holds 0, since the buffer starts as zeros.
uint32_t ReadRegisterAt(SimCxpCamera& camera, uint32_t connection, uint64_t address, uint8_t* code = nullptr) {
    uint8_t bytes[4] = {};
    const uint8_t answer = camera.ReadMemory(connection, address, bytes, 4);
    if (code != nullptr) *code = answer;
    return ReadBigEndian32(bytes);
}

// Encodes the value big-endian, as ReadRegisterAt expects it, and returns the camera's acknowledge
// code. Callers that only prepare state ignore that code.
uint8_t WriteRegisterAt(SimCxpCamera& camera, uint32_t connection, uint64_t address, uint32_t value) {
    uint8_t bytes[4];
    WriteBigEndian32(bytes, value);
    return camera.WriteMemory(connection, address, bytes, 4);
}

// A control command as the host writes it into the transmit FIFO, with a good CRC word unless told.
std::vector<uint32_t> Command(bool tagged, uint8_t tag, uint8_t code, uint32_t address, uint32_t size,
                              const std::vector<uint8_t>& data = {}, bool goodCrc = true) {
    std::vector<uint8_t> bytes;
    // The tag is sent as four equal bytes. It moves everything behind it by 4, which is why the
    // tests look for the code at byte 4 of a tagged answer and at byte 0 of an untagged one.
    if (tagged) bytes.insert(bytes.end(), 4, tag);
    bytes.push_back(code);
    // The size takes three bytes, high byte first, and comes from the caller rather than from
    // data.size(). That lets a test claim 8 bytes while sending 4.
    bytes.push_back(static_cast<uint8_t>(size >> 16));
    bytes.push_back(static_cast<uint8_t>(size >> 8));
    bytes.push_back(static_cast<uint8_t>(size));
    uint8_t word[4];
    WriteBigEndian32(word, address);
    bytes.insert(bytes.end(), word, word + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Padding comes before the CRC, so the CRC covers the zero bytes too. An untagged write of 2
    // bytes is 4 + 4 + 2 = 10 bytes long and grows to 12.
    bytes.resize(RoundUp4(static_cast<uint32_t>(bytes.size())), 0);
    // The CRC runs over the whole packet so far, tag included. Adding 1 gives a word that is
    // certain to differ from the right one.
    WriteWord(word, CxpCrcWord(bytes.data(), static_cast<uint32_t>(bytes.size())) + (goodCrc ? 0 : 1));
    bytes.insert(bytes.end(), word, word + 4);
    // After the padding and the CRC word the length is a multiple of 4, so the division drops
    // nothing.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

// Copies the words out in memory order, so an index into the result is the byte's position in the
// packet.
std::vector<uint8_t> Bytes(const SimCxpPacket& packet) {
    std::vector<uint8_t> bytes(packet.words.size() * 4);
    std::memcpy(bytes.data(), packet.words.data(), bytes.size());
    return bytes;
}

TEST(SimCxpCamera, BootstrapRegisters) {
    SimCxpCamera camera(4);
    struct Case {
        uint32_t connection;
        uint64_t address;
        uint32_t value;
    };
    // Address 0x4004 answers with the number of the connection it is read through, so it gives 0
    // on connection 0 and 3 on connection 3. Address 0x4018 reads 0x00040048 on this camera of 4
    // connections.
    const Case cases[] = {
        {0, 0x0000, SimCxpCamera::kStandardMagic},
        {0, 0x4004, 0},
        {3, 0x4004, 3},
        {0, 0x4018, (4u << 16) | 0x48},
        {2, 0x4044, 0x7},
        {1, 0x4048, 0x00010001},
    };
    for (const Case& c : cases) {
        uint8_t code = 0xFF;
        EXPECT_EQ(c.value, ReadRegisterAt(camera, c.connection, c.address, &code)) << std::hex << c.address;
        EXPECT_EQ(ACK_FINAL_DATA, code);
    }
    EXPECT_GE(camera.Register(0x0004), 0x00010001u);

    // HostLinkID written on one connection reads back on all; plain memory keeps what was written.
    EXPECT_EQ(ACK_FINAL_NO_DATA, WriteRegisterAt(camera, 2, 0x4008, 0x1234));
    EXPECT_EQ(0x1234u, ReadRegisterAt(camera, 0, 0x4008));
    EXPECT_EQ(ACK_FINAL_NO_DATA, WriteRegisterAt(camera, 0, 0x8000, 0xA1B2C3D4));
    EXPECT_EQ(0xA1B2C3D4u, camera.Register(0x8000));
    camera.SetRegister(0x9000, 0x01020304);
    uint8_t wire[4];
    camera.ReadMemory(0, 0x9000, wire, 4);
    EXPECT_EQ(0x01, wire[0]);  // big-endian as on the wire
}

TEST(SimCxpCamera, RefusalsChangeNothing) {
    SimCxpCamera camera;
    struct Case {
        uint64_t address;
        uint32_t size;
        bool write;
        uint8_t code;
    };
    // The memory ends at 0x10000, so 4 bytes from 0xFFFE run two bytes past it. The write at
    // 0x4002 starts in the writable register 0x4000 but reaches into 0x4004, and that is enough to
    // refuse all of it.
    const Case cases[] = {
        {0x10000, 4, false, ACK_INVALID_ADDR},
        {0xFFFE, 4, true, ACK_INVALID_ADDR},
        {0x0000, 4, true, ACK_WRITE_TO_READ_ONLY},
        {0x4002, 4, true, ACK_WRITE_TO_READ_ONLY},
    };
    for (const Case& c : cases) {
        // Nonzero bytes make a partly executed write visible: 0x4000 and 0xFFFC must still read 0
        // afterwards.
        uint8_t data[4] = {9, 9, 9, 9};
        const uint8_t code =
            c.write ? camera.WriteMemory(0, c.address, data, c.size) : camera.ReadMemory(0, c.address, data, c.size);
        EXPECT_EQ(c.code, code) << std::hex << c.address;
    }
    EXPECT_EQ(SimCxpCamera::kStandardMagic, camera.Register(0));
    EXPECT_EQ(0u, camera.Register(0x4000));
    EXPECT_EQ(0u, camera.Register(0xFFFC));

    // A forced answer code replaces execution as well as the answer: the register stays 0 until
    // std::nullopt restores normal handling and the same write succeeds.
    camera.SetAnswerCode(ACK_INVALID_DATA_FOR_ADDR);
    EXPECT_EQ(ACK_INVALID_DATA_FOR_ADDR, WriteRegisterAt(camera, 0, 0x8000, 5));
    EXPECT_EQ(0u, camera.Register(0x8000));
    camera.SetAnswerCode(std::nullopt);
    EXPECT_EQ(ACK_FINAL_NO_DATA, WriteRegisterAt(camera, 0, 0x8000, 5));
}

TEST(SimCxpCamera, LinkLayerFollowsConnectionConfigAndReset) {
    SimCxpCamera camera(2);
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(camera.SyncsAt(c, 0x28));
        EXPECT_TRUE(camera.SyncsAt(c, 0x38));
        EXPECT_FALSE(camera.SyncsAt(c, 0x48));
    }
    EXPECT_FALSE(camera.SyncsAt(2, 0x28));  // no such connection

    // The value is 0x00010050, one connection at speed 0x50. Connection 0 changes speed at once
    // and gives up 0x28, while connection 1 is outside the count and does not sync at 0x50.
    WriteRegisterAt(camera, 0, 0x4014, (1u << 16) | 0x50);
    EXPECT_TRUE(camera.SyncsAt(0, 0x50));
    EXPECT_FALSE(camera.SyncsAt(0, 0x28));
    EXPECT_FALSE(camera.SyncsAt(1, 0x50));

    // The host link id is set first so that the reset, a write of 1 to 0x4000, has something to
    // clear.
    WriteRegisterAt(camera, 0, 0x4008, 77);
    WriteRegisterAt(camera, 0, 0x4000, 1);
    EXPECT_TRUE(camera.SyncsAt(1, 0x28));
    EXPECT_EQ(0u, camera.Register(0x4008));
    // After the reset the register reads 0x00020048, yet connection 1 syncs at 0x28. The speed in
    // this default value is therefore not the one the link starts with.
    EXPECT_EQ((2u << 16) | 0x48, camera.Register(0x4014));
}

TEST(SimCxpCamera, AnswersCommandPackets) {
    SimCxpCamera camera;
    camera.SetRegister(0x100, 0xCAFEF00D);
    for (bool tagged : {false, true}) {
        SCOPED_TRACE(tagged);
        const uint8_t type = tagged ? PKT_CONTROL_COMMAND_ID_TAG : PKT_CONTROL_COMMAND_ID_NO_TAG;
        const uint32_t offset = tagged ? 4 : 0;
        auto answers = camera.AnswerCommand(0, type, Command(tagged, 0x5A, CMD_MEM_RD, 0x100, 4));
        ASSERT_EQ(1u, answers.size());
        EXPECT_EQ(tagged ? PKT_CONTROL_ACK_ID_TAG : PKT_CONTROL_ACK_ID_NOTAG, answers[0].type);
        std::vector<uint8_t> ack = Bytes(answers[0]);
        // The acknowledge is code word, size, 4 data bytes and CRC, 16 bytes in all, or 20 with
        // the tag. Its CRC covers everything before it, so offset + 12 is both the covered length
        // and the place of the CRC.
        ASSERT_EQ(offset + 16, ack.size());
        if (tagged) {
            EXPECT_EQ(0x5A, ack[0]);
        }
        EXPECT_EQ(ACK_FINAL_DATA, ack[offset]);
        EXPECT_EQ(4u, ReadBigEndian32(&ack[offset + 4]));
        EXPECT_EQ(0xCAFEF00Du, ReadBigEndian32(&ack[offset + 8]));
        EXPECT_EQ(CxpCrcWord(ack.data(), offset + 12), ReadWord(&ack[offset + 12]));

        answers = camera.AnswerCommand(0, type, Command(tagged, 1, CMD_MEM_WR, 0x200, 2, {0xAB, 0xCD}));
        ASSERT_EQ(1u, answers.size());
        EXPECT_EQ(ACK_FINAL_NO_DATA, Bytes(answers[0])[offset]);
        // The two bytes go to 0x200 and 0x201, which are the upper half of the big-endian
        // register.
        EXPECT_EQ(0xABCD0000u, camera.Register(0x200));
    }
}

TEST(SimCxpCamera, BadCommandPacketsAreRefusedUnexecuted) {
    SimCxpCamera camera;
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        uint8_t code;
    };
    // Each row breaks one thing and expects its own code. The writes aim at 0x300 so that a single
    // check after the loop shows that none was executed. A lone word cannot hold even the code and
    // the address.
    const Case cases[] = {
        {"crc", Command(false, 0, CMD_MEM_WR, 0x300, 4, {1, 2, 3, 4}, false), ACK_CRC_ERROR},
        {"size beyond data", Command(false, 0, CMD_MEM_WR, 0x300, 8, {1, 2, 3, 4}), ACK_MALFORMED_PACKET},
        {"too large read", Command(false, 0, CMD_MEM_RD, 0x300, SimCxpCamera::kMaxAckData + 4), ACK_SIZE_TOO_LARGE},
        {"unknown code", Command(false, 0, 7, 0x300, 0), ACK_INVALID_CONTROL_CODE},
        {"too short", {0x01020304}, ACK_MALFORMED_PACKET},
    };
    for (const Case& c : cases) {
        auto answers = camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_NO_TAG, c.words);
        ASSERT_EQ(1u, answers.size()) << c.name;
        EXPECT_EQ(c.code, Bytes(answers[0])[0]) << c.name;
    }
    EXPECT_EQ(0u, camera.Register(0x300));
    // A packet type that is not a command gets no answer at all, unlike a bad command, which gets
    // a refusal.
    EXPECT_TRUE(camera.AnswerCommand(0, PKT_EVENT_ACK, {0x01010101}).empty());
}

TEST(SimCxpCamera, InjectedFaultsLastForTheirCount) {
    SimCxpCamera camera;
    // The same tagged read is sent throughout, so its answers start with 4 tag bytes. The fault
    // counts apply to these repeats too.
    const auto read = Command(true, 3, CMD_MEM_RD, 0, 4);
    camera.SetSilent(1);
    EXPECT_TRUE(camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, read).empty());
    EXPECT_EQ(1u, camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, read).size());

    camera.SetTentative(1);
    camera.SetAckWait(1);
    camera.SetAckWaitTimeMs(250);
    camera.SetDelayMs(7);
    // One command uses up both counts and brings three packets in a fixed order: tentative, wait,
    // final.
    auto answers = camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, read);
    ASSERT_EQ(3u, answers.size());
    std::vector<uint8_t> wait = Bytes(answers[1]);
    EXPECT_EQ(ACK_TENTATIVE, Bytes(answers[0])[4]);
    EXPECT_EQ(ACK_WAIT, wait[4]);
    // The wait time follows the tag, code and size words, so it starts at byte 12.
    EXPECT_EQ(250u, ReadBigEndian32(&wait[12]));
    EXPECT_EQ(ACK_FINAL_DATA, Bytes(answers[2])[4]);
    // The delay is set on each packet of the answer, not just on the first.
    for (const SimCxpPacket& p : answers) EXPECT_EQ(7u, p.delayMs);

    camera.SetCorruptCrc(1);
    std::vector<uint8_t> bad = Bytes(camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, read).at(0));
    // The tag, code, size and data words take 16 bytes, so the CRC is the fifth word. Only the
    // first answer after SetCorruptCrc(1) has it wrong.
    EXPECT_NE(CxpCrcWord(bad.data(), 16), ReadWord(&bad[16]));
    std::vector<uint8_t> good = Bytes(camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, read).at(0));
    EXPECT_EQ(CxpCrcWord(good.data(), 16), ReadWord(&good[16]));

    camera.SetSilent(UINT32_MAX);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, read).empty());
}

TEST(SimCxpCamera, HeartbeatAndEventPackets) {
    SimCxpCamera camera;
    WriteRegisterAt(camera, 0, 0x4008, 0x11223344);
    std::vector<uint8_t> beat = Bytes(camera.Heartbeat(0x0102030405060708ull));
    ASSERT_EQ(CXP_HEARTBEAT_LENGTH, beat.size());
    // Each byte of a value is sent four times. The 4-byte link id therefore fills bytes 0 to 15,
    // with its last byte 0x44 from byte 12, and the 8-byte time fills bytes 16 to 47.
    EXPECT_EQ(0x11, beat[0]);
    EXPECT_EQ(0x44, beat[12]);
    EXPECT_EQ(0x01, beat[16]);
    EXPECT_EQ(0x08, beat[47]);

    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SimCxpPacket event = camera.Event(0x42, data, sizeof data);
    EXPECT_EQ(PKT_EVENT, event.type);
    std::vector<uint8_t> bytes = Bytes(event);
    ASSERT_EQ(CXP_EVENT_DATA_OFFSET + 8 + 4, bytes.size());
    EXPECT_EQ(0x44, bytes[12]);
    EXPECT_EQ(0x42, bytes[CXP_EVENT_TAG_OFFSET]);
    // The count is in words, so 8 data bytes give 2.
    EXPECT_EQ(2, bytes[CXP_EVENT_COUNT_LOW_OFFSET]);
    // An event's CRC covers the data alone, whereas a command's covers the whole packet.
    EXPECT_EQ(CxpCrcWord(data, 8), ReadWord(&bytes[CXP_EVENT_DATA_OFFSET + 8]));
    EXPECT_TRUE(camera.Event(1, data, 6).words.empty());  // not whole words
}

// A serial chunk as the grabber writes it to a serial port's transmit buffer: header word, time stamp, data.
std::vector<uint8_t> SerialChunk(const std::string& text, uint16_t eventId, uint32_t claimed) {
    // Four header bytes and eight time stamp bytes, the latter left at zero.
    std::vector<uint8_t> chunk(12, 0);
    // The header holds the length in its upper half and 0x8000 with the event id below: 6 bytes
    // and id 7 give 0x00068007. The claimed length is passed separately so that it can disagree
    // with the text.
    WriteBigEndian32(chunk.data(), claimed << 16 | 0x8000 | eventId);
    chunk.insert(chunk.end(), text.begin(), text.end());
    return chunk;
}

TEST(SimCxpCamera, SerialChunksAtTheTransmitBufferComeBackAsEvents) {
    SimCxpCamera camera;
    constexpr uint32_t kTxBuffer = 0x6000;
    camera.SetSerialEcho(kTxBuffer, 256, 0x123);
    struct Case {
        const char* name;
        uint32_t address;
        std::vector<uint8_t> chunk;
        std::string echoed;  // empty: no event
    };
    // The echo is the smaller of the claimed length and the data written: claiming 2 of 6 bytes
    // gives "He", claiming 40 with 2 written gives "Hi". Eight bytes are less than the 12-byte
    // header and give no event.
    const Case cases[] = {
        {"whole chunk", kTxBuffer, SerialChunk("Hello\r", 0x7, 6), "Hello\r"},
        {"length field counts", kTxBuffer, SerialChunk("Hello\r", 0x7, 2), "He"},
        {"no more than written", kTxBuffer, SerialChunk("Hi", 0x7, 40), "Hi"},
        {"other address", kTxBuffer + 4, SerialChunk("Hello\r", 0x7, 6), ""},
        {"header only", kTxBuffer, std::vector<uint8_t>(8, 0), ""},
    };
    for (const Case& c : cases) {
        // Every command here has tag 9 and is still executed, so an equal tag alone does not make
        // a different command a resend.
        const auto command = Command(true, 9, CMD_MEM_WR, c.address, static_cast<uint32_t>(c.chunk.size()), c.chunk);
        const auto answers = camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, command);
        ASSERT_EQ(c.echoed.empty() ? 1u : 2u, answers.size()) << c.name;
        EXPECT_EQ(ACK_FINAL_NO_DATA, Bytes(answers[0])[4]) << c.name << ": the write is acknowledged first";
        if (c.echoed.empty()) continue;
        EXPECT_EQ(PKT_EVENT, answers[1].type) << c.name;
        const std::vector<uint8_t> event = Bytes(answers[1]);
        const uint8_t* message = &event[CXP_EVENT_DATA_OFFSET];
        // The event carries the id given to SetSerialEcho, not the chunk's own 0x7. For "Hello\r"
        // the word is 0x00068123.
        EXPECT_EQ(uint32_t(c.echoed.size()) << 16 | 0x8000 | 0x123, ReadBigEndian32(message)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(message + 4, message + 12)) << c.name;
        EXPECT_EQ(c.echoed, std::string(message + 12, message + 12 + c.echoed.size())) << c.name;
        // The data count rounds up to whole words: 12 + 6 bytes need 5.
        const size_t words = (12 + c.echoed.size() + 3) / 4;
        EXPECT_EQ(words, event[CXP_EVENT_COUNT_LOW_OFFSET]) << c.name;
    }
    // The buffer is camera memory all the same, and a camera without a serial port echoes nothing.
    EXPECT_EQ(0x48656C6Cu, camera.Register(kTxBuffer + 16)) << "Hell, from the chunk at the other address";
    // A buffer length of 0 turns the echo off, so the same write now brings only its acknowledge.
    camera.SetSerialEcho(kTxBuffer, 0, 0x123);
    const std::vector<uint8_t> chunk = SerialChunk("Hello\r", 0x7, 6);
    const auto command = Command(false, 0, CMD_MEM_WR, kTxBuffer, uint32_t(chunk.size()), chunk);
    EXPECT_EQ(1u, camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_NO_TAG, command).size());
}

// A chunk longer than one write command arrives in pieces at rising addresses: each piece that continues the
// chunk is echoed with its share of the data, and the events carry the chunk back whole and in order.
TEST(SimCxpCamera, AChunkSplitOverSeveralCommandsComesBackWholeInOrder) {
    SimCxpCamera camera;
    constexpr uint32_t kTxBuffer = 0x6000;
    camera.SetSerialEcho(kTxBuffer, 256, 0x123);
    const std::string text = "0123456789ABCDEFGHIJ";
    std::vector<uint8_t> chunk = SerialChunk(text, 0x7, uint32_t(text.size()));
    // The chunk is 12 + 20 = 32 bytes long. These 4 extra bytes give the piece at offset 32
    // something to send.
    chunk.insert(chunk.end(), 4, 'x');  // written after the chunk
    struct Piece {
        const char* name;
        uint32_t offset;
        uint32_t size;
        std::string echoed;  // empty: no event
    };
    // The first 20 bytes are the header and 8 characters, so the chunk goes on at offset 20. The
    // piece at 24 is stored without an event and does not disturb that position, so the piece at
    // 20 still continues the chunk.
    const Piece pieces[] = {
        {"header and first data", 0, 20, "01234567"},
        {"not where the chunk goes on", 24, 4, ""},
        {"next piece", 20, 8, "89ABCDEF"},
        {"last piece", 28, 4, "GHIJ"},
        {"after the complete chunk", 32, 4, ""},
    };
    std::string echoed;
    std::vector<uint8_t> tags;
    for (const Piece& piece : pieces) {
        const std::vector<uint8_t> data(chunk.begin() + piece.offset, chunk.begin() + piece.offset + piece.size);
        const auto command = Command(true, 1, CMD_MEM_WR, kTxBuffer + piece.offset, piece.size, data);
        const auto answers = camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, command);
        ASSERT_EQ(piece.echoed.empty() ? 1u : 2u, answers.size()) << piece.name;
        if (piece.echoed.empty()) continue;
        const std::vector<uint8_t> event = Bytes(answers[1]);
        const uint8_t* message = &event[CXP_EVENT_DATA_OFFSET];
        // Each event has a header with the length of its own piece, here 8, 8 and 4, not the
        // chunk's 20.
        EXPECT_EQ(uint32_t(piece.echoed.size()) << 16 | 0x8000 | 0x123, ReadBigEndian32(message)) << piece.name;
        echoed += std::string(message + 12, message + 12 + piece.echoed.size());
        tags.push_back(event[CXP_EVENT_TAG_OFFSET]);
    }
    EXPECT_EQ(text, echoed);
    ASSERT_EQ(3u, tags.size());
    // The tags rise by one per event, and pieces without an echo use none. The casts keep the
    // comparison right if the tag wraps from 255 to 0.
    EXPECT_EQ(std::vector<uint8_t>({tags[0], uint8_t(tags[0] + 1), uint8_t(tags[0] + 2)}), tags) << "one tag each";
}

// A host that misses an acknowledge sends the command again with the same tag. The camera answers the resend
// as before without executing it again, so a write to a serial port's transmit buffer is echoed once; what
// is not a resend of the last executed command is executed.
TEST(SimCxpCamera, AResentTaggedCommandIsAnsweredAgainNotExecutedAgain) {
    constexpr uint32_t kTxBuffer = 0x6000;
    const std::vector<uint8_t> chunk = SerialChunk("Hello\r", 0x7, 6);
    auto write = [&](bool tagged, uint8_t tag, bool goodCrc = true) {
        return Command(tagged, tag, CMD_MEM_WR, kTxBuffer, uint32_t(chunk.size()), chunk, goodCrc);
    };
    struct Send {
        uint32_t connection;
        std::vector<uint32_t> words;
        bool tagged;
    };
    struct Case {
        const char* name;
        Send first;
        Send second;
        size_t secondAnswers;  // 1: acknowledged only, 2: acknowledged and echoed
    };
    // Only the first row is a resend. A command refused for its CRC was not executed, so the good
    // copy with the same tag must run, and the same command on another connection counts as new.
    const Case cases[] = {
        {"resend", {0, write(true, 4), true}, {0, write(true, 4), true}, 1},
        {"next tag", {0, write(true, 4), true}, {0, write(true, 5), true}, 2},
        {"untagged", {0, write(false, 0), false}, {0, write(false, 0), false}, 2},
        {"first refused for its crc", {0, write(true, 4, false), true}, {0, write(true, 4), true}, 2},
        {"other connection", {0, write(true, 4), true}, {1, write(true, 4), true}, 2},
    };
    for (const Case& c : cases) {
        // A new camera for each row keeps the last command of one row from making the next row's
        // first command a resend.
        SimCxpCamera camera(2);
        camera.SetSerialEcho(kTxBuffer, 256, 0x123);
        auto send = [&](const Send& s) {
            const uint8_t type = s.tagged ? PKT_CONTROL_COMMAND_ID_TAG : PKT_CONTROL_COMMAND_ID_NO_TAG;
            return camera.AnswerCommand(s.connection, type, s.words);
        };
        send(c.first);
        const auto answers = send(c.second);
        ASSERT_EQ(c.secondAnswers, answers.size()) << c.name;
        EXPECT_EQ(ACK_FINAL_NO_DATA, Bytes(answers[0])[c.second.tagged ? 4 : 0]) << c.name;
    }

    // A command in between ends the resend; a resent read answers the data it answered before.
    SimCxpCamera camera;
    camera.SetSerialEcho(kTxBuffer, 256, 0x123);
    EXPECT_EQ(2u, camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, write(true, 4)).size());
    const auto read = Command(true, 5, CMD_MEM_RD, 0x100, 4);
    camera.SetRegister(0x100, 0x11111111);
    const std::vector<uint8_t> before = Bytes(camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, read).at(0));
    camera.SetRegister(0x100, 0x22222222);
    // The register has changed in between, so equal bytes mean that the earlier answer was kept
    // and sent again rather than read anew.
    EXPECT_EQ(before, Bytes(camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, read).at(0)));
    // This write equals the first one, but the read with tag 5 was executed since, so it runs
    // again and is echoed.
    EXPECT_EQ(2u, camera.AnswerCommand(0, PKT_CONTROL_COMMAND_ID_TAG, write(true, 4)).size());
}

}  // namespace
}  // namespace SimCxpCamera_test
