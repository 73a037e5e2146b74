#pragma once

// Building numeric pixel codes: data type in bits 8 to 15, subtype in bits 4
// to 7, depth index n in bits 0 to 3 (1 = 8, 2 = 10, 3 = 12, 4 = 14, 5 = 16
// bits).

#include <cstdint>

#include "VideoPixelIF.h"

constexpr int64_t PixelCode(_video_data_type type, int subtype, int depthIndex) {
    return (int64_t{type} << 8) | (subtype << 4) | depthIndex;
}

// The depth index of each sample depth, in the order 8, 10, 12, 14, 16.
constexpr int kDepthIndexes[] = {1, 2, 3, 4, 5};

// The text of a depth index: "8", "10", "12", "14" or "16".
inline const char* DepthText(int depthIndex) {
    static const char* const texts[] = {"8", "10", "12", "14", "16"};
    return texts[depthIndex - 1];
}
