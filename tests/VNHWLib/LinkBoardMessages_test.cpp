// The simulated Camera Link HS and 10GigE grabbers opened through the hardware layer: what arrives on a
// link reaches the hardware-message callbacks as interrupt 3 with the link's bit in its per-link words.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "DemoBoardTestSupport.h"
#include "VNHWDmaStream.h"
#include "VNHWMessages.h"
#include "VNHWRegisters.h"
#include "clhs/SimClhsBoard.h"
#include "clhs/SimGenCPMessage.h"
#include "gige/SimGigEBoard.h"

namespace LinkBoardMessages_test {
namespace {

// A board of another product in the demo board's slot, with the hardware messages it brings.
class LinkBoardTest : public DemoBoardTest {
protected:
    // Opens the board as the grabber open does: the frame callback registration enables its interrupts.
    void OpenProduct(uint32_t product) {
        VNHW_DEVICES_INFO[kSlot].DevicePid = product;
        ASSERT_EQ(HW_OK, Open());
        ASSERT_EQ(HW_OK, VNHW_HWMSGCallbackRegister(handle, &OnMessage, this));
        ASSERT_EQ(HW_OK, VNHW_DMACallbackRegister(handle, nullptr, nullptr, nullptr));
    }

    static int OnMessage(VNHWMSG_DETAILS* message, void* context) {
        auto* self = static_cast<LinkBoardTest*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->messages.push_back(*message);
        self->arrived.notify_all();
        return 0;
    }
    // The first message; generous, since nothing here measures speed.
    bool WaitForMessage(VNHWMSG_DETAILS& first) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !messages.empty(); })) return false;
        first = messages.front();
        return true;
    }
    // Bit 0 of the 16-bit per-link word `link` of the record.
    static bool LinkMarked(const VNHWMSG_DETAILS& message, uint32_t link) {
        uint16_t words[8];
        std::memcpy(words, message.element, sizeof words);
        return (words[link] & 1) != 0;
    }

    uint32_t Read(uint64_t address) {
        uint32_t value = 0;
        EXPECT_EQ(HW_OK, VNHW_RegisterRead(handle, address, &value, 1));
        return value;
    }
    void Write(uint64_t address, uint32_t value) { EXPECT_EQ(HW_OK, VNHW_RegisterWrite(handle, address, &value, 1)); }

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<VNHWMSG_DETAILS> messages;
};

TEST_F(LinkBoardTest, CameraLinkHSAnswerRaisesInterrupt3ForItsLink) {
    OpenProduct(0xFACE0221);
    std::shared_ptr<SimClhsBoard> block = SimClhsBoardOf(Sim());
    ASSERT_TRUE(block);
    block->Connect(6, std::make_shared<SimGenCPCamera>(1), 0);
    const uint64_t channel = SimClhsBoard::kChannelBase + 6 * SimClhsBoard::kChannelStride;
    Write(channel + SimClhsBoard::kControl, 5);
    Write(channel + SimClhsBoard::kControl, 1);
    std::vector<uint8_t> specific(12, 0);
    SimGenCP::WriteBig16(specific.data() + 10, 4);
    for (uint32_t word : SimGenCP::Message(SimGenCP::kFlagRequestAck, SimGenCP::READMEM_CMD, 1, specific))
        Write(channel + SimClhsBoard::kTxFifo, word);
    Write(channel + SimClhsBoard::kTxControl, SimClhsBoard::kTxSend);

    VNHWMSG_DETAILS message{};
    ASSERT_TRUE(WaitForMessage(message));
    // The record is packed: its fields are copied out before comparing.
    const uint32_t interrupt = message.interruptNumber;
    const uint64_t width = message.elementWidth;
    EXPECT_EQ(3u, interrupt);
    EXPECT_EQ(16u, width);
    EXPECT_TRUE(LinkMarked(message, 6));
    EXPECT_FALSE(LinkMarked(message, 0));
    EXPECT_NE(0u, Read(channel + SimClhsBoard::kStatus) & SimClhsBoard::kStatusPending);
    EXPECT_EQ(4u, Read(channel + SimClhsBoard::kRxStatus) & SimClhsBoard::kRxCountMask);
}

TEST_F(LinkBoardTest, TenGigEDatagramRaisesInterrupt3ForItsChannel) {
    // A camera socket of this process alone on the loopback network.
    const uint32_t cameraIp = 0x7F000000u | ((static_cast<uint32_t>(getpid()) << 2) & 0xFFFFFCu) | 1u;
    const int camera = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(cameraIp);
    address.sin_port = htons(SimGvcpBridge::kCameraPort);
    ASSERT_EQ(0, bind(camera, reinterpret_cast<const sockaddr*>(&address), sizeof address)) << errno;
    const timeval limit{10, 0};
    setsockopt(camera, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    OpenProduct(0xFACE0222);
    const uint64_t channel = SimGigEBoard::kChannelBase + (uint64_t{1} << SimGigEBoard::kChannelShift);
    Write(channel + SimGigEBoard::kUdpOwnIp, cameraIp + 1);
    Write(channel + SimGigEBoard::kUdpControl, 1);
    Write(channel + SimGigEBoard::kTxSlot1, cameraIp);
    Write(channel + SimGigEBoard::kTxSlot1 + 4, 4u | 7590u << 16);
    Write(channel + SimGigEBoard::kTxSlot1 + 8, 0x01000042);
    Write(channel + SimGigEBoard::kTxControl1, 12u << SimGigEBoard::kTxLengthShift | SimGigEBoard::kTxSend);

    uint8_t bytes[16] = {};
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ASSERT_EQ(4, recvfrom(camera, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &fromLength));
    EXPECT_EQ(0x42, bytes[0]);
    ASSERT_EQ(8, sendto(camera, bytes, 8, 0, reinterpret_cast<const sockaddr*>(&from), fromLength));
    close(camera);

    VNHWMSG_DETAILS message{};
    ASSERT_TRUE(WaitForMessage(message));
    const uint32_t interrupt = message.interruptNumber;
    EXPECT_EQ(3u, interrupt);
    EXPECT_TRUE(LinkMarked(message, 1));
    EXPECT_FALSE(LinkMarked(message, 0));
    EXPECT_EQ(SimGigEBoard::kRxBuffer0Filled, Read(channel + SimGigEBoard::kInterruptStatus));
    EXPECT_EQ(cameraIp, Read(channel + SimGigEBoard::kRxBuffer0 + 4));
}

// The link boards' command interrupt is served in the handler, whatever the per-number setting says; interrupt 3
// of other boards follows the setting.
TEST_F(LinkBoardTest, CommandInterruptOfTheLinkBoardsIsServedInTheHandler) {
    struct Case {
        const char* what;
        uint32_t product;
        bool asyncThree;
    };
    const Case cases[] = {
        {"Camera Link HS", 0xFACE0221, false},
        {"10GigE", 0xFACE0222, false},
        {"CoaXPress demo board", kDemoPid, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenProduct(c.product);
        EXPECT_EQ(c.asyncThree, Record().asyncHandling[3]);
        DemoBoard::Close(kSlot);
        DemoBoard::Prepare(kSlot);
    }
}

}  // namespace
}  // namespace LinkBoardMessages_test
