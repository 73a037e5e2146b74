#include "VNAlignedMalloc.h"

#include <cstdlib>

namespace {
constexpr std::size_t AllocationGranule = 4096;
}

void* _aligned_malloc(std::size_t size, std::size_t alignment) {
    const std::size_t rounded = (size + AllocationGranule - 1) / AllocationGranule * AllocationGranule;
    return std::aligned_alloc(alignment, rounded);
}
