// The simulated 10GigE link block: transmit slots to a camera socket on the loopback network, receive buffers
// with the interrupt status and the interrupt, the drops, and the MAC and UDP cores.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SimBoardTestSupport.h"
#include "VNTestWait.h"
#include "WD_SofwareStreamChannel.h"
#include "gige/SimGigEBoard.h"

namespace SimGigEBoard_test {
namespace {

constexpr uint32_t kGigEProduct = 0xFACE0222;
constexpr uint16_t kHostPort = 7589;
using Block = SimGigEBoard;

// Addresses of this process alone on the loopback network, so that tests running in parallel never meet on
// the camera port: 127.x.y.(4k + 1) for the camera, the next address for the grabber.
uint32_t CameraIp() { return 0x7F000000u | ((static_cast<uint32_t>(getpid()) << 2) & 0xFFFFFCu) | 1u; }
uint32_t HostIp() { return CameraIp() + 1; }

sockaddr_in Address(uint32_t ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    return address;
}

struct Datagram {
    uint32_t ip = 0;
    uint16_t port = 0;
    std::vector<uint8_t> bytes;
};

// The camera: a UDP socket at the camera port.
class Peer {
public:
    Peer() {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Address(CameraIp(), SimGvcpBridge::kCameraPort);
        EXPECT_EQ(0, bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)) << errno;
        const timeval limit{10, 0};  // a safety net; datagrams on the loopback arrive at once
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Peer() { close(m_fd); }

    Datagram Receive() {
        Datagram datagram;
        datagram.bytes.resize(2048);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_fd, datagram.bytes.data(), datagram.bytes.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        EXPECT_GE(n, 0) << "nothing arrived";
        datagram.bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
        datagram.ip = ntohl(from.sin_addr.s_addr);
        datagram.port = ntohs(from.sin_port);
        return datagram;
    }
    void Send(uint32_t ip, uint16_t port, const std::vector<uint8_t>& bytes) {
        const sockaddr_in to = Address(ip, port);
        EXPECT_EQ(static_cast<ssize_t>(bytes.size()),
                  sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    }

private:
    int m_fd = -1;
};

class GigEBoard : public ::testing::Test {
protected:
    GigEBoard() : sim(kGigEProduct), block(SimGigEBoardOf(sim.board)) {}

    void SetUp() override { ASSERT_TRUE(block); }

    static uint64_t Channel(uint32_t channel) {
        return Block::kChannelBase + (uint64_t{channel} << Block::kChannelShift);
    }
    uint32_t Read(uint32_t channel, uint64_t offset) { return sim.Read32(0, Channel(channel) + offset); }
    void Write(uint32_t channel, uint64_t offset, uint32_t value) { sim.Write32(0, Channel(channel) + offset, value); }

    // What the UDP core driver does when the address changes.
    void SetOwnIp(uint32_t channel, uint32_t ip) {
        Write(channel, Block::kUdpControl, 0);
        for (uint64_t r = 0; r < 4; ++r) Write(channel, Block::kUdpOwnIp + 4 * r, ip);
        Write(channel, Block::kUdpControl, 1);
    }
    // Writes the image of a datagram into a transmit slot (1 or 2) and sends it.
    void SendImage(uint32_t channel, uint32_t slot, uint32_t destination, uint16_t port,
                   const std::vector<uint8_t>& payload, int32_t lengthChange = 0) {
        std::vector<uint8_t> image((8 + payload.size() + 3) & ~size_t{3}, 0);
        const uint32_t word1 = static_cast<uint32_t>(payload.size()) | uint32_t{port} << 16;
        std::memcpy(image.data(), &destination, 4);
        std::memcpy(image.data() + 4, &word1, 4);
        std::memcpy(image.data() + 8, payload.data(), payload.size());
        const uint64_t buffer = slot == 1 ? Block::kTxSlot1 : Block::kTxSlot2;
        for (size_t i = 0; i < image.size(); i += 4) {
            uint32_t word = 0;
            std::memcpy(&word, image.data() + i, 4);
            Write(channel, buffer + i, word);
        }
        const uint32_t length = static_cast<uint32_t>(8 + payload.size() + lengthChange);
        Write(channel, slot == 1 ? Block::kTxControl1 : Block::kTxControl2,
              length << Block::kTxLengthShift | Block::kTxSend);
    }
    std::vector<uint8_t> BufferBytes(uint32_t channel, uint32_t buffer, size_t bytes) {
        std::vector<uint8_t> out(bytes);
        const uint64_t base = buffer == 0 ? Block::kRxBuffer0 : Block::kRxBuffer1;
        for (size_t i = 0; i < bytes; i += 4) {
            const uint32_t word = Read(channel, base + i);
            std::memcpy(out.data() + i, &word, std::min<size_t>(4, bytes - i));
        }
        return out;
    }
    // The grabber's first send binds the channel's socket; the camera learns the grabber's address from it.
    Datagram Introduce(uint32_t channel) {
        SetOwnIp(channel, HostIp());
        SendImage(channel, 1, CameraIp(), static_cast<uint16_t>(kHostPort + channel), {0x42, 1, 0, 2, 0, 0, 0, 1});
        return peer.Receive();
    }

