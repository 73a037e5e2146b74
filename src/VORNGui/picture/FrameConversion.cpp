/*
 * Turns a frame's raw buffer into display bytes in up to two stages. ConstructImage picks the
 * source: YUV frames first go through YuvToRgb into the intermediate buffer, planar frames of
 * subtype 4 are read from the intermediate buffer, and the others straight from the raw one. That
 * source then goes to UnpackRows when its rows are packed, else to ConvertWindow. No state is kept
 * between calls; the caller provides the buffers, and the byte sizes given limit the reads.
 */
#include "FrameConversion.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

#include "ConvertFrame.h"
#include "YUV2RGB.h"
#include "YUVFrame.h"

namespace {

bool frameConvIsYuv(int dataType) {
    return dataType == DATA_TYPE_YUV || dataType == DATA_TYPE_YCBCR601 || dataType == DATA_TYPE_YCBCR709;
}

template <class Bitness>
void frameConvPixel(int y, int u, int v, _video_data_type type, double rgb[3]) {
    VN_YUV2RGB<Bitness>(y, u, v, rgb[0], rgb[1], rgb[2], type);
}

// The bit depth is a template argument of the library's conversion, so the run-time value is
// mapped to a type here. YuvToRgb lets only 8, 10, 12, 14 and 16 through, which leaves 16 for the
// default case.
void frameConvYuvPixel(int bits, int y, int u, int v, _video_data_type type, double rgb[3]) {
    switch (bits) {
    case 8: frameConvPixel<VN_YUV_Bitness_8>(y, u, v, type, rgb); break;
    case 10: frameConvPixel<VN_YUV_Bitness_10>(y, u, v, type, rgb); break;
    case 12: frameConvPixel<VN_YUV_Bitness_12>(y, u, v, type, rgb); break;
    case 14: frameConvPixel<VN_YUV_Bitness_14>(y, u, v, type, rgb); break;
    default: frameConvPixel<VN_YUV_Bitness_16>(y, u, v, type, rgb); break;
    }
}

// Samples of 8 or 16 bits: whole sample groups through the library's frame
// conversion (the values of VN_YUV2RGB per pixel), as many as the source and
// the destination hold; a 4:2:2 group with room for its first pixel only
// gives that pixel.
template <typename S>
bool frameConvYuvTyped(const S* in, uint64_t inCount, S* out, uint64_t outCount, const ImageParameters& p,
                       unsigned layout) {
    const _video_data_type type = static_cast<_video_data_type>(p.dataType);
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(qMax<int64_t>(p.rawSampleCount, 0)), inCount);
    const bool pairs = p.dataSubtype == 2;
    const uint64_t samplesPerGroup = pairs ? 4 : 3, valuesPerGroup = pairs ? 6 : 3;
    // A group counts only when it fits on both sides. For 4:2:2, 8 samples and room for 9 values
    // give min(8 / 4, 9 / 6) = 1 group, and three values of room remain for the code below.
    const uint64_t groups = std::min(count / samplesPerGroup, outCount / valuesPerGroup);
    if (groups > 0) {
        VN_YUVFrame_Params params;
        params.pSrc = in;
        params.nSamples = groups * samplesPerGroup;
        params.nBits = static_cast<uint32_t>(p.bitsPerSample);
        params.nSubtype = static_cast<uint32_t>(p.dataSubtype);
        params.nLayout = pairs ? layout : 1;
        params.type = type;
        params.pDst = out;
        VN_ConvertYUVFrame(params);
    }
    const uint64_t o = groups * valuesPerGroup;
    // In that example the source has a second group (1 < 2) and values 6 to 8 are free, so the
    // third pixel comes from samples 4 to 7. Without this step its place would keep old content.
    if (pairs && groups < count / 4 && o + 3 <= outCount) {
        const S* g = in + groups * 4;
        double rgb[3] = {0, 0, 0};
        if (layout == 1)
            frameConvYuvPixel(p.bitsPerSample, g[0], g[1], g[3], type, rgb);
        else
            frameConvYuvPixel(p.bitsPerSample, g[1], g[0], g[2], type, rgb);
        for (int c = 0; c < 3; ++c) out[o + static_cast<uint64_t>(c)] = static_cast<S>(static_cast<int64_t>(rgb[c]));
    }
    // True says that the format is handled, even when no group fitted and nothing was written.
    return true;
}

}  // namespace

