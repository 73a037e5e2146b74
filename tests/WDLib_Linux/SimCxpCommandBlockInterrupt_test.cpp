// The interrupt of a simulated CoaXPress command block as software that serves the block's meta queue
// on another thread sees it: the handler clears the enable bit of the interrupt control register and
// leaves a request, the serving thread takes the queue and sets the bit again. Every request must find
// the queue holding elements, and elements delivered while the bit is clear must still be announced.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "cxp/SimCxpCommandBlock.h"
#include "interrupts/SimInterruptLine.h"

namespace SimCxpCommandBlockInterrupt_test {
namespace {

constexpr uint64_t kMetaStatus = 0x04;
constexpr uint64_t kMetaElement = 0x20;
constexpr uint32_t kMetaPending = 1u << 0;
constexpr unsigned kMetaDepthShift = 8;
constexpr uint32_t kLinks = 4;
constexpr auto kPatience = std::chrono::seconds(10);

class CommandBlockInterrupt : public ::testing::Test {
protected:
    CommandBlockInterrupt()
        : line(&pendingWord),
          block(std::make_shared<SimCxpCommandBlock>(line, [](uint32_t, SimCxpPacket) {}, kLinks)) {
        line.Enable(&CommandBlockInterrupt::Handler, this);
    }
    ~CommandBlockInterrupt() override { block->Stop(); }

    // What the interrupt path does for a queue served on another thread.
    static void Handler(void* data) {
        auto& self = *static_cast<CommandBlockInterrupt*>(data);
        self.block->WriteInterruptControl(0);
        {
            std::lock_guard<std::mutex> lock(self.mutex);
            ++self.requests;
        }
        self.changed.notify_all();
    }

    // A packet arriving on `link`; it reaches the receive FIFO and the meta queue on the block's thread.
    void Arrive(uint32_t link) { block->Receive(link, SimCxpPacket{SimCxp::PKT_EVENT, {link}, 0}); }

    uint32_t Depth() { return block->ReadMeta(kMetaStatus) >> kMetaDepthShift; }

    bool AwaitRequests(uint32_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return requests >= count; });
    }
    uint32_t Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    bool AwaitDepth(uint32_t depth) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (Depth() != depth)
            if (std::chrono::steady_clock::now() > deadline) return false;
        return true;
    }

    // What the serving thread does for one request: the status word, the elements it counts, the
    // enable bit set again. Returns the status word it found.
    uint32_t Serve(uint32_t most) {
        const uint32_t status = block->ReadMeta(kMetaStatus);
        const uint32_t depth = status >> kMetaDepthShift;
        for (uint32_t i = 0; i < depth && i < most; ++i) block->ReadMeta(kMetaElement);
        block->WriteInterruptControl(SimCxpCommandBlock::kInterruptEnable);
        return status;
    }

    uint32_t pendingWord = 0;
    SimInterruptLine line;
    std::shared_ptr<SimCxpCommandBlock> block;
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t requests = 0;
};

TEST_F(CommandBlockInterrupt, PacketsDeliveredWhileDisabledRaiseNoFurtherInterrupt) {
    Arrive(0);
    ASSERT_TRUE(AwaitRequests(1));
    Arrive(1);
    Arrive(2);
    // The third element follows the second's delivery, and with it any raise that delivery made.
    ASSERT_TRUE(AwaitDepth(3));
    EXPECT_EQ(1u, Requests());

    EXPECT_NE(0u, Serve(3) & kMetaPending);
    // The queue is empty when the bit is set again: nothing is left to announce.
    EXPECT_EQ(0u, Depth());
    EXPECT_EQ(1u, Requests());
}

TEST_F(CommandBlockInterrupt, ElementsLeftWhenEnabledAgainAreAnnouncedOnce) {
    Arrive(0);
    ASSERT_TRUE(AwaitRequests(1));
    Arrive(1);
    ASSERT_TRUE(AwaitDepth(2));

    // The serving thread read the status word before the second element came.
    EXPECT_NE(0u, Serve(1) & kMetaPending);
    ASSERT_TRUE(AwaitRequests(2));
    EXPECT_EQ(1u << kMetaDepthShift | kMetaPending, Serve(1) & (0xFFFFFF00u | kMetaPending));
    EXPECT_EQ(0u, Depth());
    EXPECT_EQ(2u, Requests());
}

}  // namespace
}  // namespace SimCxpCommandBlockInterrupt_test
