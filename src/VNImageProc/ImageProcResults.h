#pragma once

// Results of the image-processing unit beside the FGSTATUS values.

#include <cstdint>

// The YUV configuration file could not be read.
constexpr uint32_t VN_RESULT_IMAGEPROC_FILE_READ_ERROR = 0x3006002;
// The YUV configuration file is no JSON, or the initialisation record has a
// version this unit does not know.
constexpr uint32_t VN_RESULT_IMAGEPROC_INVALID_CONFIG = 0x3006004;
// VN_YUV2RGB was asked for a video data type that is no YUV or YCbCr type.
constexpr uint32_t VN_RESULT_IMAGEPROC_UNSUPPORTED_DATA_TYPE = 0x3006006;
// Every explicit-matrix VN_YUV2RGB returns this.
constexpr uint32_t VN_RESULT_IMAGEPROC_YUV_CONVERTED = 0x6006000;
