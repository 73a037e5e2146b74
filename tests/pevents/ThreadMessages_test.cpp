/*
 * Checks message queues that belong to threads: a thread registers its own id, values are posted
 * to that id, and the owner reads them back in order or waits for them together with events. Each
 * queue is registered on a newly started thread, so tests do not share a live one. Later tests
 * cover what happens to queues when threads end, and posts made inside signal handlers, where
 * global atomics carry the target id, the next value and the counts of accepted and refused posts.
 */
#include "EventsTestSupport.h"
#include "Internal/ThreadQueueTable.h"
#include "peThreadMessages.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace ThreadMessages_test {

using namespace peventstest;
using neosmart::peGetCurrentThreadId;

namespace {

// Runs body on a new thread, which starts without a queue.
void OnFreshThread(const std::function<void()>& body) {
    std::thread thread(body);
    // Joining here keeps the caller's captured variables alive and means the thread has ended when
    // this returns.
    thread.join();
}

// Must run on the thread that will own the queue, as it registers the caller's id. EXPECT is used
// because ASSERT does not compile in a function that returns a value.
uint32_t RegisterSelf() {
    const uint32_t self = peGetCurrentThreadId();
    EXPECT_EQ(neosmart::peCreateWaitMsg(self), 0);
    return self;
}

TEST(ThreadMessages, ThreadWithoutQueueIsRefused) {
    OnFreshThread([] {
        const uint32_t self = peGetCurrentThreadId();
        uint64_t value = 0;
        int index = -1;
        EXPECT_EQ(neosmart::pePostThreadMsg(self, 1), neosmart::PE_NO_THREAD_QUEUE);
        EXPECT_EQ(neosmart::peGetWaitMsg(self, &value), neosmart::PE_NO_THREAD_QUEUE);
        // With no events and no queue there is nothing to wait on, hence EINVAL; once registered,
        // the same call gives ETIMEDOUT.
        EXPECT_EQ(neosmart::peMsgWaitForMultipleEvents(nullptr, 0, false, 0, index), EINVAL);
        neosmart::peResetThreadMsgQueue(self);  // nothing to do, nothing breaks
    });
}

TEST(ThreadMessages, FullQueueRefusesThePostAndKeepsTheFirstValuesInOrder) {
    OnFreshThread([] {
        const uint32_t self = RegisterSelf();
        uint64_t value = 0;
        EXPECT_EQ(neosmart::peGetWaitMsg(self, &value), 0);
        for (uint64_t i = 0; i < neosmart::PE_THREAD_QUEUE_SLOTS; ++i) ASSERT_EQ(neosmart::pePostThreadMsg(self, i), 0);
        // The refused 99999 must not overwrite a slot: the reads below expect exactly 0 up to
        // PE_THREAD_QUEUE_SLOTS - 1.
        EXPECT_EQ(neosmart::pePostThreadMsg(self, 99999), neosmart::PE_THREAD_QUEUE_FULL);
        for (uint64_t i = 0; i < neosmart::PE_THREAD_QUEUE_SLOTS; ++i) {
            ASSERT_EQ(neosmart::peGetWaitMsg(self, &value), 1);
            ASSERT_EQ(value, i);
        }
        EXPECT_EQ(neosmart::peGetWaitMsg(self, &value), 0);
        EXPECT_EQ(neosmart::pePostThreadMsg(self, 7), 0);
        EXPECT_EQ(neosmart::peGetWaitMsg(self, &value), 1);
        EXPECT_EQ(value, 7u);
    });
}

TEST(ThreadMessages, ResetAndSecondRegistrationEmptyTheQueue) {
    OnFreshThread([] {
        const uint32_t self = RegisterSelf();
        uint64_t value = 0;
        int index = -1;
        neosmart::pePostThreadMsg(self, 1);
        neosmart::peResetThreadMsgQueue(self);
        EXPECT_EQ(neosmart::peGetWaitMsg(self, &value), 0);

        neosmart::pePostThreadMsg(self, 2);
        EXPECT_EQ(neosmart::peCreateWaitMsg(self), 0);
        EXPECT_EQ(neosmart::peGetWaitMsg(self, &value), 0);
        // The wait must forget the dropped value too; a wake-up left over from the post of 2 would
        // return 0 here.
        EXPECT_EQ(neosmart::peMsgWaitForMultipleEvents(nullptr, 0, false, 0, index), ETIMEDOUT);

        neosmart::pePostThreadMsg(self, 3);
        EXPECT_EQ(neosmart::peGetWaitMsg(self, &value), 1);
        EXPECT_EQ(value, 3u);
    });
}

TEST(ThreadMessages, WaitOnTheQueueAloneWakesOnAPost) {
    OnFreshThread([] {
        const uint32_t self = RegisterSelf();
        // Captures the id by value: asking for the current id inside this thread would give the
        // poster's own.
        std::thread poster([self] { neosmart::pePostThreadMsg(self, 42); });
        int index = -1;
        uint64_t value = 0;
        EXPECT_EQ(neosmart::peMsgWaitForMultipleEvents(nullptr, 0, false, neosmart::WAIT_INFINITE, index), 0);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(neosmart::peGetWaitMsg(self, &value), 1);
        EXPECT_EQ(value, 42u);
        poster.join();
    });
}

TEST(ThreadMessages, QueueEventFollowsTheCallersEvents) {
    OnFreshThread([] {
        const uint32_t self = RegisterSelf();
        EventPtr event = MakeEvent(false);
        neosmart::Event* events[] = {event.get()};
        int index = -1;
        EXPECT_EQ(neosmart::peMsgWaitForMultipleEvents(events, 1, false, 0, index), ETIMEDOUT);
        neosmart::pePostThreadMsg(self, 5);
        // The caller's one event has index 0, so the queue reports index 1. The value 5 is left
        // unread, so the queue is still ready at the next wait, where index 0 shows that the
        // caller's event comes first.
        EXPECT_EQ(neosmart::peMsgWaitForMultipleEvents(events, 1, false, 0, index), 0);
        EXPECT_EQ(index, 1);
        neosmart::SetEvent(event.get());
        EXPECT_EQ(neosmart::peMsgWaitForMultipleEvents(events, 1, false, 0, index), 0);
        EXPECT_EQ(index, 0);
        // The queue's event needs a place as well, so a full MAXIMUM_WAIT_EVENTS from the caller
        // is one too many.
        EXPECT_EQ(neosmart::peMsgWaitForMultipleEvents(events, neosmart::MAXIMUM_WAIT_EVENTS, false, 0, index), EINVAL);
    });
}

// ---- queues of threads that end --------------------------------------------

// Threads come and go in rounds of `together` threads alive at once; each
// registers, finds its queue empty whatever its predecessors left behind,
// and leaves values pending. The table grows by at most the threads alive
// at once, however many rounds run.
TEST(ThreadMessages, QueuesOfEndedThreadsGoToTheNextThreads) {
    constexpr int kRounds = 16;
    for (int together : {1, 4}) {
        const size_t before = neosmart::TheThreadQueueTable().Entries();
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::thread> threads;
            for (int t = 0; t < together; ++t) {
                threads.emplace_back([] {
                    const uint32_t self = RegisterSelf();
                    uint64_t value = 0;
                    int index = -1;
                    EXPECT_EQ(neosmart::peGetWaitMsg(self, &value), 0) << "a value of an ended thread";
                    EXPECT_EQ(neosmart::peMsgWaitForMultipleEvents(nullptr, 0, false, 0, index), ETIMEDOUT);
                    // Left unread so that a queue handed on without being emptied would show up in
                    // a later round's first read.
                    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(neosmart::pePostThreadMsg(self, i), 0);
                });
            }
            for (std::thread& thread : threads) thread.join();
        }
        // With 4 threads at once, 16 rounds make 64 registrations, yet the table may grow by at
        // most 4.
        EXPECT_LE(neosmart::TheThreadQueueTable().Entries(), before + together) << together << " threads at once";
    }
}

