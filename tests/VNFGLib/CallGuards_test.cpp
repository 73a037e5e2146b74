// The concurrent-call detector and the in-process pipe.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "FGLibTestSupport.h"
#include "locks/CurrentCallDetector.h"
#include "locks/VNPipe.h"

namespace CallGuards_test {
namespace {

// Checks two in-process helpers by driving them directly. The detector tests give scoped detector
// objects one shared pair of atomics: the first object stores its thread id and name there, one
// that arrives while the slot is held is rejected and reports the holder's id, and the end of the
// holder's scope sets the id back to 0. The pipe tests push and pull in one thread and tell
// results apart by return value.
struct Slot {
    std::atomic<unsigned long> thread{0};
    std::atomic<const char*> name{nullptr};
};

TEST(CurrentCallDetector, TheFirstCallTakesTheSlotAndASecondOneIsRejected) {
    ASSERT_TRUE(CurrentCallDetectorEnabled());
    Slot slot;
    {
        CurrentCallDetector<unsigned long> first(slot.thread, slot.name, "VNFG_First");
        EXPECT_FALSE(first.Rejected());
        EXPECT_STREQ(slot.name.load(), "VNFG_First");
        EXPECT_EQ(slot.thread.load(), CurrentCallDetectorThreadId());
        // A second entry on the same thread is reported the same way.
        CurrentCallDetector<unsigned long> again(slot.thread, slot.name, "VNFG_Again");
        EXPECT_TRUE(again.Rejected());
        EXPECT_EQ(again.Found(), CurrentCallDetectorThreadId());
        EXPECT_STREQ(slot.name.load(), "VNFG_First");
    }
    // Both detectors are gone here, so 0 shows that the accepted one gave the slot back; the next
    // entry depends on it.
    EXPECT_EQ(slot.thread.load(), 0u);
    CurrentCallDetector<unsigned long> later(slot.thread, slot.name, "VNFG_Later");
    EXPECT_FALSE(later.Rejected());
}

TEST(CurrentCallDetector, AnotherThreadInsideTheCallIsReportedByItsId) {
    Slot slot;
    std::promise<unsigned long> entered;
    std::promise<void> leave;
    std::thread inside([&] {
        CurrentCallDetector<unsigned long> detector(slot.thread, slot.name, "VNFG_Inside");
        entered.set_value(CurrentCallDetectorThreadId());
        leave.get_future().wait();
    });
    // Blocks until the other thread holds the slot. Without this wait the detector below could
    // come first and be accepted.
    const unsigned long insideId = entered.get_future().get();
    {
        CurrentCallDetector<unsigned long> outside(slot.thread, slot.name, "VNFG_Outside");
        EXPECT_TRUE(outside.Rejected());
        EXPECT_EQ(outside.Found(), insideId);
    }
    EXPECT_EQ(slot.thread.load(), insideId);  // the rejected call left the slot alone
    leave.set_value();
    // The join guarantees that the inner detector's destructor has run before the slot is read
    // again.
    inside.join();
    EXPECT_EQ(slot.thread.load(), 0u);
}

TEST(VNPipe, MessagesOfTheAskedSizeArrive) {
    VNPipe pipe;
    ASSERT_TRUE(pipe.Init(FGLibTest::UniqueName("vnpipe")));
    const uint64_t sent = 0x0102030405060708;
    EXPECT_EQ(pipe.Push(&sent, sizeof sent), 8);
    uint64_t received = 0;
    EXPECT_EQ(pipe.Pull(&received, sizeof received, 0), 0u);
    EXPECT_EQ(received, sent);

    const uint32_t small = 7;
    pipe.Push(&small, sizeof small);
    // Four bytes arrive where eight were asked for, so the result is 2 instead of the 0 of a
    // full-size message.
    EXPECT_EQ(pipe.Pull(&received, sizeof received, 0), 2u);
}

TEST(VNPipe, ANameIsBoundOncePerProcess) {
    const std::string name = FGLibTest::UniqueName("vnpipe_twice");
    VNPipe first, second;
    EXPECT_TRUE(first.Init(name));
    // The first pipe is still alive here and holds the name.
    EXPECT_FALSE(second.Init(name));
}

}  // namespace
}  // namespace CallGuards_test