namespace FrameConversion {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "packed rows are read as little-endian words");

// Writes height x perRow bytes without a bound on the destination, so dst must have room for them.
// A source that ends early does not shorten the output: bits past srcSize read as zero, and later
// rows keep their place.
void UnpackRows(const uint8_t* src, uint64_t srcSize, uint8_t* dst, const ImageParameters& p) {
    const uint64_t perRow = static_cast<uint64_t>(qMax(p.width, 0)) * static_cast<uint64_t>(p.renderedComponents);
    const unsigned bits = static_cast<unsigned>(p.bitsPerSample);
    const unsigned shift = static_cast<unsigned>(p.channelShift);
    for (int row = 0; row < p.height; ++row) {
        const uint64_t rowStart = static_cast<uint64_t>(row) * static_cast<uint64_t>(p.rawBytesPerLine);
        // Rounded up to whole bytes: 5 samples of 12 bits are 60 bits, so 8 bytes. The fast paths
        // do not check single reads and therefore need the whole row inside the source.
        const uint64_t rowEnd = rowStart + (perRow * bits + 7) / 8;
        if (bits == 12 && shift == 4 && rowEnd <= srcSize) {
            // Two samples in three bytes: the top 8 bits of each, which are
            // bits 12j + 4 to 12j + 11 of the row. Eight samples (twelve
            // bytes) at a time from two little-endian words, stored as one.
            const uint8_t* in = src + rowStart;
            uint64_t j = 0;
            for (; j + 8 <= perRow; j += 8, in += 12) {
                uint64_t lo, hi;
                std::memcpy(&lo, in, 8);      // bytes 0..7
                std::memcpy(&hi, in + 4, 8);  // bytes 4..11
                // Samples 0 to 4 have their top bits in lo at 4, 16, 28, 40 and 52. hi starts at
                // bit 32 of the group, which puts sample 5 (bit 64) at 32, sample 6 at 44 and
                // sample 7 at 56.
                const uint64_t out = ((lo >> 4) & 0xFF) | ((lo >> 16) & 0xFF) << 8 | ((lo >> 28) & 0xFF) << 16 |
                                     ((lo >> 40) & 0xFF) << 24 | ((lo >> 52) & 0xFF) << 32 |
                                     ((hi >> 32) & 0xFF) << 40 | ((hi >> 44) & 0xFF) << 48 | (hi >> 56) << 56;
                std::memcpy(dst, &out, 8);
                dst += 8;
            }
            for (; j + 2 <= perRow; j += 2, in += 3) {
                *dst++ = static_cast<uint8_t>((in[0] >> 4) | (in[1] << 4));
                *dst++ = in[2];
            }
            if (j < perRow) *dst++ = static_cast<uint8_t>((in[0] >> 4) | (in[1] << 4));
            continue;
        }
        uint64_t j = 0;
        if (bits == 10 && shift == 2 && rowEnd <= srcSize) {
            // Four samples in five bytes; the rest of the row below.
            const uint8_t* in = src + rowStart;
            for (; j + 4 <= perRow; j += 4, in += 5) {
                *dst++ = static_cast<uint8_t>((in[0] >> 2) | (in[1] << 6));
                *dst++ = static_cast<uint8_t>((in[1] >> 4) | (in[2] << 4));
                *dst++ = static_cast<uint8_t>((in[2] >> 6) | (in[3] << 2));
                *dst++ = in[4];
            }
        }
        // Serves other depths, the 10-bit remainder and rows cut off by the end of the source; j
        // goes on where the fast path stopped. With 10 bits and shift 2, sample 5 starts at bit
        // 50, which is byte 6, bit 2, so the word is shifted by 4.
        for (; j < perRow; ++j) {
            const uint64_t bit = j * bits;
            const uint64_t at = rowStart + bit / 8;
            uint32_t word = 0;
            if (at + 4 <= srcSize) {
                std::memcpy(&word, src + at, 4);  // little-endian machine
            } else {
                for (unsigned k = 0; k < 4 && at + k < srcSize; ++k) word |= uint32_t(src[at + k]) << (8 * k);
            }
            *dst++ = static_cast<uint8_t>(word >> ((bit % 8) + shift));
        }
    }
}

