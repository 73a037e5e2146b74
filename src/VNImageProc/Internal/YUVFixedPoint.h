#pragma once

// An integer form of a YUV colour system at one bit depth, for frame loops
// that must give exactly what the double-precision sum of VN_YUV2RGB gives.
//
// Each matrix entry becomes the nearest integer to it times 2^shift, the
// offsets are folded into one integer per component, and a component's sum
// is then within `window` / 2 units (of 2^-shift) of the double-precision sum
// for every sample the depth allows. The floor of the sum minus half the
// window is therefore the double sum's floor, unless the window straddles a
// whole number: such a component is ambiguous, and only the double formula
// decides it.

#include <cstdint>

#include "YUV2RGB.h"

struct YUVFixedPoint {
    // False when the coefficients are not finite or too large for 32-bit
    // sums with enough fraction bits: the frame then takes the double path.
    bool usable = false;
    int shift = 0;
    // Rows r, g, b; columns Y, U, V.
    int32_t matrix[3][3]{};
    // Per component: the offsets times the matrix row, minus half the window.
    int32_t bias[3]{};
    int32_t window = 0;
};

// The integer form of `matrix` with `offsets` for samples of `bits` bits.
YUVFixedPoint MakeYUVFixedPoint(const VN_YUV_Matrix& matrix, const int* offsets, uint32_t bits);

// True when the component sum `sum` (samples times matrix plus bias) leaves
// its floor to the double formula.
inline bool YUVFixedPointAmbiguous(int64_t sum, const YUVFixedPoint& fixed) {
    return (sum >> fixed.shift) != ((sum + fixed.window) >> fixed.shift);
}
