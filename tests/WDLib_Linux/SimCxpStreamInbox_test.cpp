// The stream data a cable brings to a simulated grabber's host link: whole frames kept in arrival order,
// the oldest pushed out when the link already holds its most, a taker that waits for the next frame, and
// a cut cable that brings nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "cxp/SimCxpCable.h"
#include "cxp/SimCxpStreamInbox.h"

namespace SimCxpStreamInbox_test {
namespace {

std::vector<uint8_t> Frame(uint8_t value) { return std::vector<uint8_t>(16, value); }

// Every frame the inbox gives back, without waiting.
std::vector<uint8_t> TakeAll(SimCxpStreamInbox& inbox) {
    std::vector<uint8_t> firsts;
    std::vector<uint8_t> frame;
    while (inbox.Take(frame, std::chrono::microseconds{0})) firsts.push_back(frame.at(0));
    return firsts;
}

TEST(SimCxpStreamInbox, KeepsTheNewestFramesInArrivalOrder) {
    const struct {
        uint8_t pushed;
        std::vector<uint8_t> taken;
        uint64_t dropped;
    } cases[] = {
        {0, {}, 0},
        {1, {1}, 0},
        {SimCxpStreamInbox::kDepth, {1, 2, 3, 4}, 0},
        {SimCxpStreamInbox::kDepth + 2, {3, 4, 5, 6}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.pushed));
        SimCxpStreamInbox inbox;
        for (uint8_t i = 1; i <= c.pushed; ++i) inbox.Push(Frame(i));
        EXPECT_EQ(c.taken, TakeAll(inbox));
        EXPECT_EQ(c.dropped, inbox.Dropped());
    }
}

TEST(SimCxpStreamInbox, ATakerWaitsForTheNextFrameAndClearDropsWhatWaits) {
    SimCxpStreamInbox inbox;
    inbox.Push(Frame(1));
    inbox.Clear();
    std::vector<uint8_t> frame;
    EXPECT_FALSE(inbox.Take(frame, std::chrono::microseconds{0})) << "a cleared inbox holds nothing";

    std::thread sender([&] { inbox.Push(Frame(7)); });
    // The wait ends with the frame, long before its limit.
    EXPECT_TRUE(inbox.Take(frame, std::chrono::minutes{1}));
    sender.join();
    EXPECT_EQ(Frame(7), frame);
}

TEST(SimCxpStreamInbox, ACutCableBringsNoFrame) {
    auto inbox = std::make_shared<SimCxpStreamInbox>();
    SimCxpCable cable({}, {}, 0, {}, 0, inbox);
    cable.FrameToHost(Frame(1));
    cable.Cut();
    cable.FrameToHost(Frame(2));
    EXPECT_EQ(std::vector<uint8_t>{1}, TakeAll(*inbox));
}

}  // namespace
}  // namespace SimCxpStreamInbox_test
