// A bounded ring of 64-bit values for many posters and many takers.
//
// Each slot carries a sequence number that tells whose turn it is: a poster
// claims the tail position with one compare-exchange, writes the value and
// then publishes the slot; a taker claims the head position the same way.
// Nothing waits for anything, so a post may interrupt (as a signal handler)
// another post or a take on the same thread. A post interrupted between its
// claim and its publish hides the values behind it until it resumes; none is
// lost.
#ifndef PEVENTS_INTERNAL_MESSAGERING_H
#define PEVENTS_INTERNAL_MESSAGERING_H

#include <atomic>
#include <cstdint>
#include <memory>

namespace neosmart {

class MessageRing {
public:
    // Reserves all `slots` (a power of two) at once; throws std::bad_alloc.
    explicit MessageRing(uint32_t slots);

    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    // Stores value at the tail; false when the ring is full.
    bool Push(uint64_t value);

    // Takes the value at the head; false when nothing is published there.
    bool Pop(uint64_t& value);

    // Takes everything that is published.
    void Clear();

private:
    struct Slot {
        std::atomic<uint64_t> sequence;
        uint64_t value;
    };

    const uint64_t mask_;
    std::unique_ptr<Slot[]> slots_;
    alignas(64) std::atomic<uint64_t> tail_{0};
    alignas(64) std::atomic<uint64_t> head_{0};
};

}  // namespace neosmart

#endif
