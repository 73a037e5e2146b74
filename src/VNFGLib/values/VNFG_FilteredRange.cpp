/*
 * Converts a filtered range to and from VNHW_FilteredRange, carrying over bar, start, end and
 * warnings.
 */
#include "VNFG_FilteredRange.h"

VNFG_FilteredRange::VNFG_FilteredRange(const VNHW_FilteredRange& range)
    : bar(range.bar), start(range.start), end(range.end), warnings(range.warns) {}

// The action is not stored on this side, so a round trip returns it as 0 whatever it was.
VNFG_FilteredRange::operator VNHW_FilteredRange() const {
    VNHW_FilteredRange range;
    range.action = static_cast<VNHW_FilteredRange::Action>(0);
    range.bar = bar;
    range.start = start;
    range.end = end;
    range.warns = warnings;
    return range;
}
