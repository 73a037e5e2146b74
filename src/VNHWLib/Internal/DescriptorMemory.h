#pragma once

// Zeroed, page-aligned host memory for descriptor chains. A large chain's
// memory (2 MiB and more) is mapped on its own and aligned for transparent
// huge pages, so that its first writes cost a few page faults rather than one
// per 4 KiB page: the cost of announcing a buffer stays proportional to its
// size.

#include <cstddef>

// Null when the memory cannot be had.
void* AllocateDescriptorMemory(std::size_t bytes);
// Releases memory of AllocateDescriptorMemory(bytes); null does nothing.
void FreeDescriptorMemory(void* block, std::size_t bytes);
