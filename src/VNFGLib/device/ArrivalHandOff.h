#pragma once

// The hand-off of a command channel's arrivals to the transfer that waits for
// an answer on it. While a transfer waits, the hardware-message callback hands
// it the arrival (Offer) and the waiting thread reads the channel itself,
// instead of the device's message thread reading it and waking the transfer
// afterwards: one thread switch less per answer. Without a waiting transfer
// the callback leaves the arrival to the message thread. An arrival handed to
// a transfer that ended before it took it is reported by End, so that the
// message thread reads it.
//
// The event file descriptor is written only while the transfer sleeps in
// WaitForSignalOrArrival: an arrival offered while it runs (the callback ran
// on its own thread, or before it went to sleep) is found by the next wait
// without a system call.
//
// Offer takes no lock and makes at most one write() call, so it may run in a
// signal handler. Without the descriptor (the system refused it) nothing is
// ever handed over.

#include <atomic>
#include <cstdint>

#include "VNFGLibExport.h"

class VNEventMsg;

// What ended a transfer's wait for its answer.
enum class SignalWait { Signal, Arrival, TimedOut };

class VNFG_API ArrivalHandOff {
public:
    ArrivalHandOff();
    ~ArrivalHandOff();
    ArrivalHandOff(const ArrivalHandOff&) = delete;
    ArrivalHandOff& operator=(const ArrivalHandOff&) = delete;

    // Readable after an arrival was offered to a sleeping transfer; -1 without one.
    int WakeFd() const { return m_wake; }
    // The transfer waits from now on and takes the arrivals.
    void Begin();
    // The callback's side: true when a waiting transfer took the arrival (it
    // is woken when it sleeps), false when the message thread must read the
    // channel.
    bool Offer();
    // The transfer's side after a wake-up: true when an arrival waits for it
    // to read the channel.
    bool Take();
    // The transfer stops waiting: true when an arrival was handed to it that
    // it did not take.
    bool End();

    // The transfer's wait: see WaitForSignalOrArrival.
    SignalWait Wait(const VNEventMsg& signal, uint32_t milliseconds);

private:
    static constexpr uint32_t kWaiting = 1u << 0;
    static constexpr uint32_t kArrived = 1u << 1;
    static constexpr uint32_t kSleeping = 1u << 2;
    // Marks the transfer asleep unless an arrival came first; false then.
    bool Sleep();
    void WakeUp();
    void Drain();

    std::atomic<uint32_t> m_state{0};
    int m_wake = -1;
};

// Waits up to `milliseconds` until the completion signal holds a value (to be
// read by the caller) or an arrival is handed over; an arrival that came while
// the transfer ran ends it at once. A signal without a descriptor to poll is
// left to the caller's own wait (Signal at once).
VNFG_API SignalWait WaitForSignalOrArrival(const VNEventMsg& signal, ArrivalHandOff& handOff, uint32_t milliseconds);