TEST(ThreadMessages, PostsToAThreadThatEndedAreRefused) {
    uint32_t ended = 0;
    OnFreshThread([&ended] { ended = RegisterSelf(); });
    EXPECT_EQ(neosmart::pePostThreadMsg(ended, 1), neosmart::PE_NO_THREAD_QUEUE);
    uint64_t value = 0;
    EXPECT_EQ(neosmart::peGetWaitMsg(ended, &value), neosmart::PE_NO_THREAD_QUEUE);
}

TEST(ThreadMessages, ThreadIdZeroGetsNoQueue) {
    EXPECT_EQ(neosmart::peCreateWaitMsg(0), EINVAL);
    EXPECT_EQ(neosmart::pePostThreadMsg(0, 1), neosmart::PE_NO_THREAD_QUEUE);
}

// ---- posts from signal handlers ---------------------------------------------

std::atomic<uint32_t> signalTarget{0};
std::atomic<uint64_t> signalValue{0};
std::atomic<int> signalPosted{0};
std::atomic<int> signalRefused{0};

void PostFromHandler(int) {
    // Each run takes its own number even when the post is then refused, so the accepted values may
    // have gaps.
    const uint64_t value = signalValue.fetch_add(1);
    if (neosmart::pePostThreadMsg(signalTarget.load(), value) == 0)
        ++signalPosted;
    else
        ++signalRefused;
}

