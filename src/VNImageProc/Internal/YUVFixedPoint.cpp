#include "YUVFixedPoint.h"

#include <cmath>

namespace {

// The most fraction bits the form uses, and the fewest it takes: fewer would
// leave too many components to the double formula to be worth it.
constexpr int kMostFixedPointShift = 24;
constexpr int kFewestFixedPointShift = 12;

// The window must stay well below one unit of the result (2^shift), so that
// few components are ambiguous.
constexpr int kWindowBitsBelowUnit = 6;

// The largest magnitude of sample + offset over the depth's samples.
double LargestOffsetSample(uint32_t bits, int offset) {
    const double largest = std::ldexp(1.0, static_cast<int>(bits)) - 1.0;
    return std::fmax(std::fabs(static_cast<double>(offset)), std::fabs(largest + offset));
}

// Bounds every partial sum a frame loop forms for one component (samples
// times entries, plus the bias, plus the window) with entries of `shift`
// fraction bits.
double LargestPartialSum(const double* row, const int* offsets, uint32_t bits, int shift, double window) {
    const double largestSample = std::ldexp(1.0, static_cast<int>(bits)) - 1.0;
    double bound = 3.0 * window;
    for (int k = 0; k < 3; ++k)
        bound += (std::fabs(std::ldexp(row[k], shift)) + 1.0) * (largestSample + std::fabs(offsets[k]));
    return bound;
}

// Twice the bound on |integer sum - double sum| in units, plus a margin
// for the double sum's own rounding (far below one unit while every sum
// stays below 2^31 units).
double FixedPointWindow(const int* offsets, uint32_t bits) {
    double rounding = 0.0;
    for (int k = 0; k < 3; ++k) rounding += 0.5 * LargestOffsetSample(bits, offsets[k]);
    return 2.0 * (std::ceil(rounding) + 1.0);
}

}  // namespace

YUVFixedPoint MakeYUVFixedPoint(const VN_YUV_Matrix& matrix, const int* offsets, uint32_t bits) {
    YUVFixedPoint fixed;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(matrix[c][k])) return fixed;
    const double window = FixedPointWindow(offsets, bits);
    const double limit = std::ldexp(1.0, 31) - 1.0;
    int shift = kMostFixedPointShift;
    for (; shift >= kFewestFixedPointShift; --shift) {
        bool fits = true;
        for (int c = 0; c < 3; ++c) fits = fits && LargestPartialSum(matrix[c], offsets, bits, shift, window) < limit;
        if (fits) break;
    }
    if (shift < kFewestFixedPointShift || window > std::ldexp(1.0, shift - kWindowBitsBelowUnit)) return fixed;
    fixed.shift = shift;
    fixed.window = static_cast<int32_t>(window);
    for (int c = 0; c < 3; ++c) {
        int64_t bias = -fixed.window / 2;
        for (int k = 0; k < 3; ++k) {
            fixed.matrix[c][k] = static_cast<int32_t>(std::llround(std::ldexp(matrix[c][k], shift)));
            bias += int64_t{fixed.matrix[c][k]} * offsets[k];
        }
        fixed.bias[c] = static_cast<int32_t>(bias);
    }
    fixed.usable = true;
    return fixed;
}