    Peer peer;
    SimBoard sim;
    std::shared_ptr<SimGigEBoard> block;
};

TEST_F(GigEBoard, DatagramsGoToTheLoopbackCameraFromTheCoreAddress) {
    SetOwnIp(2, HostIp());
    EXPECT_EQ(HostIp(), block->OwnIp(2));
    const std::vector<uint8_t> payload = {0x42, 0x01, 0x00, 0x80, 0x00, 0x04, 0x00, 0x01, 0, 0, 0x09, 0x34};
    SendImage(2, 1, CameraIp(), kHostPort + 2, payload);
    Datagram got = peer.Receive();
    EXPECT_EQ(payload, got.bytes);
    EXPECT_EQ(HostIp(), got.ip);
    EXPECT_EQ(kHostPort + 2, got.port);

    SendImage(2, 2, CameraIp(), kHostPort + 2, {1, 2, 3, 4, 5});
    got = peer.Receive();
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), got.bytes) << "the payload length counts, not the padding";
    EXPECT_EQ(2u, block->CountersOf(2).sent);
    EXPECT_EQ(0u, block->CountersOf(0).sent);

    // A core whose address lies outside the loopback network sends from 127.0.0.1.
    SetOwnIp(3, 0xA9FEBE1B);
    SendImage(3, 1, CameraIp(), 0, {7, 7, 7, 7});
    got = peer.Receive();
    EXPECT_EQ(0x7F000001u, got.ip);

