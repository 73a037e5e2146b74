#pragma once

// Transposition of a frame, used when test patterns are laid out: the frame
// of rows x cols pixels becomes one of cols x rows pixels, pixel (r, c) moving
// to (c, r), with no flip afterwards.

#include "VideoPixelIF.h"

// Samples are bytes when the pixel interface's data width is 8 bits, 16-bit
// values otherwise; `channels` samples make a pixel. Returns true.
bool RotateCW90(const _VIDEO_PIXELIF& pixelIf, unsigned short channels, unsigned int rows, unsigned int cols,
                unsigned char* src, unsigned char* dst);
