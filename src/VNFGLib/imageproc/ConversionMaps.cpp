/*
 * Holds the two constant lookup tables behind colour and depth conversion of images. Both are
 * filled during static initialization, so initializers of static objects elsewhere must not rely
 * on them. As examples, an 8-bit sample of 200 becomes 800 for 10 bits (times 4), and a 16-bit
 * sample of 32768 becomes 2048 for 12 bits (divided by 16).
 */
#include "imageproc/ConversionMaps.h"

#include <opencv2/imgproc.hpp>

namespace {

// Must be negative, because 0 is a real OpenCV type, CV_8U.
constexpr int kNoConversion = -1;

}  // namespace

// The results have OpenCV's blue, green, red channel order. The map is const, so look keys up with
// find and handle a miss.
const std::map<ColorConversionKey, int> colorConversionMap{
    {{DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_BG, DATA_TYPE_RGB}, cv::COLOR_BayerBG2BGR},
    {{DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_GB, DATA_TYPE_RGB}, cv::COLOR_BayerGB2BGR},
    {{DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_RG, DATA_TYPE_RGB}, cv::COLOR_BayerRG2BGR},
    {{DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_GR, DATA_TYPE_RGB}, cv::COLOR_BayerGR2BGR},
};

// 8-bit sources widen by the bits they lack, 16-bit ones narrow by the bits
// they have too many; 32-bit and floating-point images are converted only to
// 16 bits, unscaled.
const std::map<DepthConversionKey, DepthConversion> DepthConversionMap{
    {{CV_8U, DATA_WIDTH_8BIT}, {kNoConversion, 1.0}},   {{CV_8S, DATA_WIDTH_8BIT}, {kNoConversion, 1.0}},
    {{CV_16U, DATA_WIDTH_8BIT}, {CV_8U, 1.0 / 256}},    {{CV_16S, DATA_WIDTH_8BIT}, {CV_8U, 1.0 / 256}},
    {{CV_8U, DATA_WIDTH_10BIT}, {CV_16U, 4.0}},         {{CV_8S, DATA_WIDTH_10BIT}, {CV_16U, 4.0}},
    {{CV_16U, DATA_WIDTH_10BIT}, {CV_16U, 1.0 / 64}},   {{CV_16S, DATA_WIDTH_10BIT}, {CV_16U, 1.0 / 64}},
    {{CV_8U, DATA_WIDTH_12BIT}, {CV_16U, 16.0}},        {{CV_8S, DATA_WIDTH_12BIT}, {CV_16U, 16.0}},
    {{CV_16U, DATA_WIDTH_12BIT}, {CV_16U, 1.0 / 16}},   {{CV_16S, DATA_WIDTH_12BIT}, {CV_16U, 1.0 / 16}},
    {{CV_8U, DATA_WIDTH_14BIT}, {CV_16U, 64.0}},        {{CV_8S, DATA_WIDTH_14BIT}, {CV_16U, 64.0}},
    {{CV_16U, DATA_WIDTH_14BIT}, {CV_16U, 0.25}},       {{CV_16S, DATA_WIDTH_14BIT}, {CV_16U, 0.25}},
    {{CV_8U, DATA_WIDTH_16BIT}, {CV_16U, 256.0}},       {{CV_8S, DATA_WIDTH_16BIT}, {CV_16U, 256.0}},
    {{CV_16U, DATA_WIDTH_16BIT}, {kNoConversion, 1.0}}, {{CV_16S, DATA_WIDTH_16BIT}, {CV_16U, 1.0}},
    {{CV_32S, DATA_WIDTH_16BIT}, {CV_16U, 1.0}},        {{CV_32F, DATA_WIDTH_16BIT}, {CV_16U, 1.0}},
    {{CV_64F, DATA_WIDTH_16BIT}, {CV_16U, 1.0}},
};
