#pragma once

// The two small maps that image handling consults: which OpenCV colour
// conversion turns a Bayer pattern into RGB, and how an image of a given
// OpenCV depth is scaled to a data width.

#include <map>
#include <tuple>
#include <utility>

#include "VNFGLibExport.h"
#include "VideoPixelIF.h"

// (source type, source subtype, destination type) -> OpenCV conversion code.
// A key that is missing means no software conversion.
using ColorConversionKey = std::tuple<_video_data_type, _video_data_subtype, _video_data_type>;
VNFG_API extern const std::map<ColorConversionKey, int> colorConversionMap;

// (OpenCV depth of a decoded image, target data width) -> (OpenCV type to
// convert to, or -1 for no conversion; scale factor). A user converts the
// image with the type and scale (offset 0) unless the type is -1.
using DepthConversionKey = std::pair<int, _video_data_width>;
using DepthConversion = std::pair<int, double>;
VNFG_API extern const std::map<DepthConversionKey, DepthConversion> DepthConversionMap;
