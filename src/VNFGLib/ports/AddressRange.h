#pragma once

#include <cstdint>

// Whether [offset, offset + length) lies in [0, end); a negative offset or
// length never does. Computed without overflow.
constexpr bool AddressRangeFits(int64_t offset, int64_t length, int64_t end) {
    return offset >= 0 && length >= 0 && offset <= end && length <= end - offset;
}
