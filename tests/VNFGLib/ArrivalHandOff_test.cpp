// The hand-off of a command channel's arrival to the transfer that waits for
// it: an arrival offered while the transfer runs ends its next wait without a
// system call, one offered while it sleeps wakes it.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "device/ArrivalHandOff.h"
#include "locks/VNEventMsg.h"

namespace ArrivalHandOff_test {
namespace {

constexpr uint32_t kLongWaitMs = 10000;

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

class ArrivalHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, signal.Init("ArrivalHandOffTest_" + std::to_string(getpid())));
        ASSERT_GE(signal.ReadableFd(), 0);
        ASSERT_GE(handOff.WakeFd(), 0);
        handOff.Begin();
    }
    void TearDown() override { signal.Close(); }

    VNEventMsg signal;
    ArrivalHandOff handOff;
};

TEST_F(ArrivalHandOffTest, AnArrivalWhileTheTransferRunsEndsItsWaitWithoutTheDescriptor) {
    ASSERT_TRUE(handOff.Offer());
    EXPECT_FALSE(Readable(handOff.WakeFd())) << "nobody sleeps on the descriptor: it stays unwritten";
    EXPECT_EQ(SignalWait::Arrival, WaitForSignalOrArrival(signal, handOff, kLongWaitMs));
    EXPECT_TRUE(handOff.Take());
    EXPECT_FALSE(handOff.End());
}

TEST_F(ArrivalHandOffTest, AnArrivalWakesTheSleepingTransfer) {
    std::thread callback([this] { EXPECT_TRUE(handOff.Offer()); });
    EXPECT_EQ(SignalWait::Arrival, WaitForSignalOrArrival(signal, handOff, kLongWaitMs));
    callback.join();
    EXPECT_TRUE(handOff.Take());
    EXPECT_FALSE(Readable(handOff.WakeFd())) << "the wait took the wake-up it was given";
    EXPECT_FALSE(handOff.End());
    EXPECT_FALSE(handOff.Offer()) << "after the transfer the message thread reads the channel";
}

}  // namespace
}  // namespace ArrivalHandOff_test
