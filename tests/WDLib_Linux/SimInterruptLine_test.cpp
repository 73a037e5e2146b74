// The interrupt line of a simulated board: a raise calls the handler while
// something is pending, one handler call at a time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "interrupts/SimInterruptLine.h"

namespace SimInterruptLine_test {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);

// A handler that reads and acknowledges the pending word as the interrupt
// path does; its first call first waits until another thread's raise has set
// its bit and waits for the handler.
struct Host {
    explicit Host(SimInterruptLine& raised) : line(raised) {}

    static void Handler(void* data) {
        auto& self = *static_cast<Host*>(data);
        if (self.calls.fetch_add(1) == 0) {
            const auto deadline = std::chrono::steady_clock::now() + kPatience;
            while ((self.line.Status()->Pending() & 2) == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        uint32_t pending = 0;
        uint8_t* const word = reinterpret_cast<uint8_t*>(&self.word);
        self.line.Status()->Read(0, 4, word, reinterpret_cast<uint8_t*>(&pending));
        if (pending == 0) self.emptyCalls.fetch_add(1);
        const uint32_t zero = 0;
        self.line.Status()->Write(0, 4, reinterpret_cast<const uint8_t*>(&zero), word);
    }

    SimInterruptLine& line;
    uint32_t word = 0;  // the plain memory behind the register model, unused by it
    std::atomic<int> calls{0};
    std::atomic<int> emptyCalls{0};
};

TEST(SimInterruptLine, ARaiseWhoseBitAnEarlierCallServedCallsNoHandler) {
    uint32_t pending = 0;
    SimInterruptLine line(&pending);
    Host host(line);
    line.Enable(&Host::Handler, &host);

    std::thread other;
    std::thread first([&] { line.Raise(0); });
    // The second raise comes while the first call runs and waits for it.
    while (host.calls.load() == 0) std::this_thread::yield();
    other = std::thread([&] { line.Raise(1); });
    first.join();
    other.join();

    EXPECT_EQ(0, host.emptyCalls.load()) << "a handler call found nothing pending";
    EXPECT_EQ(1, host.calls.load());
    EXPECT_EQ(0u, line.Status()->Pending());
}

TEST(SimInterruptLine, EachRaiseAfterTheLastCallCallsTheHandler) {
    uint32_t pending = 0;
    SimInterruptLine line(&pending);
    std::atomic<int> calls{0};
    struct Context {
        SimInterruptLine* line;
        std::atomic<int>* calls;
    } context{&line, &calls};
    line.Enable(
        [](void* data) {
            auto& c = *static_cast<Context*>(data);
            c.calls->fetch_add(1);
            uint32_t word = 0;
            uint32_t read = 0;
            c.line->Status()->Read(0, 4, reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&read));
            const uint32_t zero = 0;
            c.line->Status()->Write(0, 4, reinterpret_cast<const uint8_t*>(&zero), reinterpret_cast<uint8_t*>(&word));
        },
        &context);
    line.Raise(3);
    line.Raise(3);
    EXPECT_EQ(2, calls.load());
    line.Disable();
    line.Raise(4);
    EXPECT_EQ(2, calls.load());
    EXPECT_EQ(1u << 4, line.Status()->Pending());
}

}  // namespace
}  // namespace SimInterruptLine_test
