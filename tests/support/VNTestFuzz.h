#pragma once

// The seed and case count of a randomised test, each taken from the
// environment when it is set there, so that a longer or differently seeded
// run needs no rebuild:
//
//     VN_TEST_FUZZ_SEED=7 VN_TEST_FUZZ_CASES=100000 build/bin/VNService_tests
//         --gtest_filter='ServiceRobustness.SurvivesBoundedFuzzOfMalformedRequests'
//
// Unset, empty or not a whole decimal number, the test's own default holds.
// A test prints the seed it used so that a failure can be replayed.

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace VNTest {

inline std::uint64_t FuzzKnob(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text < '0' || *text > '9') return fallback;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return fallback;
    return value;
}

inline std::uint32_t FuzzSeed(std::uint32_t fallback) {
    return static_cast<std::uint32_t>(FuzzKnob("VN_TEST_FUZZ_SEED", fallback));
}

inline int FuzzCases(int fallback) {
    const std::uint64_t cases = FuzzKnob("VN_TEST_FUZZ_CASES", static_cast<std::uint64_t>(fallback));
    return cases > 100000000u ? 100000000 : static_cast<int>(cases);
}

// True when the environment asked for its own count: a test then runs that
// many cases, not fewer because its default time bound ran out.
inline bool FuzzCasesAsked() { return FuzzKnob("VN_TEST_FUZZ_CASES", 0) != 0; }

}  // namespace VNTest
