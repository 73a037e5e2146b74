// The five layouts a stream can choose.
//
//   DMALayout_Normal                  chunks in memory order
//   DMALayout_InterlaceWeave          even-odd split of each band's chunks
//   DMALayout_DeinterlaceWeave        the same even-odd split
//   DMALayout_LineSectionWeave        stride split by the section count
//   DMALayout_HorizontalSectionWeave  the same stride split
#pragma once

#include "DMALayout_Abstract.h"

class DMALayout_Normal : public DMALayout_Abstract {
public:
    using DMALayout_Abstract::DMALayout_Abstract;
    void LayoutLogicalChunks(LogicalChunk* chunks, uint64_t count) override;
    bool LayoutLogicalChunksAll() override;  // keeps memory order
};

class DMALayout_InterlaceWeave : public DMALayout_Abstract {
public:
    using DMALayout_Abstract::DMALayout_Abstract;
    void LayoutLogicalChunks(LogicalChunk* chunks, uint64_t count) override;
};

class DMALayout_DeinterlaceWeave : public DMALayout_Abstract {
public:
    using DMALayout_Abstract::DMALayout_Abstract;
    void LayoutLogicalChunks(LogicalChunk* chunks, uint64_t count) override;
};

class DMALayout_LineSectionWeave : public DMALayout_Abstract {
public:
    using DMALayout_Abstract::DMALayout_Abstract;
    void LayoutLogicalChunks(LogicalChunk* chunks, uint64_t count) override;
};

class DMALayout_HorizontalSectionWeave : public DMALayout_Abstract {
public:
    using DMALayout_Abstract::DMALayout_Abstract;
    void LayoutLogicalChunks(LogicalChunk* chunks, uint64_t count) override;
};

// The reorderings, on a run of n chunks.
// Even-odd split: positions 0, 2, 4, ... then 1, 3, ...
void DMALayoutEvenOddSplit(DMALayout_Abstract::LogicalChunk* chunks, uint64_t n);
// Stride split: positions m, m + S, m + 2S, ... for m = 0 ... S - 1; S = 0
// leaves the run unchanged.
void DMALayoutStrideSplit(DMALayout_Abstract::LogicalChunk* chunks, uint64_t n, uint64_t stride);
