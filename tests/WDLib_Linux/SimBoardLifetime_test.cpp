// A simulated board takes its models with it: opening and closing boards all
// day leaves nothing behind in the simulator's tables of models by board.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "SimBoardTestSupport.h"
#include "cxp/SimCxpLinks.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of the heap bytes it handed out and got back
// not yet (its allocator replaces malloc, whose statistics then say nothing).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace SimBoardLifetime_test {

namespace {

constexpr uint32_t kDemoProduct = 0xFACE0200;
constexpr uint32_t kCxpFrameGrabberProduct = 0xFACE0400;

// Heap bytes in use, from the sanitizer's allocator when one replaces malloc.
size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class BoardLifetime : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BoardLifetime, TheLinkTableGoesWithTheBoard) {
    std::weak_ptr<SimCxpLinks> links;
    {
        SimBoard sim(GetParam());
        links = SimCxpLinksOf(sim.board);
        ASSERT_FALSE(links.expired());
    }
    EXPECT_TRUE(links.expired());
}

// Boards one after another, each at an address of its own, as a process
// that opens and closes a board gets them: the heap in use stays flat.
TEST_P(BoardLifetime, BoardsComingAndGoingKeepTheHeapFlat) {
    constexpr int kWarmUp = 4;
    constexpr int kBoards = 24;
    std::vector<std::aligned_storage_t<sizeof(SimBoard), alignof(SimBoard)>> places(kWarmUp + kBoards);
    const auto oneBoard = [&](int place) { (new (&places[place]) SimBoard(GetParam()))->~SimBoard(); };
    for (int i = 0; i < kWarmUp; ++i) oneBoard(i);
    const size_t before = HeapBytesInUse();
    for (int i = kWarmUp; i < kWarmUp + kBoards; ++i) oneBoard(i);
    const size_t after = HeapBytesInUse();
    EXPECT_LT(after, before + kBoards * 1024) << "grew by " << (after - before) / kBoards << " bytes a board";
}

INSTANTIATE_TEST_SUITE_P(CoaXPressBoards, BoardLifetime, ::testing::Values(kDemoProduct, kCxpFrameGrabberProduct),
                         [](const ::testing::TestParamInfo<uint32_t>& tested) {
                             return tested.param == kDemoProduct ? std::string("DemoGrabber")
                                                                 : std::string("CxpFrameGrabber");
                         });

}  // namespace
}  // namespace SimBoardLifetime_test