class SignalPosts : public ::testing::Test {
protected:
    void SetUp() override {
        // The counters are globals shared by the tests, so they are cleared before the handler is
        // installed.
        signalValue = 0;
        signalPosted = 0;
        signalRefused = 0;
        struct sigaction action {};
        action.sa_handler = PostFromHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ASSERT_EQ(sigaction(SIGUSR1, &action, &previous_), 0);
    }
    void TearDown() override { sigaction(SIGUSR1, &previous_, nullptr); }

    struct sigaction previous_ {};
};

TEST_F(SignalPosts, PostsMadeInAHandlerOnTheOwnThreadArrive) {
    OnFreshThread([] {
        signalTarget = RegisterSelf();
        constexpr int kSignals = 50;
        // A signal that a thread sends itself is handled before pthread_kill returns, so the count
        // is final after the loop. Nothing is read meanwhile, so kSignals must fit in
        // PE_THREAD_QUEUE_SLOTS.
        for (int i = 0; i < kSignals; ++i) ASSERT_EQ(pthread_kill(pthread_self(), SIGUSR1), 0);
        EXPECT_EQ(signalPosted.load(), kSignals);
        uint64_t value = 0;
        for (uint64_t i = 0; i < kSignals; ++i) {
            ASSERT_EQ(neosmart::peGetWaitMsg(signalTarget, &value), 1);
            EXPECT_EQ(value, i);
        }
        EXPECT_EQ(neosmart::peGetWaitMsg(signalTarget, &value), 0);
    });
}

// Posters on several threads are interrupted by signals whose handler posts
// to the same queue, while its reader drains it. Every value that a post
// accepted must be read exactly once, and a thread's own values in order.
TEST_F(SignalPosts, InterleavedPostsAndTakesLoseNothingAndDuplicateNothing) {
    constexpr int kPosters = 3;
    constexpr uint64_t kPerPoster = 20000;
    // Posters send 0 to 59999, handlers count up from 2^40 and kEnd is the largest value, so a
    // value alone tells its source.
    constexpr uint64_t kHandlerBase = uint64_t{1} << 40;
    constexpr uint64_t kEnd = ~uint64_t{0};
    signalValue = kHandlerBase;

    std::atomic<bool> readerReady{false};
    std::vector<uint64_t> received;
    std::thread reader([&] {
        signalTarget = RegisterSelf();
        // Set after signalTarget, since the posters start once this is true and need a registered
        // id.
        readerReady = true;
        uint64_t value = 0;
        for (;;) {
            int index = -1;
            ASSERT_EQ(neosmart::peMsgWaitForMultipleEvents(nullptr, 0, false, neosmart::WAIT_INFINITE, index), 0);
            // Empties the queue before waiting again, because one wake-up may stand for several
            // posts.
            while (neosmart::peGetWaitMsg(signalTarget, &value) == 1) {
                if (value == kEnd) return;
                received.push_back(value);
            }
        }
    });
    while (!readerReady) sched_yield();

    std::atomic<bool> signallerDone{false};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (uint64_t i = 0; i < kPerPoster; ++i) {
                const uint64_t value = p * kPerPoster + i;
                while (neosmart::pePostThreadMsg(signalTarget, value) == neosmart::PE_THREAD_QUEUE_FULL) sched_yield();
            }
            while (!signallerDone) sched_yield();  // stay a valid signal target
        });
    }
    std::thread signaller([&] {
        // Go on until some handler post found room: on a busy machine the
        // queue may be full for the whole of the first rounds.
        for (int round = 0; round < 300 || signalPosted.load() == 0; ++round)
            for (std::thread& poster : posters) pthread_kill(poster.native_handle(), SIGUSR1);
        signallerDone = true;
    });
    // The signaller goes first because it needs live posters. Handlers run on the poster threads,
    // so after both joins no further value can come, and kEnd is the last one the reader sees.
    signaller.join();
    for (std::thread& poster : posters) poster.join();
    while (neosmart::pePostThreadMsg(signalTarget, kEnd) != 0) sched_yield();
    reader.join();

    std::set<uint64_t> distinct(received.begin(), received.end());
    EXPECT_EQ(distinct.size(), received.size()) << "a value was read twice";
    // Posters retry when the queue is full, so 3 * 20000 = 60000 values arrive, plus the handler
    // values that were accepted.
    EXPECT_EQ(received.size(), kPosters * kPerPoster + signalPosted.load());
    std::vector<uint64_t> next(kPosters, 0);
    for (uint64_t value : received) {
        // Handlers on different threads may take numbers in one order and post them in another, so
        // their order is not checked.
        if (value >= kHandlerBase) continue;
        // For 40005 this gives poster 2, and next[2] must be 5 by then. A missing value fails the
        // check just as a swapped one does.
        const uint64_t poster = value / kPerPoster;
        ASSERT_EQ(value, poster * kPerPoster + next[poster]) << "values of one poster out of order";
        ++next[poster];
    }
}

}  // namespace
}  // namespace ThreadMessages_test
