#pragma once

// The library's 16-bit pixel interface: how the samples of a frame are laid
// out. Read as one little-endian 16-bit number it is the numeric pixel code:
//
//   bits 0-3    data width    (_video_data_width)
//   bits 4-7    data subtype  (_video_data_subtype)
//   bits 8-15   data type     (_video_data_type)
//
// For the mono, planar, Bayer, RGB, RGBA, YUV and YCbCr families the code is
// the CoaXPress pixel-format code (0x0101 Mono 8-bit, 0x0312 Bayer GR 10-bit).
// The enumerations and the texts of their values are part of the interface.

#include <cstdint>

#include "VNFGLibExport.h"

typedef enum _video_data_width : uint8_t {
    DATA_WIDTH_UNKNOWN = 0,
    DATA_WIDTH_8BIT = 1,
    DATA_WIDTH_10BIT = 2,
    DATA_WIDTH_12BIT = 3,
    DATA_WIDTH_14BIT = 4,
    DATA_WIDTH_16BIT = 5,
} VIDEO_DATA_WIDTH;

typedef enum _video_data_type : uint8_t {
    DATA_TYPE_RAW = 0,
    DATA_TYPE_MONO = 1,
    DATA_TYPE_PLANAR = 2,
    DATA_TYPE_BAYER = 3,
    DATA_TYPE_RGB = 4,
    DATA_TYPE_RGBA = 5,
    DATA_TYPE_YUV = 6,
    DATA_TYPE_YCBCR601 = 7,
    DATA_TYPE_YCBCR709 = 8,
    DATA_TYPE_INVALID = 255,
} VIDEO_DATA_TYPE;

// A subtype is read by the data type it goes with: planes for planar data,
// the first two pixels of the first line for Bayer data, the sampling for
// YUV and YCbCr data.
typedef enum _video_data_subtype : uint8_t {
    DATA_SUBTYPE_NONE = 0,
    DATA_SUBTYPE_PLANAR_RY = 1,
    DATA_SUBTYPE_PLANAR_GUCB = 2,
    DATA_SUBTYPE_PLANAR_BVCR = 3,
    DATA_SUBTYPE_BAYER_GR = 1,
    DATA_SUBTYPE_BAYER_RG = 2,
    DATA_SUBTYPE_BAYER_GB = 3,
    DATA_SUBTYPE_BAYER_BG = 4,
    DATA_SUBTYPE_YUV_411 = 1,
    DATA_SUBTYPE_YUV_422 = 2,
    DATA_SUBTYPE_YUV_444 = 3,
    DATA_SUBTYPE_YCBCR_411 = 1,
    DATA_SUBTYPE_YCBCR_422 = 2,
    DATA_SUBTYPE_YCBCR_444 = 3,
    DATA_SUBTYPE_INVALID = 15,
} VIDEO_DATA_SUBTYPE;

// How packed samples are aligned in a line.
typedef enum _packed_data_mode : uint32_t {
    PACKED_DATA_MODE_UNPACKED = 0,
    PACKED_DATA_MODE_LINE32ALIGNED = 1,
    PACKED_DATA_MODE_LINE32ALIGNED_REVERSE = 3,
} PACKED_DATA_MODE;

// Where a Bayer frame is turned into colour.
typedef enum _debayer_mode : uint32_t {
    DEBAYER_HW_3X3 = 0,
    DEBAYER_HW_3X2 = 2,
    DEBAYER_SOFTWARE = 256,
} DEBAYER_MODE;

typedef enum _deinterlacing_mode : uint32_t {
    DEINTERLACING_OFF = 0,
    DEINTERLACING_LINEDUP = 1,
    DEINTERLACING_WEAVE = 2,
} DEINTERLACING_MODE;

#pragma pack(push, 1)
typedef struct _VIDEO_PIXELIF {
    uint8_t data_width : 4;    // _video_data_width
    uint8_t data_subtype : 4;  // _video_data_subtype
    uint8_t data_type;         // _video_data_type
} VIDEO_PIXELIF;
#pragma pack(pop)
static_assert(sizeof(_VIDEO_PIXELIF) == 2, "the pixel interface is two bytes");

// The text of each value; "<Invalid value>" for a value the enumeration lacks.
VNFG_API const char* VIDEO_DATA_WIDTH_2_String(int value);
VNFG_API const char* VIDEO_DATA_TYPE_2_String(int value);
VNFG_API const char* VIDEO_DATA_SUBTYPE_2_String(int value);
VNFG_API const char* PACKED_DATA_MODE_2_String(int value);
VNFG_API const char* DEBAYER_MODE_2_String(int value);
VNFG_API const char* DEINTERLACING_MODE_2_String(int value);
