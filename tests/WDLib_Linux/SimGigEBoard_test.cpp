// The simulated 10GigE link block: transmit slots to a camera socket on the loopback network, receive buffers
// with the interrupt status and the interrupt, the drops, and the MAC and UDP cores.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "SimBoardTestSupport.h"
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

}  // namespace
}  // namespace SimGigEBoard_test
