// Small helpers shared by the event kit's tests.
#pragma once

#include "pevents.h"

#include <atomic>
#include <memory>
#include <sched.h>

namespace peventstest {

struct EventDeleter {
    void operator()(neosmart::Event* event) const { neosmart::DestroyEvent(event); }
};
using EventPtr = std::unique_ptr<neosmart::Event, EventDeleter>;

inline EventPtr MakeEvent(bool manualReset, bool initialState = false) {
    return EventPtr(neosmart::CreateEvent(manualReset, initialState));
}

// True when the event is signalled now; takes it when it is auto-reset.
inline bool Poll(neosmart::Event* event) { return neosmart::WaitForEvent(event, 0) == 0; }

// Yields until the counter reaches `value`; the test's time limit ends a hang.
inline void AwaitCount(const std::atomic<int>& counter, int value) {
    while (counter.load() < value) sched_yield();
}

}  // namespace peventstest
