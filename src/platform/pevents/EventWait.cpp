#include "pevents.h"

#include "Internal/EventState.h"

#include <poll.h>
#include <sched.h>
#include <time.h>

namespace neosmart {

namespace {

constexpr int64_t kNanosPerMilli = 1000000;
constexpr int64_t kNanosPerSecond = 1000000000;
// Longer finite time-outs (over 30 years) wait without end.
constexpr uint64_t kLongestTimeout = uint64_t{1} << 40;

int64_t MonotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * kNanosPerSecond + now.tv_nsec;
}

// The end of a wait on the monotonic clock.
class Deadline {
public:
    explicit Deadline(uint64_t milliseconds)
        : endless_(milliseconds == WAIT_INFINITE || milliseconds >= kLongestTimeout),
          end_(endless_ ? 0 : MonotonicNanos() + static_cast<int64_t>(milliseconds) * kNanosPerMilli) {}

    // False when the time is over; otherwise `left` is set and the returned
    // pointer is null for an endless wait, else &left.
    bool Remaining(timespec& left, const timespec*& timeout) const {
        timeout = nullptr;
        if (endless_) return true;
        const int64_t rest = end_ - MonotonicNanos();
        if (rest <= 0) return false;
        left.tv_sec = rest / kNanosPerSecond;
        left.tv_nsec = rest % kNanosPerSecond;
        timeout = &left;
        return true;
    }

private:
    const bool endless_;
    const int64_t end_;
};

// One multiple wait: the events, what was drained from them, and the steps
// of taking and sleeping.
class WaitSet {
public:
    WaitSet(Event* const* events, int count, bool waitAll) : events_(events), count_(count), waitAll_(waitAll) {}

    // Index of the event taken, or -1 when the wait is not yet satisfied.
    int TryTake() {
        const int taken = waitAll_ ? (TryTakeAll() ? 0 : -1) : TryTakeAny();
        ReturnTokens();
        return taken;
    }

    // Sleeps until some event of interest has a token or the time is over;
    // drains the tokens it finds. 0, or the errno value of a failed poll.
    int Sleep(const timespec* timeout) {
        pollfd fds[MAXIMUM_WAIT_EVENTS];
        int owners[MAXIMUM_WAIT_EVENTS];
        int used = 0;
        for (int i = 0; i < count_; ++i) {
            // Waiting for all: signalled events are not watched, their tokens
            // would wake this wait again at once.
            if (waitAll_ && EventState::IsSignalled(events_[i]->state.load(std::memory_order_acquire))) continue;
            fds[used] = pollfd{events_[i]->fd, POLLIN, 0};
            owners[used++] = i;
        }
        if (used == 0) {
            // All looked signalled but another waiter took one meanwhile.
            sched_yield();
            return 0;
        }
        const int ready = ppoll(fds, used, timeout, nullptr);
        if (ready < 0) return errno == EINTR ? 0 : errno;
        for (int k = 0; k < used; ++k) {
            if ((fds[k].revents & POLLNVAL) != 0) return EBADF;  // an event destroyed under the wait
            if ((fds[k].revents & POLLIN) != 0) drained_[owners[k]] = EventState::Drain(*events_[owners[k]]);
        }
        return 0;
    }

private:
    int TryTakeAny() {
        uint64_t taken = 0;
        for (int i = 0; i < count_; ++i) {
            if (EventState::TryTake(*events_[i], taken)) return i;
        }
        return -1;
    }

    bool TryTakeAll() {
        for (int i = 0; i < count_; ++i) {
            if (!EventState::IsSignalled(events_[i]->state.load(std::memory_order_acquire))) return false;
        }
        uint64_t taken[MAXIMUM_WAIT_EVENTS];
        for (int i = 0; i < count_; ++i) {
            if (EventState::TryTake(*events_[i], taken[i])) continue;
            while (i-- > 0) EventState::Restore(*events_[i], taken[i]);
            return false;
        }
        return true;
    }

    // A drained token of an event that is still signalled goes back, so that
    // the other waiters of that event wake as well.
    void ReturnTokens() {
        for (int i = 0; i < count_; ++i) {
            if (!drained_[i]) continue;
            drained_[i] = false;
            if (EventState::IsSignalled(events_[i]->state.load(std::memory_order_acquire)))
                EventState::Notify(*events_[i]);
        }
    }

    Event* const* const events_;
    const int count_;
    const bool waitAll_;
    bool drained_[MAXIMUM_WAIT_EVENTS] = {};
};

bool ValidEvents(Event* const* events, int count) {
    if (events == nullptr || count < 1 || count > MAXIMUM_WAIT_EVENTS) return false;
    for (int i = 0; i < count; ++i) {
        if (events[i] == nullptr) return false;
    }
    return true;
}

}  // namespace

int WaitForMultipleEvents(Event* const* events, int count, bool waitAll, uint64_t milliseconds, int& index) {
    if (!ValidEvents(events, count)) return EINVAL;
    const Deadline deadline(milliseconds);
    WaitSet set(events, count, waitAll);
    for (;;) {
        const int taken = set.TryTake();
        if (taken >= 0) {
            index = taken;
            return 0;
        }
        timespec left{};
        const timespec* timeout = nullptr;
        if (!deadline.Remaining(left, timeout)) return ETIMEDOUT;
        const int failure = set.Sleep(timeout);
        if (failure != 0) return failure;
    }
}

int WaitForEvent(Event* event, uint64_t milliseconds) {
    int index = 0;
    return WaitForMultipleEvents(&event, 1, false, milliseconds, index);
}

}  // namespace neosmart
