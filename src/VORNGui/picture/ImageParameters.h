// How the frames of a picture source are laid out: read from the source's
// pixel-format code and grabber features (Width, Height, PackedDataMode,
// XRGB8888, decimation, segments, the colour-channel value window), with
// the buffer sizes a window derives from it.
//
// Pixel-format code: bits 0-3 the data width (1 8 bits .. 5 16 bits), bits
// 4-7 the subtype, bits 8-15 the data type (1 mono, 2 planar, 3 Bayer, 4 RGB,
// 5 RGBA, 6 YUV, 7 YCbCr 601, 8 YCbCr 709).
#ifndef VORNGUI_PICTURE_IMAGEPARAMETERS_H
#define VORNGUI_PICTURE_IMAGEPARAMETERS_H

#include <cstdint>

class PictureWindowModel;

struct ImageParameters {
    int imageFormat = 0;  // QImage::Format of the rendering buffer: 3, 13 or 16
    int width = -1;       // shown pixels per row (after decimation)
    int height = -1;      // shown rows (after decimation, times the segments)
    bool packed = false;
    bool xrgb8888 = false;
    int bitsPerSample = 8;
    int rawComponents = 1;
    int64_t rawSampleCount = 0;
    int renderedComponents = 1;
    int channelShift = 0;
    int rawBytesPerLine = 0;
    int renderedBytesPerLine = 0;
    int64_t decimationHorizontal = 1;
    int64_t decimationVertical = 1;
    int64_t transformationFormat = 0;
    int dataType = 0;
    int dataSubtype = 0;
    int64_t minimumValue = -1;
    int64_t maximumValue = -1;
    int64_t segmentsPerBuffer = 1;

    // The fields that decide whether a window still fits its source.
    bool sameLayout(const ImageParameters& o) const;
};

// The byte counts of a window's three buffers (64-bit: large frames do not
// wrap).
struct ImageBufferSizes {
    uint64_t rendering = 0;
    uint64_t raw = 0;
    uint64_t intermediate = 0;
    int bytesPerSample = 1;
};

// Fills `p` from the source; false (with an error system message) when the
// pixel format cannot be had or its data type is not supported.
bool RetrieveImageParameters(PictureWindowModel& model, ImageParameters& p);
ImageBufferSizes ComputeImageBufferSizes(const ImageParameters& p);

#endif
