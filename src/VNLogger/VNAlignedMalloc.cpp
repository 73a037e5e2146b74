#include "VNAlignedMalloc.h"

#include <cstdlib>
#include <limits>

namespace {
constexpr std::size_t AllocationGranule = 4096;
}

void* _aligned_malloc(std::size_t size, std::size_t alignment) {
    // A size that cannot be rounded up is refused, never wrapped to a small block.
    if (size > std::numeric_limits<std::size_t>::max() - (AllocationGranule - 1)) return nullptr;
    const std::size_t rounded = (size + AllocationGranule - 1) / AllocationGranule * AllocationGranule;
    return std::aligned_alloc(alignment, rounded);
}