void ConvertWindow(const void* src, uint8_t* dst, uint64_t count, const ImageParameters& p, int lower, int upper,
                   std::vector<VN_HistogramData>* histograms) {
    // Equal limits return before the library call, so the histograms are not filled in this case.
    if (lower == upper) {
        std::memset(dst, 0, count);
        return;
    }
    VN_ConvertFrame_Params params;
    params.pSrc = const_cast<void*>(src);
    params.nSrcBits = static_cast<uint32_t>(p.bitsPerSample);
    params.nMin = lower;
    params.nMax = upper;
    params.pDst = dst;
    params.nPixels = count;
    params.nDstBits = 8;
    params.pHistograms = histograms;
    if (p.channelShift > 0)
        VN_ConvertFrame<unsigned short>(params);
    else
        VN_ConvertFrame<unsigned char>(params);
}

bool YuvToRgb(const void* raw, uint64_t rawSize, void* intermediate, uint64_t intermediateSize,
              const ImageParameters& p, unsigned layout) {
    if (p.dataSubtype != 2 && p.dataSubtype != 3) return false;
    if (p.dataSubtype == 2 && layout != 1 && layout != 2) return false;
    switch (p.bitsPerSample) {
    case 8:
        return frameConvYuvTyped(static_cast<const uint8_t*>(raw), rawSize, static_cast<uint8_t*>(intermediate),
                                 intermediateSize, p, layout);
    case 10:
    case 12:
    case 14:
    case 16:
        // The sizes come in bytes but the helper counts samples, hence the halves; an odd last
        // byte is ignored.
        return frameConvYuvTyped(static_cast<const uint16_t*>(raw), rawSize / 2,
                                 static_cast<uint16_t*>(intermediate), intermediateSize / 2, p, layout);
    default: return false;
    }
}

bool IsYuv(int dataType) { return frameConvIsYuv(dataType); }

// Steps by a full width, so it compares one column down the rows: size 12, width 4 and offset 1
// check bytes 5 and 9 against byte 1. When the first step already passes the end, nothing can
// differ and the result is true.
bool HorizontalPatternCheck(const uint8_t* buffer, uint64_t size, int width, int64_t offset) {
    if (!buffer || width < 1 || offset < 0 || uint64_t(offset) >= size) return false;
    const uint8_t first = buffer[offset];
    for (uint64_t at = uint64_t(offset) + uint64_t(width); at < size; at += uint64_t(width))
        if (buffer[at] != first) return false;
    return true;
}

void ConstructImage(const Buffers& b, const ImageParameters& p, int lower, int upper, unsigned yuvLayout,
                    std::vector<VN_HistogramData>* histograms) {
    const uint8_t* source = b.raw;
    uint64_t sourceSize = b.sizes.raw;
    if (frameConvIsYuv(p.dataType)) {
        // When the conversion is refused, the rendering buffer keeps its earlier content.
        if (!b.intermediate || !YuvToRgb(b.raw, b.sizes.raw, b.intermediate, b.sizes.intermediate, p, yuvLayout))
            return;
        source = b.intermediate;
        sourceSize = b.sizes.intermediate;
    } else if (p.dataType == DATA_TYPE_PLANAR && p.dataSubtype == 4) {
        // Nothing here fills the intermediate buffer for this format, so it must hold the samples
        // before the call.
        if (!b.intermediate) return;
        source = b.intermediate;
        sourceSize = b.sizes.intermediate;
    }
    // Packed rows ignore the value window and fill no histograms.
    if (p.packed) {
        UnpackRows(source, sourceSize, b.rendering, p);
        return;
    }
    // Never more samples than the source holds.
    const uint64_t count =
        std::min<uint64_t>(b.sizes.rendering, sourceSize / static_cast<uint64_t>(p.channelShift > 0 ? 2 : 1));
    // The rendering buffer takes one byte per sample, so its size is also a sample count; 1000
    // bytes of 16-bit source give at most 500.
    ConvertWindow(source, b.rendering, count, p, lower, upper, histograms);
}

}  // namespace FrameConversion
