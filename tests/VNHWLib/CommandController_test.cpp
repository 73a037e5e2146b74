// The command controller of the demo board: channel table, links and their receive FIFOs, the interrupt
// entries and the heartbeat throttling registers, as the board's command block sees them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CommandControllerCXPGrabber.h"
#include "DemoBoardTestSupport.h"
#include "cxp/SimCxpCommandBlock.h"
#include "VNHWMessages.h"

namespace CommandController_test {
namespace {

constexpr uint32_t kInterruptEnable = 20;
constexpr uint32_t kHeartbeatThrottling = 48;

class CommandControllerTest : public DemoBoardTest {
protected:
    // Not part of SetUp, so each test opens the board itself. A failed assertion here leaves only
    // this function, which is why the callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void OpenBoard() {
        ASSERT_EQ(HW_OK, Open());
        controller = dynamic_cast<CommandControllerCXPGrabber*>(Record().commandController.get());
        ASSERT_NE(nullptr, controller);
        // The model behind the registers. Checks through it see what reached the simulated
        // hardware, not what the controller remembers.
        block = SimCxpCommandBlockOf(Sim());
        ASSERT_TRUE(block);
    }

    CommandControllerCXPGrabber* controller = nullptr;
    std::shared_ptr<SimCxpCommandBlock> block;
};

TEST_F(CommandControllerTest, FixedChannelsAreLockedToTheProcessAtInit) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    EXPECT_EQ(HW_OK, controller->Status());
    EXPECT_FALSE(controller->SupportsInterProcessGrabberSharing());
    EXPECT_TRUE(controller->meta);  // served through the meta queue and the hardware messages
    EXPECT_EQ(SimCxpCommandBlock::kChannels, controller->ChannelCount());
    EXPECT_EQ(0xFFu, controller->LinksMask());
    // Channels at fixed offsets have no interrupt of their own: a direct interrupt serves channel 0.
    EXPECT_EQ(0, controller->ChannelOfInterrupt(SimCxpCommandBlock::kInterrupt));
    for (uint32_t c = 0; c < SimCxpCommandBlock::kChannels; ++c) {
        const VN_HW_DEVICE_CHANNEL& channel = controller->RegisterSpace().channels[c];
        // Channels lie 0x80 apart with the receive half 0x40 above the transmit half: channel 2
        // sends at kBase + 0x100 and receives at kBase + 0x140.
        EXPECT_EQ(SimCxpCommandBlock::kBase + c * 0x80, channel.command_base_tx) << c;
        EXPECT_EQ(channel.command_base_tx + 0x40, channel.command_base_rx) << c;
        EXPECT_EQ(CommandController::kRxInterruptEnable, block->RxFifo(c).ReadRegister(kInterruptEnable)) << c;
    }

    // Mask 0x02 is channel 1: 0xFF without that bit is 0xFD. Its receive interrupt is switched off
    // while that of channel 2 stays on.
    controller->UnlockLinksFromProcess(0x02);
    EXPECT_EQ(0xFDu, controller->LinksMask());
    EXPECT_EQ(0u, block->RxFifo(1).ReadRegister(kInterruptEnable));
    EXPECT_EQ(CommandController::kRxInterruptEnable, block->RxFifo(2).ReadRegister(kInterruptEnable));
    controller->LockLinksToProcess(0x02);
    EXPECT_EQ(0xFFu, controller->LinksMask());

    EXPECT_EQ(HW_OPERATION_NOTIMPLEMENTED, controller->INT3ServiceActivate());
    EXPECT_EQ(HW_OPERATION_NOTIMPLEMENTED, controller->INT3ServiceDectivate());
}

// The channel table holds eight channels: a channel record beyond them
// makes the controller invalid and changes no channel.
TEST_F(CommandControllerTest, ChannelRecordBeyondTheEighthChannelIsRefused) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    // Copies both base addresses of every channel, so that a change to any entry shows in one
    // comparison.
    const auto bases = [this] {
        std::vector<uint32_t> found;
        for (const VN_HW_DEVICE_CHANNEL& channel : controller->RegisterSpace().channels) {
            found.push_back(channel.command_base_tx);
            found.push_back(channel.command_base_rx);
        }
        return found;
    };
    const std::vector<uint32_t> before = bases();
    Json::Value record(Json::objectValue);
    // Eight channels are already in the table, so this record would be the ninth. Interrupt 3 must
    // not become known either: the lookup below still gives channel 0.
    record["interrupt"] = 3;
    record["command_base_tx"] = "0x100";
    record["command_base_rx"] = "0x140";
    controller->AddChannelDescription(record);
    EXPECT_FALSE(controller->IsPlacementValid());
    EXPECT_EQ(before, bases());
    EXPECT_EQ(0, controller->ChannelOfInterrupt(3));
    // The refused record also makes a later Init fail, although the eight channels themselves are
    // unchanged.
    EXPECT_EQ(HW_UNKNOWN_ERROR, controller->Init());
}

TEST_F(CommandControllerTest, HardwareMessageIsMarkedHandledWhateverItsChannels) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    // With channel 7 unlocked, mask 0x0081 names one locked and one unlocked channel. The other
    // masks name no channel, channel 0 alone, and channels beyond the eighth.
    controller->UnlockLinksFromProcess(0x80);
    for (uint16_t mask : {uint16_t{0x0000}, uint16_t{0x0001}, uint16_t{0x0081}, uint16_t{0xFF00}}) {
        VNHWMSG_DETAILS message;
        std::memset(&message, 0, sizeof message);
        // The channel mask occupies bytes 14 and 15 of the message record.
        std::memcpy(reinterpret_cast<uint8_t*>(&message) + 14, &mask, sizeof mask);
        EXPECT_EQ(0, controller->GenericMsgHandler(&message));
        EXPECT_EQ(1, message.handled) << mask;
    }
}

TEST_F(CommandControllerTest, HeartbeatThrottlingIsWrittenToEveryReceiveFifo) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    ASSERT_EQ(HW_OK, controller->SetHeartbeatsThrottling(7));
    for (uint32_t c = 0; c < SimCxpCommandBlock::kChannels; ++c)
        EXPECT_EQ(7u, block->RxFifo(c).ReadRegister(kHeartbeatThrottling)) << c;
    // Channel 0 now differs from the 7 in the other FIFOs. Reading back 9 shows that the getter
    // asks the FIFO of channel 0 and does not return the value last set.
    block->RxFifo(0).WriteRegister(kHeartbeatThrottling, 9);
    uint32_t value = 0;
    EXPECT_EQ(HW_OK, controller->GetHeartbeatsThrottling(&value));
    EXPECT_EQ(9u, value);
    EXPECT_EQ(HW_INVALID_VALUE, controller->GetHeartbeatsThrottling(nullptr));
}

}  // namespace
}  // namespace CommandController_test
