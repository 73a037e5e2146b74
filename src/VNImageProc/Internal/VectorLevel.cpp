/*
 * Picks the lower of the processor's vector level and a cap shared by the whole process.
 */
#include "VectorLevel.h"

#include <algorithm>
#include <atomic>

namespace {

// Starts at the widest level, where it limits nothing.
std::atomic<int> g_vectorLevelCap{static_cast<int>(VectorLevel::kAvx512)};

VectorLevel ProcessorVectorLevel() {
    static const VectorLevel level = __builtin_cpu_supports("avx512f") ? VectorLevel::kAvx512
                                     : __builtin_cpu_supports("avx2")  ? VectorLevel::kAvx2
                                                                       : VectorLevel::kBaseline;
    return level;
}

}  // namespace

VectorLevel ActiveVectorLevel() {
    // The enum's numbers rise with vector width, so the smaller one is the narrower level.
    return static_cast<VectorLevel>(std::min(static_cast<int>(ProcessorVectorLevel()), g_vectorLevelCap.load()));
}

VectorLevel CapVectorLevel(VectorLevel cap) {
    return static_cast<VectorLevel>(g_vectorLevelCap.exchange(static_cast<int>(cap)));
}
