#pragma once

// The synthetic frames of the simulator's test patterns. A frame is `width`
// columns by `height` lines of `components` samples per pixel, stored
// component after component, pixel after pixel, line after line, without
// gaps. Samples are bytes when the pixel interface's data width is 8 bits,
// 16-bit words otherwise. Components 0 to 2 carry the pattern's value, a
// fourth and fifth component (alpha) are written at full scale.
//
// Every generator takes the largest value `maximum` of the sample range and
// a mode: 0.0 for the spread form, which stretches the ramp once over the
// frame, anything else for the wrap form, which starts at `offset` and wraps
// to 0 past `maximum` (used when the frame is wider than the value range).
// The caller provides a buffer of width x height x components samples.

#include <atomic>
#include <cstdint>

#include "VideoPixelIF.h"

// Sample layout of a pixel interface.
struct PatternSamples {
    bool bytes;          // one byte per sample, else one 16-bit word
    uint32_t bits;       // 8 to 16; 0 for an unknown width code
    uint32_t maximum;    // 2^bits - 1; 0 for an unknown width code
    uint32_t fullScale;  // 0xFF or 0xFFFF
};
PatternSamples SamplesOf(const VIDEO_PIXELIF& pixelIf);

// Horizontal grey ramp; every line equals the first. The first frame of the
// process logs the value of each column.
void generate_xramp(VIDEO_PIXELIF pixelIf, void* buffer, uint8_t components, uint32_t width, uint32_t height,
                    uint32_t offset, uint32_t maximum, double mode);
// Horizontal ramp in four bands of height / 4 lines: grey, then the first,
// second and third component alone. One component: the grey ramp.
void generate_xramp_color(VIDEO_PIXELIF pixelIf, void* buffer, uint8_t components, uint32_t width, uint32_t height,
                          uint32_t offset, uint32_t maximum, double mode);
// Diagonal grey ramp along x + y.
void generate_xyramp(VIDEO_PIXELIF pixelIf, void* buffer, uint8_t components, uint32_t width, uint32_t height,
                     uint32_t offset, uint32_t maximum, double mode);
// Diagonal ramp in four bands along the anti-diagonal. One component: the
// grey diagonal ramp.
void generate_xyramp_color(VIDEO_PIXELIF pixelIf, void* buffer, uint8_t components, uint32_t width, uint32_t height,
                           uint32_t offset, uint32_t maximum, double mode);

// Whether the first ramp frame of the process was generated (its column
// values are logged only until then).
std::atomic<bool>& ColorsPrinted();
