// The command block of a simulated CoaXPress grabber, made directly without the hardware layer: what
// arrives on a link waits until the host has emptied the link's receive FIFO, reaches it as a whole
// packet, and heartbeats that arrive meanwhile do not pile up in front of an acknowledge.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "SimProductOwner.h"
#include "blocks/SimAvalonFifo.h"
#include "cxp/SimCxpCommandBlock.h"
#include "cxp/SimCxpPacket.h"
#include "VNTestWait.h"
#include "WD_Device_Software.h"

namespace SimCxpCommandBlock_test {
namespace {

constexpr uint32_t kCxpGrabberPid = 0xFACE0400;
constexpr uint32_t kData = 0;
constexpr uint32_t kOtherInfo = 4;
constexpr uint32_t kEndOfPacket = 1u << 1;
constexpr uint32_t kTypeShift = 8;

// Takes one whole packet out of the FIFO as the host does, once one is there; its type.
uint8_t TakePacket(SimAvalonFifo& rx) {
    EXPECT_TRUE(VNTest::WaitUntil([&] { return !rx.Entries().empty(); }));
    uint8_t type = 0;
    for (bool end = false; !end && !rx.Entries().empty();) {
        const uint32_t other = rx.ReadRegister(kOtherInfo);
        type = static_cast<uint8_t>(other >> kTypeShift);
        end = (other & kEndOfPacket) != 0;
        rx.ReadRegister(kData);
    }
    return type;
}

// The command block of a simulated CoaXPress grabber board of its own.
class SimCxpCommandBlock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(block); }

    ProductOwner owner{kCxpGrabberPid};
    WD_PCI_CARD_INFO card{};
    WD_Device_Software board{&card, &owner};
    const std::shared_ptr<::SimCxpCommandBlock> block = SimCxpCommandBlockOf(board);
};

TEST_F(SimCxpCommandBlock, HeartbeatsWaitingForTheHostDoNotPileUp) {
    const SimCxpPacket heartbeat{SimCxp::PKT_HEARTBEAT, {1, 2, 3}, 0};
    for (int i = 0; i < 100; ++i) block->Receive(0, heartbeat);
    block->Receive(0, SimCxpPacket{SimCxp::PKT_CONTROL_ACK_ID_NOTAG, {0x01010101}, 0});
    block->Receive(0, heartbeat);
    block->Receive(0, heartbeat);
    block->Receive(0, SimCxpPacket{SimCxp::PKT_EVENT, {1, 2}, 0});

    std::vector<uint8_t> taken;
    while (!HasFailure() && (taken.empty() || taken.back() != SimCxp::PKT_EVENT))
        taken.push_back(TakePacket(block->RxFifo(0)));
    // The first heartbeat may reach the FIFO before the second arrives, which then waits in its turn;
    // the later ones of the run are dropped. The acknowledge and the event are never dropped, and a
    // heartbeat after the acknowledge waits again.
    constexpr uint8_t kBeat = SimCxp::PKT_HEARTBEAT, kAck = SimCxp::PKT_CONTROL_ACK_ID_NOTAG,
                      kEvent = SimCxp::PKT_EVENT;
    const std::vector<uint8_t> oneFirst{kBeat, kAck, kBeat, kEvent}, twoFirst{kBeat, kBeat, kAck, kBeat, kEvent};
    EXPECT_TRUE(taken == oneFirst || taken == twoFirst) << ::testing::PrintToString(taken);
}

// The host reads as many words as the receive FIFO's level shows, so a packet must never be found there in
// part: every look at the FIFO while packets arrive finds whole packets only.
TEST_F(SimCxpCommandBlock, APacketReachesTheReceiveFifoWhole) {
    constexpr int kPackets = 200;
    std::thread camera([&] {
        for (int i = 0; i < kPackets; ++i)
            block->Receive(0, SimCxpPacket{SimCxp::PKT_EVENT, std::vector<uint32_t>(256, uint32_t(i)), 0});
    });
    SimAvalonFifo& rx = block->RxFifo(0);
    int partial = 0;
    for (int taken = 0; taken < kPackets && !HasFailure(); ++taken) {
        ASSERT_TRUE(VNTest::WaitUntil([&] { return !rx.Entries().empty(); }));
        const std::vector<SimAvalonFifo::Entry> entries = rx.Entries();
        if (entries.size() != 256 || (entries.back().otherInfo & kEndOfPacket) == 0) ++partial;
        EXPECT_EQ(SimCxp::PKT_EVENT, TakePacket(rx));
    }
    camera.join();
    EXPECT_EQ(0, partial) << "looks at the FIFO that found part of a packet";
}

}  // namespace
}  // namespace SimCxpCommandBlock_test
