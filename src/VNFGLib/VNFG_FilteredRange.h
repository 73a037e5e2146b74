#pragma once

// An address range of one BAR, passed between the GUI, the grabber library
// and the hardware layer. Its filtering mode belongs to the hardware layer's
// record: a range converted to it gets mode 0.

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNHWFilteredRange.h"

class VNFG_API VNFG_FilteredRange {
public:
    VNFG_FilteredRange() = default;
    VNFG_FilteredRange(uint32_t barIndex, uint64_t rangeStart, uint64_t rangeEnd, uint32_t warningFlags)
        : bar(barIndex), start(rangeStart), end(rangeEnd), warnings(warningFlags) {}
    VNFG_FilteredRange(const VNHW_FilteredRange& range);
    operator VNHW_FilteredRange() const;

    uint32_t bar = 0;
    uint64_t start = 0;
    uint64_t end = 0;
    uint32_t warnings = 0;
};
