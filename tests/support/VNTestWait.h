#pragma once

// Waiting in tests for something that another thread or process makes true.
//
//     ASSERT_TRUE(VNTest::WaitUntil([&] { return received.load() == 3; }));
//
// The condition is polled every millisecond. The limit is generous on
// purpose: it only keeps a broken component from hanging the test, and a
// loaded machine never reaches it. A test that needs the *absence* of an
// event does not wait for it with this; it waits for a later event that
// proves the first could have happened.

#include <chrono>
#include <thread>

namespace VNTest {

constexpr std::chrono::seconds kWaitLimit(30);

template <class Condition>
bool WaitUntil(Condition&& done, std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace VNTest
