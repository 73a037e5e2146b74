#include "MessageRing.h"

namespace neosmart {

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the ring must be usable in signal handlers");

MessageRing::MessageRing(uint32_t slots) : mask_(slots - 1), slots_(new Slot[slots]) {
    for (uint64_t i = 0; i < slots; ++i) {
        slots_[i].sequence.store(i, std::memory_order_relaxed);
        slots_[i].value = 0;
    }
}

// A slot at position p is free for the poster of p when its sequence is p,
// and holds the value for the taker of p when its sequence is p + 1.
bool MessageRing::Push(uint64_t value) {
    uint64_t position = tail_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[position & mask_];
        const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
        const int64_t lead = static_cast<int64_t>(sequence - position);
        if (lead == 0) {
            if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                slot.value = value;
                slot.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (lead < 0) {
            return false;  // the slot still holds a value from one lap earlier
        } else {
            position = tail_.load(std::memory_order_relaxed);
        }
    }
}

bool MessageRing::Pop(uint64_t& value) {
    uint64_t position = head_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[position & mask_];
        const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
        const int64_t lead = static_cast<int64_t>(sequence - (position + 1));
        if (lead == 0) {
            if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                value = slot.value;
                slot.sequence.store(position + mask_ + 1, std::memory_order_release);
                return true;
            }
        } else if (lead < 0) {
            return false;  // not yet published
        } else {
            position = head_.load(std::memory_order_relaxed);
        }
    }
}

void MessageRing::Clear() {
    uint64_t dropped = 0;
    while (Pop(dropped)) {
    }
}

}  // namespace neosmart
