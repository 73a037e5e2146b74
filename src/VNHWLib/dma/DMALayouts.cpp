/*
 * Reorders runs of logical chunks in place, so that the descriptors built from them visit the
 * buffer in another order. Each weave passes its run to one of two shared splits, while the normal
 * layout overrides the whole reordering pass and leaves the chunks untouched.
 */
#include "DMALayouts.h"

#include <algorithm>
#include <vector>

using LogicalChunk = DMALayout_Abstract::LogicalChunk;

void DMALayoutEvenOddSplit(LogicalChunk* chunks, uint64_t n) {
    if (n < 3) return;  // 0, 1 or 2 chunks keep their order
    // The copy is needed because writing position 1 would overwrite chunk 1 before the second loop
    // reads it. Five chunks end up as 0, 2, 4, 1, 3.
    std::vector<LogicalChunk> old(chunks, chunks + n);
    uint64_t position = 0;
    for (uint64_t i = 0; i < n; i += 2) chunks[position++] = old[i];
    for (uint64_t i = 1; i < n; i += 2) chunks[position++] = old[i];
}

void DMALayoutStrideSplit(LogicalChunk* chunks, uint64_t n, uint64_t stride) {
    if (stride == 0 || n < 2) return;
    std::vector<LogicalChunk> old(chunks, chunks + n);
    uint64_t position = 0;
    // With 7 chunks and a stride of 3 the order becomes 0, 3, 6, 1, 4, 2, 5.
    for (uint64_t m = 0; m < stride; ++m) {
        for (uint64_t i = m; i < n; i += stride) chunks[position++] = old[i];
    }
}

void DMALayout_Normal::LayoutLogicalChunks(LogicalChunk*, uint64_t) {}

bool DMALayout_Normal::LayoutLogicalChunksAll() { return true; }

void DMALayout_InterlaceWeave::LayoutLogicalChunks(LogicalChunk* chunks, uint64_t count) {
    DMALayoutEvenOddSplit(chunks, count);
}

void DMALayout_DeinterlaceWeave::LayoutLogicalChunks(LogicalChunk* chunks, uint64_t count) {
    DMALayoutEvenOddSplit(chunks, count);
}

void DMALayout_LineSectionWeave::LayoutLogicalChunks(LogicalChunk* chunks, uint64_t count) {
    DMALayoutStrideSplit(chunks, count, m_sectionCount);
}

void DMALayout_HorizontalSectionWeave::LayoutLogicalChunks(LogicalChunk* chunks, uint64_t count) {
    DMALayoutStrideSplit(chunks, count, m_sectionCount);
}
