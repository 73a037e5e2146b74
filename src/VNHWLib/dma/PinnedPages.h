// Page-list access of a pinned-memory record (WD_DMA), in buffer order.
#pragma once

#include <cstdint>

#include "WD_Types.h"

struct PinnedPage {
    uint64_t physical;  // physical address of the page's first byte
    uint64_t bytes;     // bytes of the buffer in this page
};

inline uint64_t PinnedPageCount(const WD_DMA& dma) { return dma.Page != nullptr ? dma.dwPages : 0; }

inline PinnedPage PinnedPageAt(const WD_DMA& dma, uint64_t page) {
    return {dma.Page[page].pPhysicalAddr, dma.Page[page].dwBytes};
}
