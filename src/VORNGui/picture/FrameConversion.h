// The conversion of one received frame into the 8-bit (grey, RGB or RGBX)
// bytes a picture window shows: packed rows unpacked to their top 8 bits,
// unpacked samples spread over 0..255 by the value window [lower, upper],
// YUV 4:2:2 and 4:4:4 turned into RGB first. Every read stays inside the
// buffer sizes given; a window whose lower and upper values are equal gives
// a flat (black) image.
#ifndef VORNGUI_PICTURE_FRAMECONVERSION_H
#define VORNGUI_PICTURE_FRAMECONVERSION_H

#include <cstdint>
#include <vector>

#include "ImageParameters.h"

struct VN_HistogramData;

namespace FrameConversion {

// Packed rows of `p` (rawBytesPerLine apart) into width x rendered components
// bytes per row, rows back to back. `srcSize` bounds the reads.
void UnpackRows(const uint8_t* src, uint64_t srcSize, uint8_t* dst, const ImageParameters& p);

// `count` samples (8-bit, or 16-bit when the channel shift is above 0) to
// display bytes by the window; histograms, when given, are filled.
void ConvertWindow(const void* src, uint8_t* dst, uint64_t count, const ImageParameters& p, int lower, int upper,
                   std::vector<VN_HistogramData>* histograms);

// YUV samples of the raw buffer into RGB samples (8-bit, or 16-bit above 8
// bits) of the intermediate buffer; `layout` 1 orders 4:2:2 samples
// Y0 U Y1 V, 2 orders them U Y0 V Y1. False when the format is not converted
// (subtype 1, another bit depth or layout): the intermediate buffer is left.
bool YuvToRgb(const void* raw, uint64_t rawSize, void* intermediate, uint64_t intermediateSize,
              const ImageParameters& p, unsigned layout);

// True for the YUV and YCbCr data types, which convert through RGB samples.
bool IsYuv(int dataType);

// True when buffer[offset] equals every byte at offset + k x width (k = 1,
// 2, ...) below `size`; false at the first difference, and for an offset
// outside the buffer or a width below 1.
bool HorizontalPatternCheck(const uint8_t* buffer, uint64_t size, int width, int64_t offset);

// A whole frame from the raw buffer into the rendering buffer.
struct Buffers {
    const uint8_t* raw;
    uint8_t* intermediate;  // null when the format has none
    uint8_t* rendering;
    ImageBufferSizes sizes;
};
void ConstructImage(const Buffers& b, const ImageParameters& p, int lower, int upper, unsigned yuvLayout,
                    std::vector<VN_HistogramData>* histograms);

}  // namespace FrameConversion

#endif
