/*
 * Converts the span between two steady-clock points to whole units, truncating toward zero: 1999
 * microseconds give 1 millisecond, and a reversed pair gives a negative count.
 */
#pragma once

#include <chrono>
#include <cstdint>

inline int64_t VNTimeElapsedMs(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

inline int64_t VNTimeElapsedUs(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
}
