// Several threads using one node map: writes, reads and callbacks that write.

#include "Description.h"
#include "MemoryPort.h"

#include "GenApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Concurrency_test {

using namespace GenApi;
using vn_test::Description;
using vn_test::IntReg;

namespace {

TEST(Concurrency, ThreadsWritingAndReadingWithCallbacksFinishConsistently) {
    vn_test::MemoryPort port;
    CNodeMapRef map;
    std::string nodes = IntReg("Echo", 0x100);
    // Puts R0 to R3 at addresses 0, 4, 8 and 12, each doubled by its own Twice node. Echo at 0x100
    // lies clear of them, so writes to it cannot disturb the values checked at the end.
    for (int t = 0; t < 4; ++t)
        nodes += IntReg("R" + std::to_string(t), 4 * t) + "<IntSwissKnife Name=\"Twice" + std::to_string(t) +
                 "\"><pVariable Name=\"V\">R" + std::to_string(t) +
                 "</pVariable><Formula>V * 2</Formula>"
                 "</IntSwissKnife>";
    map._LoadXMLFromString(Description(nodes));
    map._Connect(&port);
    CIntegerPtr echo = map._GetNode("Echo");
    // Shared by callbacks set off from four threads and run outside the lock, so the count has to
    // be atomic.
    std::atomic<int> outside{0};
    for (int t = 0; t < 4; ++t) {
        INode* twice = map._GetNode("Twice" + std::to_string(t));
        // Inside the lock a callback writes another feature; outside it reads.
        Register(
            twice, [echo](INode* n) { echo->SetValue(CIntegerPtr(n)->GetValue()); }, cbPostInsideLock);
        Register(
            twice,
            [&outside](INode* n) {
                CIntegerPtr(n)->GetValue();
                ++outside;
            },
            cbPostOutsideLock);
    }
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&map, t] {
            CIntegerPtr reg = map._GetNode("R" + std::to_string(t));
            CIntegerPtr twice = map._GetNode("Twice" + std::to_string(t));
            for (int i = 1; i <= kRounds; ++i) {
                // Each register has one writing thread, so the threads meet only in the map, the
                // port and Echo.
                reg->SetValue(i);
                EXPECT_EQ(twice->GetValue() % 2, 0);
            }
        });
    }
    for (auto& th : threads) th.join();
    // Every write must fire the outside callback of its Twice node exactly once, 4 * 200 = 800 in
    // all. The joins above ensure that no callback is still counting.
    EXPECT_EQ(outside.load(), 4 * kRounds);
    // The last round writes 200, so each Twice node must end at 400.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(CIntegerPtr(map._GetNode("Twice" + std::to_string(t)))->GetValue(), 2 * kRounds);
}

}  // namespace
}  // namespace Concurrency_test
