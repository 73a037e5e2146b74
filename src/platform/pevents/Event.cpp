#include "pevents.h"

#include "Internal/EventState.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <new>

namespace neosmart {

Event::Event(bool manual, bool signalled, int eventFd)
    : state(signalled ? EventState::kSignalled : 0), manualReset(manual), fd(eventFd) {}

namespace EventState {

void Notify(const Event& event) {
    const int savedErrno = errno;  // may run in a signal handler
    const uint64_t one = 1;
    // Waiters drain the counter, so it never nears the limit at which the
    // write would be refused.
    [[maybe_unused]] ssize_t written = write(event.fd, &one, sizeof one);
    errno = savedErrno;
}

bool Drain(const Event& event) {
    uint64_t tokens = 0;
    return read(event.fd, &tokens, sizeof tokens) == static_cast<ssize_t>(sizeof tokens);
}

bool TryTake(Event& event, uint64_t& taken) {
    uint64_t word = event.state.load(std::memory_order_acquire);
    if (event.manualReset) {
        taken = word;
        return IsSignalled(word);
    }
    while (IsSignalled(word)) {
        if (event.state.compare_exchange_weak(word, word & ~kSignalled, std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
            taken = word & ~kSignalled;
            return true;
        }
    }
    return false;
}

void Restore(Event& event, uint64_t taken) {
    if (event.manualReset) return;
    uint64_t expected = taken;
    if (event.state.compare_exchange_strong(expected, taken | kSignalled, std::memory_order_acq_rel)) Notify(event);
}

}  // namespace EventState

namespace {

// Moves the state word to the next generation with the given flag; returns
// the word it replaced.
uint64_t Store(Event& event, bool signalled) {
    uint64_t word = event.state.load(std::memory_order_relaxed);
    uint64_t next;
    do {
        next =
            ((word & ~EventState::kSignalled) + EventState::kGenerationStep) | (signalled ? EventState::kSignalled : 0);
    } while (!event.state.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    return word;
}

}  // namespace

Event* CreateEvent(bool manualReset, bool initialState) {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return nullptr;
    Event* event = new (std::nothrow) Event(manualReset, initialState, fd);
    if (event == nullptr) {
        close(fd);
        return nullptr;
    }
    if (initialState) EventState::Notify(*event);
    return event;
}

int DestroyEvent(Event* event) {
    if (event == nullptr) return EINVAL;
    close(event->fd);
    delete event;
    return 0;
}

int SetEvent(Event* event) {
    if (event == nullptr) return EINVAL;
    if (!EventState::IsSignalled(Store(*event, true))) EventState::Notify(*event);
    return 0;
}

int ResetEvent(Event* event) {
    if (event == nullptr) return EINVAL;
    // Tokens left in the eventfd are drained by the next waiter that sees them.
    Store(*event, false);
    return 0;
}

}  // namespace neosmart
