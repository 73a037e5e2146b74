/*
 * Hands out zeroed memory in one of two ways, chosen by size alone: aligned heap blocks below 2
 * MiB, and separate anonymous mappings from there up. The release repeats that choice, so it must
 * be given the same byte count as the allocation.
 */
#include "DescriptorMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "VNAlignedMalloc.h"

namespace {

constexpr std::size_t kDescriptorPageBytes = 4096;
constexpr std::size_t kDescriptorHugePageBytes = std::size_t{2} << 20;

bool DescriptorMemoryMappedOnItsOwn(std::size_t bytes) { return bytes >= kDescriptorHugePageBytes; }

// The unit must not be 0. With a unit of 4096, 1 becomes 4096, 4096 stays and 4097 becomes 8192.
std::size_t RoundDescriptorBytesUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// A mapping of `bytes` (whole huge pages) that starts on a huge-page
// boundary: one huge page more is mapped and the ends cut off.
void* MapDescriptorHugePages(std::size_t bytes) {
    const std::size_t mapped = bytes + kDescriptorHugePageBytes;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // For 2 MiB, 4 MiB are mapped. If they start 1 MiB past a boundary, 1 MiB is cut off in front
    // and 1 MiB behind; if they start on one, the whole spare 2 MiB goes from the end.
    const std::uintptr_t aligned = RoundDescriptorBytesUp(start, kDescriptorHugePageBytes);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + mapped, used = aligned + bytes;
    if (end > used) ::munmap(reinterpret_cast<void*>(used), end - used);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* AllocateDescriptorMemory(std::size_t bytes) {
    if (!DescriptorMemoryMappedOnItsOwn(bytes)) {
        void* block = _aligned_malloc(RoundDescriptorBytesUp(bytes, kDescriptorPageBytes), kDescriptorPageBytes);
        if (block != nullptr) std::memset(block, 0, bytes);
        return block;
    }
    void* block = MapDescriptorHugePages(RoundDescriptorBytesUp(bytes, kDescriptorHugePageBytes));
    // Advice only: without huge pages the memory works the same.
    if (block != nullptr) ::madvise(block, RoundDescriptorBytesUp(bytes, kDescriptorHugePageBytes), MADV_HUGEPAGE);
    return block;  // anonymous mappings start zeroed
}

void FreeDescriptorMemory(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    if (!DescriptorMemoryMappedOnItsOwn(bytes)) {
        std::free(block);
        return;
    }
    ::munmap(block, RoundDescriptorBytesUp(bytes, kDescriptorHugePageBytes));
}
