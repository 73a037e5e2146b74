/*
 * Passes a channel's arrival from the hardware callback to a waiting transfer through one atomic
 * word of three flags, with an eventfd to end a sleep. Begin opens the hand-off, Offer adds
 * arrivals while it is open, Wait and Take consume them, and End closes it. The
 * compare-and-exchange loops make sure that an arrival is either seen before the sleep or wakes
 * it.
 */
#include "device/ArrivalHandOff.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "locks/VNEventMsg.h"

ArrivalHandOff::ArrivalHandOff() : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ArrivalHandOff::~ArrivalHandOff() {
    if (m_wake >= 0) close(m_wake);
}

void ArrivalHandOff::Begin() {
    if (m_wake < 0) return;
    m_state.store(kWaiting);
}

bool ArrivalHandOff::Offer() {
    uint32_t state = m_state.load();
    while ((state & kWaiting) != 0) {
        // A failed exchange reloads the state, so a transfer that ended meanwhile makes the loop
        // stop and Offer return false.
        if (m_state.compare_exchange_weak(state, state | kArrived)) {
            // Only a sleeping transfer needs the descriptor, and one write wakes it.
            if ((state & kSleeping) != 0 && (state & kArrived) == 0) {
                const uint64_t one = 1;
                // A full counter still leaves the descriptor readable.
                [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
            }
            return true;
        }
    }
    return false;
}

bool ArrivalHandOff::Take() {
    if (m_wake < 0) return false;
    // Clears the arrival in the same step that reads it, so one offer is not taken twice.
    return (m_state.fetch_and(~kArrived) & kArrived) != 0;
}

bool ArrivalHandOff::End() {
    if (m_wake < 0) return false;
    // A wake-up left in the descriptor only makes a later wait look once more.
    return (m_state.exchange(0) & kArrived) != 0;
}

bool ArrivalHandOff::Sleep() {
    uint32_t state = m_state.load();
    do {
        if ((state & kArrived) != 0) return false;
    } while (!m_state.compare_exchange_weak(state, state | kSleeping));
    return true;
}

void ArrivalHandOff::WakeUp() { m_state.fetch_and(~kSleeping); }

void ArrivalHandOff::Drain() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
}

SignalWait ArrivalHandOff::Wait(const VNEventMsg& signal, uint32_t milliseconds) {
    if (signal.ReadableFd() < 0) return SignalWait::Signal;
    // The end is fixed once, so repeated interruptions by signals do not lengthen the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (m_wake >= 0 && !Sleep()) return SignalWait::Arrival;
        pollfd fds[2] = {{signal.ReadableFd(), POLLIN, 0}, {m_wake, POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        // Without the wake descriptor one entry is polled and the second keeps revents 0.
        const int ready = poll(fds, m_wake >= 0 ? 2 : 1, static_cast<int>(left > 0 ? left : 0));
        if (m_wake >= 0) WakeUp();
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return SignalWait::Signal;  // the caller's read reports what is wrong
        if (ready == 0) return SignalWait::TimedOut;
        // The arrival goes first when both are ready; the signal is left unread.
        if ((fds[1].revents & POLLIN) != 0) {
            Drain();
            return SignalWait::Arrival;
        }
        return SignalWait::Signal;
    }
}

SignalWait WaitForSignalOrArrival(const VNEventMsg& signal, ArrivalHandOff& handOff, uint32_t milliseconds) {
    return handOff.Wait(signal, milliseconds);
}