    // A source port that another socket holds gives way to one the system picks.
    const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in held = Address(HostIp(), kHostPort);
    ASSERT_EQ(0, bind(holder, reinterpret_cast<const sockaddr*>(&held), sizeof held)) << errno;
    SetOwnIp(0, HostIp());
    SendImage(0, 1, CameraIp(), kHostPort, {6, 6, 6, 6});
    got = peer.Receive();
    close(holder);
    EXPECT_EQ((std::vector<uint8_t>{6, 6, 6, 6}), got.bytes);
    EXPECT_EQ(HostIp(), got.ip);
    EXPECT_NE(kHostPort, got.port);
}

// A channel whose own address lies outside the loopback network is there as
// 127.0.0.1: a command that points the camera's stream at its own address
// points it at 127.0.0.1, where its stream decoder receives.
TEST_F(GigEBoard, AStreamPointedAtAnAddressOutsideTheLoopbackComesTo127001) {
    SetOwnIp(0, 0xA9FEBE1B);
    const std::vector<uint8_t> header = {0x42, 1, 0, 0x82, 0, 8, 0, 1};
    struct Case {
        uint32_t address;
        uint32_t value;
        uint32_t arrives;
    };
    const Case cases[] = {
        {0x0D18, 0xA9FEBE1B, 0x7F000001},  // SCDA0, the own address
        {0x0D58, 0xA9FEBE1B, 0x7F000001},  // SCDA1
        {0x0D18, 0xC0A80105, 0xC0A80105},  // another address
        {0x0D00, 0xA9FEBE1B, 0xA9FEBE1B},  // another register
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> command = header;
        for (uint32_t word : {c.address, c.value})
            for (int shift = 24; shift >= 0; shift -= 8) command.push_back(static_cast<uint8_t>(word >> shift));
        SendImage(0, 1, CameraIp(), kHostPort, command);
        const Datagram got = peer.Receive();
        ASSERT_EQ(16u, got.bytes.size());
        const uint32_t value = uint32_t{got.bytes[12]} << 24 | uint32_t{got.bytes[13]} << 16 |
                               uint32_t{got.bytes[14]} << 8 | got.bytes[15];
        EXPECT_EQ(c.arrives, value) << std::hex << c.address << " " << c.value;
        EXPECT_EQ(0x7F000001u, got.ip);
    }
}

TEST_F(GigEBoard, OnlyLoopbackDestinationsAndWholeImagesAreSent) {
    SetOwnIp(0, HostIp());
    for (uint32_t destination : {0xFFFFFFFFu, 0xC0A80114u, 0x0A000001u, 0u})
        SendImage(0, 1, destination, kHostPort, {1, 2, 3, 4});
    EXPECT_EQ(4u, block->CountersOf(0).droppedOutsideLoopback);

    SendImage(0, 1, CameraIp(), kHostPort, {1, 2, 3, 4}, -1);  // payload beyond the image
    Write(0, Block::kTxControl1, 4u << Block::kTxLengthShift | Block::kTxSend);
    Write(0, Block::kTxControl1, (Block::kBufferLength + 4) << Block::kTxLengthShift | Block::kTxSend);
    block->SetTxBusy(0, 2, true);
    EXPECT_EQ(Block::kTxBusy, Read(0, Block::kTxControl2));
    SendImage(0, 2, CameraIp(), kHostPort, {1, 2, 3, 4});
    EXPECT_EQ(4u, block->CountersOf(0).droppedMalformed);
    block->SetTxBusy(0, 2, false);
    EXPECT_EQ(0u, Read(0, Block::kTxControl2));
    EXPECT_EQ(0u, block->CountersOf(0).sent);

    SendImage(0, 2, CameraIp(), kHostPort, {9, 8, 7, 6});
    EXPECT_EQ((std::vector<uint8_t>{9, 8, 7, 6}), peer.Receive().bytes) << "the first datagram to arrive";
}

TEST_F(GigEBoard, ReceivedDatagramsFillTheBuffersInTheirOrder) {
    Write(1, Block::kInterruptMask, 0xFFFF7FF3);  // as the grabber leaves it
    const Datagram introduction = Introduce(1);
    const std::vector<uint8_t> first = {0, 0, 0, 0x81, 0, 4, 0, 1, 0x11, 0x22, 0x33, 0x44};
    peer.Send(introduction.ip, introduction.port, first);
    ASSERT_TRUE(sim.WaitForInterrupts(1));
    EXPECT_EQ(Block::kRxBuffer0Filled, Read(1, Block::kInterruptStatus));
    EXPECT_EQ((SimMetaQueue::Element{1u << 16, 0, 0, 0}), sim.TakeMetaElement(Block::kMetaBase)) << "channel 1";
    EXPECT_EQ(Block::kRxFull, Read(1, Block::kRxControl0));
    EXPECT_EQ(12u | uint32_t{SimGvcpBridge::kCameraPort} << 16, Read(1, Block::kRxBuffer0));
    EXPECT_EQ(CameraIp(), Read(1, Block::kRxBuffer0 + 4));
    std::vector<uint8_t> image = BufferBytes(1, 0, 20);
    EXPECT_EQ(first, std::vector<uint8_t>(image.begin() + 8, image.end()));

    peer.Send(introduction.ip, introduction.port, {2, 2, 2, 2});
    ASSERT_TRUE(sim.WaitForInterrupts(2));
    EXPECT_EQ(Block::kRxBuffer0Filled | Block::kRxBuffer1Filled | Block::kRxBuffer0First,
              Read(1, Block::kInterruptStatus))
        << "buffer 0 holds the older datagram";
    Write(1, Block::kInterruptStatus, Read(1, Block::kInterruptStatus));
    EXPECT_EQ(0u, Read(1, Block::kInterruptStatus)) << "written bits clear";

    // With both buffers full the next datagram waits until the host releases one.
    peer.Send(introduction.ip, introduction.port, {3, 3, 3, 3});
    Write(1, Block::kRxControl0, Block::kRxRelease);
    ASSERT_TRUE(sim.WaitForInterrupts(3));
    EXPECT_EQ(Block::kRxBuffer0Filled, Read(1, Block::kInterruptStatus)) << "now buffer 1 is the older";
    EXPECT_EQ(3u, BufferBytes(1, 0, 12)[8]);
    EXPECT_EQ(3u, block->CountersOf(1).received);
}

// A camera on the loopback network answers a command at once: the thread that sent it takes the answer into a
// receive buffer, where the board does it in hardware, unless both buffers are full.
TEST_F(GigEBoard, TheAnswerToACommandArrivesOnTheSendingThread) {
    const Datagram introduction = Introduce(0);
    constexpr uint8_t kLastId = 0x99;
    std::thread camera([&] {
        for (;;) {
            const Datagram command = peer.Receive();
            if (command.bytes.size() < 8) return;
            peer.Send(command.ip, command.port, {0, 0, 0, 0x81, 0, 4, command.bytes[6], command.bytes[7], 0, 0, 0, 7});
            if (command.bytes[7] == kLastId) return;
        }
    });
    auto sendCommand = [&](uint8_t id) {
        SendImage(0, 1, CameraIp(), kHostPort, {0x42, 1, 0, 0x80, 0, 4, 0, id, 0, 0, 0x09, 0x34});
    };
    // A camera thread that a loaded machine runs late leaves the answer to the bridge's thread: a few tries.
    constexpr size_t kMaxCommands = 20;
    size_t sent = 0;
    while (sent < kMaxCommands && sim.InterruptsOn(std::this_thread::get_id()) == 0) {
        sendCommand(static_cast<uint8_t>(2 * sent + 1));
        ASSERT_TRUE(sim.WaitForInterrupts(++sent));
        Write(0, Block::kInterruptStatus, Read(0, Block::kInterruptStatus));
        Write(0, Block::kRxControl0, Block::kRxRelease);
    }
    EXPECT_GT(sim.InterruptsOn(std::this_thread::get_id()), 0u) << "no answer came on the sending thread";

    // With both buffers full the answer waits in the socket until the host releases one.
    peer.Send(introduction.ip, introduction.port, {1, 1, 1, 1});
    peer.Send(introduction.ip, introduction.port, {2, 2, 2, 2});
    ASSERT_TRUE(sim.WaitForInterrupts(sent + 2));
    sendCommand(kLastId);
    camera.join();
    EXPECT_EQ(sent + 2, block->CountersOf(0).received);
    Write(0, Block::kRxControl0, Block::kRxRelease);
    ASSERT_TRUE(sim.WaitForInterrupts(sent + 3));
    const std::vector<uint8_t> answer = BufferBytes(0, 0, 20);
    EXPECT_EQ(kLastId, answer[15]) << "the answer, not lost";
    EXPECT_EQ(7u, answer[19]);
}

TEST_F(GigEBoard, MaskedBuffersRaiseNoInterruptAndLongDatagramsAreDropped) {
    Write(0, Block::kInterruptMask, Block::kRxBuffer0Filled);
    const Datagram introduction = Introduce(0);
    peer.Send(introduction.ip, introduction.port, std::vector<uint8_t>(Block::kBufferLength, 1));  // too long
    peer.Send(introduction.ip, introduction.port, {1, 1, 1, 1});  // into buffer 0: masked
    peer.Send(introduction.ip, introduction.port, {2, 2, 2, 2});
    ASSERT_TRUE(sim.WaitForInterrupts(1));
    EXPECT_EQ(Block::kRxBuffer0Filled | Block::kRxBuffer1Filled | Block::kRxBuffer0First,
              Read(0, Block::kInterruptStatus))
        << "the masked bit latches all the same";
    EXPECT_EQ(1u, BufferBytes(0, 0, 12)[8]);
    EXPECT_EQ(2u, BufferBytes(0, 1, 12)[8]);
    EXPECT_EQ(1u, sim.MetaDepth(Block::kMetaBase));

    peer.Send(introduction.ip, introduction.port, {3, 3, 3, 3});
    Write(0, Block::kRxControl1, Block::kRxRelease);
    ASSERT_TRUE(sim.WaitForInterrupts(2));
    EXPECT_EQ(3u, BufferBytes(0, 1, 12)[8]);
    EXPECT_EQ(2u, sim.Interrupts());
    const Block::Counters counters = block->CountersOf(0);
    EXPECT_EQ(3u, counters.received);
    EXPECT_EQ(1u, counters.droppedTooLong);
}

TEST_F(GigEBoard, CoresFollowTheirControls) {
    Write(0, Block::kMacRxControl, 1);
    Write(0, Block::kMacTxControl, 1);
    EXPECT_EQ(1u, Read(0, Block::kMacRxStatus));
    EXPECT_EQ(1u, Read(0, Block::kMacTxStatus));
    Write(0, Block::kMacRxControl, 0);
    EXPECT_EQ(0u, Read(0, Block::kMacRxStatus));
    block->SetMacStatusStuck(0, true);
    Write(0, Block::kMacRxControl, 1);
    EXPECT_EQ(0u, Read(0, Block::kMacRxStatus));
    EXPECT_EQ(0u, Read(1, Block::kMacRxStatus)) << "per channel";
    block->SetMacStatusStuck(0, false);
    EXPECT_EQ(1u, Read(0, Block::kMacRxStatus));

    Write(0, Block::kUdpVersion, 0x12345678);
    EXPECT_EQ(Block::kUdpVersionValue, Read(0, Block::kUdpVersion));
    Write(0, Block::kUdpOwnIp, 0x7F000005);
    EXPECT_EQ(0u, block->OwnIp(0)) << "taken into use by the enable";
    Write(0, Block::kUdpControl, 1);
    EXPECT_EQ(0x7F000005u, block->OwnIp(0));
}

// A GVSP packet of the camera's stream: block id, packet format (1 leader,
// 2 trailer, 3 payload), packet id and data.
std::vector<uint8_t> Gvsp(uint16_t block, uint8_t format, uint32_t packetId, const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> packet = {0,
                                   0,
                                   static_cast<uint8_t>(block >> 8),
                                   static_cast<uint8_t>(block),
                                   format,
                                   static_cast<uint8_t>(packetId >> 16),
                                   static_cast<uint8_t>(packetId >> 8),
                                   static_cast<uint8_t>(packetId)};
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

// The stream decoder of a channel, pointed at this process's addresses.
class GigEStream : public GigEBoard {
protected:
    static constexpr uint16_t kStreamPort = 20202;
    static constexpr uint64_t kDispatcher = 0x10000;  // DMA channel 0 in BAR 2

    void StartDecoder(uint32_t channel) {
        Write(channel, Block::kDecoderBase + SimGvspReceiver::kOwnIp, HostIp());
        Write(channel, Block::kDecoderBase + SimGvspReceiver::kCameraIp, CameraIp());
        Write(channel, Block::kDecoderBase + SimGvspReceiver::kStreamPort, kStreamPort);
        Write(channel, Block::kDecoderBase + SimGvspReceiver::kEnable, SimGvspReceiver::kEnableBit);
    }
    // Sends a frame of `parts` payload packets in block `id`, leaving out
    // packet `missing` (0 leaves out none; the trailer is packet parts + 1).
    void SendFrame(uint16_t id, uint32_t parts, uint32_t missing = 0) {
        for (uint32_t packet = 0; packet <= parts + 1; ++packet) {
            if (packet == missing && missing != 0) continue;
            const uint8_t format = packet == 0 ? 1 : packet == parts + 1 ? 2 : 3;
            const std::vector<uint8_t> data =
                format == 3 ? std::vector<uint8_t>(4, static_cast<uint8_t>(16 * id + packet)) : std::vector<uint8_t>{};
            peer.Send(HostIp(), kStreamPort, Gvsp(id, format, packet, data));
        }
    }
    // What the channel's frame source hands over next, as text: "frame <id> <bytes>" or "lost".
    std::string NextFeed(SimFrameSource& source) {
        std::vector<uint8_t> bytes;
        SimFrameSource::Feed feed = SimFrameSource::Feed::Waiting;
        // Each Take waits a little for a frame itself.
        if (!VNTest::WaitUntil([&] { return (feed = source.Take(bytes)) != SimFrameSource::Feed::Waiting; }))
            return "nothing";
        if (feed == SimFrameSource::Feed::Own) return "own";
        if (feed == SimFrameSource::Feed::Lost) return "lost";
        std::string text = "frame " + std::to_string(source.ImageIdOfFrame());
        for (uint8_t b : bytes) text += " " + std::to_string(b);
        return text;
    }
};

// Frames whose packets all arrived reach the channel with their block id;
// one with a missing packet, a block the camera skipped and one whose
// trailer never came are lost, each in its place in the stream.
TEST_F(GigEStream, WholeFramesCarryTheirBlockIdAndIncompleteOrSkippedOnesAreLost) {
    SimGvspReceiver& stream = *block->StreamOf(0);
    EXPECT_EQ("own", NextFeed(stream)) << "a decoder that names no camera leaves the channel its own frames";
    StartDecoder(0);
    SendFrame(1, 2);
    SendFrame(2, 2, 1);  // its first payload packet missing
    SendFrame(4, 1);     // block 3 skipped
    peer.Send(HostIp(), kStreamPort, Gvsp(5, 1, 0));  // a leader, and no more of block 5
    const int other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in decoder = Address(HostIp(), kStreamPort);
    const std::vector<uint8_t> foreign = Gvsp(6, 1, 0);
    sendto(other, foreign.data(), foreign.size(), 0, reinterpret_cast<const sockaddr*>(&decoder), sizeof decoder);
    close(other);
    SendFrame(6, 1);
    const char* expected[] = {"frame 1 17 17 17 17 18 18 18 18", "lost", "lost", "frame 4 65 65 65 65", "lost",
                              "frame 6 97 97 97 97"};
    for (const char* feed : expected) EXPECT_EQ(feed, NextFeed(stream));
    const SimGvspReceiver::Counters counters = stream.CountersOf();
    EXPECT_EQ(3u, counters.frames);
    EXPECT_EQ(3u, counters.lost);
    EXPECT_EQ(1u, counters.droppedForeign) << "only the camera's datagrams count";
}

// Frames wait for a channel that takes none, the newest kDepth of them: the
// older ones are pushed out and lost, in their place in the stream.
TEST_F(GigEStream, FramesThatFindNoRoomArePushedOutAndLost) {
    SimGvspReceiver& stream = *block->StreamOf(1);
    StartDecoder(1);
    const uint16_t frames = SimGvspReceiver::kDepth + 2;
    for (uint16_t id = 1; id <= frames; ++id) SendFrame(id, 1);
    ASSERT_TRUE(VNTest::WaitUntil([&] { return stream.CountersOf().frames == frames; }));
    EXPECT_EQ("lost", NextFeed(stream));
    EXPECT_EQ("lost", NextFeed(stream));
    for (uint16_t id = 3; id <= frames; ++id) EXPECT_EQ(0u, NextFeed(stream).find("frame " + std::to_string(id)));
    EXPECT_EQ(2u, stream.CountersOf().lost);
}

// A lost frame takes no buffer: the DMA channel counts it with the frames it
// drops, where the host reads them.
TEST_F(GigEStream, LostFramesAreCountedWithTheChannelsDroppedFrames) {
    // The decoder names its camera before the channel runs: the channel never makes frames of its own.
    StartDecoder(0);
    sim.Write32(WD_SofwareStreamChannel::kDispatcherBar, kDispatcher + WD_SofwareStreamChannel::kControlRegister,
                WD_SofwareStreamChannel::kStartFetch);
    // A chain waits, so that the channel takes what the decoder hands over.
    sim.Write32(2, kDispatcher + WD_SofwareStreamChannel::kFirstDescriptorLowRegister, 0x1000);
    sim.Write32(2, kDispatcher + WD_SofwareStreamChannel::kFirstDescriptorHighRegister, 0);
    SendFrame(1, 2, 1);
    SendFrame(3, 2, 2);  // block 2 skipped
    const uint64_t dropped = kDispatcher + WD_SofwareStreamChannel::kDroppedFramesRegister;
    EXPECT_TRUE(VNTest::WaitUntil([&] { return sim.Read32(2, dropped) >= 3; }));
    EXPECT_EQ(3u, sim.Read32(2, dropped));
    EXPECT_EQ(0u, sim.Interrupts()) << "no frame reached the host";
    sim.Write32(2, kDispatcher + WD_SofwareStreamChannel::kControlRegister, WD_SofwareStreamChannel::kStopFetch);
}

}  // namespace
}  // namespace SimGigEBoard_test
