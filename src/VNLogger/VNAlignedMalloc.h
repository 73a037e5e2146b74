#pragma once

#include <cstddef>

// Memory aligned to `alignment`, its size rounded up to whole 4096-byte pages.
// Release it with free(). Null when the memory cannot be had, also for a size
// that does not round up to whole pages.
void* _aligned_malloc(std::size_t size, std::size_t alignment);
