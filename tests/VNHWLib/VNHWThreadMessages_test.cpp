/*
 * Checks the per-thread message queue calls and the wait that combines a queue with events. Each
 * test body runs on a new thread, so it starts with no queue and leaves none of its state on the
 * runner's thread. Registration comes first: until a thread has peeked once, posts to it fail.
 * After that, values are posted by the thread itself, by a second thread or by a signal handler,
 * and are read back through the same queue in posting order.
 */
#include "VNHWEvents.h"
#include "VNHWThreadMessages.h"
#include "peThreadMessages.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace VNHWThreadMessages_test {
namespace {

constexpr DWORD kQueueSlots = 8192;

// Runs body on a new thread, which starts without a message queue.
void OnFreshThread(const std::function<void()>& body) {
    // A failed ASSERT in body leaves only body, so the test goes on after the join. The join also
    // keeps locals captured by reference alive long enough.
    std::thread thread(body);
    thread.join();
}

// The peek returns TRUE although nothing was posted, because it is what creates the queue. Calling
// it again discards whatever is queued.
DWORD RegisterSelf() {
    MSG msg{};
    EXPECT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE), TRUE);
    return neosmart::peGetCurrentThreadId();
}

TEST(VNHWThreadMessages, PostToAThreadWithoutQueueFails) {
    OnFreshThread([] {
        MSG msg{};
        EXPECT_EQ(PostThreadMessage(neosmart::peGetCurrentThreadId(), 0x401, 1, 0), FALSE);
        EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
        EXPECT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), FALSE);
    });
}

TEST(VNHWThreadMessages, FullQueueRefusesThePostAndKeepsTheFirstValuesInOrder) {
    OnFreshThread([] {
        const DWORD self = RegisterSelf();
        for (DWORD i = 0; i < kQueueSlots; ++i) ASSERT_EQ(PostThreadMessage(self, 0x401, i, 0), TRUE);
        // Values 0 to 8191 fill the queue, so value 8192 is refused and no older one is
        // overwritten.
        EXPECT_EQ(PostThreadMessage(self, 0x401, kQueueSlots, 0), FALSE);
        MSG msg{};
        for (DWORD i = 0; i < kQueueSlots; ++i) {
            ASSERT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), TRUE);
            ASSERT_EQ(msg.wParam, i);
        }
        // On an empty queue GetMessage returns FALSE at once instead of blocking.
        EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    });
}

TEST(VNHWThreadMessages, ResetAndNewRegistrationEmptyTheQueue) {
    OnFreshThread([] {
        const DWORD self = RegisterSelf();
        MSG msg{};
        PostThreadMessage(self, 0, 1, 0);
        EXPECT_EQ(ResetThreadMsgQueue(self), TRUE);
        EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
        PostThreadMessage(self, 0, 2, 0);
        RegisterSelf();
        EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
        EXPECT_EQ(ResetThreadMsgQueue(12345678), TRUE);
    });
}

TEST(VNHWThreadMessages, WaitWithoutEventsReturnsZeroWhenAValueIsPosted) {
    OnFreshThread([] {
        const DWORD self = RegisterSelf();
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
        std::thread poster([self] { PostThreadMessage(self, 0x401, 77, 0); });
        // The post may land before or during this wait, and both must wake it. With zero events
        // the queue's index is 0, hence WAIT_OBJECT_0.
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
        poster.join();
        MSG msg{};
        EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
        EXPECT_EQ(msg.wParam, 77u);
    });
}

TEST(VNHWThreadMessages, WaitWithoutQueueCoversTheEventsOnly) {
    OnFreshThread([] {
        // Auto-reset and initially signaled: the first wait consumes the signal, so the second
        // times out.
        HANDLE event = CreateEvent(nullptr, FALSE, TRUE, nullptr);
        EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, 0), WAIT_OBJECT_0);
        EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, 0), WAIT_TIMEOUT);
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0), WAIT_FAILED);
        CloseHandle(event);
    });
}

// ---- the message-thread pattern, fed from a signal handler -------------------

std::atomic<DWORD> handlerTarget{0};
std::atomic<uint64_t> handlerValue{0};

// fetch_add yields the value before the increment, so successive signals post 0, 1, 2 and so on.
void PostFromHandler(int) { PostThreadMessage(handlerTarget.load(), 0x401, handlerValue.fetch_add(1), 0); }

// Signal dispositions belong to the whole process, so the previous one is saved and put back after
// each test.
class HandlerPosts : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = PostFromHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ASSERT_EQ(sigaction(SIGUSR2, &action, &previous_), 0);
    }
    void TearDown() override { sigaction(SIGUSR2, &previous_, nullptr); }

    struct sigaction previous_ {};
};

// The thread registers, raises signals on itself whose handler posts to it,
// and waits on its stop event and its queue, draining the queue whenever the
// index after its events comes back; the stop event, lower in the table,
// wins when both are ready.
TEST_F(HandlerPosts, MessageThreadReceivesEveryValueInOrder) {
    constexpr uint64_t kValues = 40;
    std::vector<uint64_t> received;
    OnFreshThread([&] {
        HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        // The target must be set before the first raise, since the handler posts to whatever id is
        // stored.
        handlerTarget = RegisterSelf();
        handlerValue = 0;
        MSG msg{};
        for (uint64_t i = 0; i < kValues; ++i) {
            // raise returns only after the handler has run, so the value is already queued when
            // the wait begins.
            ASSERT_EQ(raise(SIGUSR2), 0);
            ASSERT_EQ(MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) received.push_back(msg.wParam);
        }
        // Value 40 is queued together with the stop event. The wait reports only the event, so the
        // drain after it is what collects this value.
        ASSERT_EQ(raise(SIGUSR2), 0);
        SetEvent(stop);
        EXPECT_EQ(MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) received.push_back(msg.wParam);
        CloseHandle(stop);
    });
    // Rounds 0 to 39 plus the last raise make 41 values. The size is asserted first because the
    // loop indexes up to 40.
    ASSERT_EQ(received.size(), kValues + 1);
    for (uint64_t i = 0; i <= kValues; ++i) EXPECT_EQ(received[i], i);
}

}  // namespace
}  // namespace VNHWThreadMessages_test
