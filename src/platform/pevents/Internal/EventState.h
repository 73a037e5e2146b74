// The inside of an event, shared by setting and waiting.
//
// The signalled flag lives in bit 0 of one atomic word whose upper bits count
// the sets and resets (the generation). Waiters sleep in poll() on an
// eventfd that carries wake-up tokens: a set that turns the flag on writes a
// token. Tokens are hints only; a waiter drains the tokens it saw, then looks
// at the flag, and writes one back for any event it drained that is still
// signalled and that it did not take, so that other waiters see it too.
#ifndef PEVENTS_INTERNAL_EVENTSTATE_H
#define PEVENTS_INTERNAL_EVENTSTATE_H

#include <atomic>
#include <cstdint>

namespace neosmart {

struct Event {
    Event(bool manual, bool signalled, int eventFd);

    std::atomic<uint64_t> state;
    const bool manualReset;
    const int fd;
};

static_assert(std::atomic<uint64_t>::is_always_lock_free, "events need a lock-free state word");

namespace EventState {

constexpr uint64_t kSignalled = 1;
constexpr uint64_t kGenerationStep = 2;

inline bool IsSignalled(uint64_t word) { return (word & kSignalled) != 0; }

// Writes one wake-up token.
void Notify(const Event& event);

// Consumes the tokens present; true when there were any.
bool Drain(const Event& event);

// Takes the event when it is signalled: clears the flag of an auto-reset
// event, only looks at a manual-reset one. `taken` receives the state word
// left behind, for Restore.
bool TryTake(Event& event, uint64_t& taken);

// Gives back an auto-reset event taken with TryTake, unless it was set or
// reset since.
void Restore(Event& event, uint64_t taken);

}  // namespace EventState
}  // namespace neosmart

#endif
