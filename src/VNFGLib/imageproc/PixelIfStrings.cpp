// The texts of the pixel-interface enumerations.

#include "VideoPixelIF.h"

namespace {

// Each function maps the number of one pixel-interface enumeration to the spelling of its
// enumerator through a switch, and falls back to this shared text for a number it does not list.
// The functions keep no state and return string literals, which stay valid for the whole run and
// must not be freed.
constexpr const char* kInvalid = "<Invalid value>";

}  // namespace

// Takes an int rather than the enumeration, so a raw number, for instance one read from a bit
// field, can be passed; unlisted ones give kInvalid and not null.
const char* VIDEO_DATA_WIDTH_2_String(int value) {
    switch (value) {
    case DATA_WIDTH_UNKNOWN: return "DATA_WIDTH_UNKNOWN";
    case DATA_WIDTH_8BIT: return "DATA_WIDTH_8BIT";
    case DATA_WIDTH_10BIT: return "DATA_WIDTH_10BIT";
    case DATA_WIDTH_12BIT: return "DATA_WIDTH_12BIT";
    case DATA_WIDTH_14BIT: return "DATA_WIDTH_14BIT";
    case DATA_WIDTH_16BIT: return "DATA_WIDTH_16BIT";
    default: return kInvalid;
    }
}

const char* VIDEO_DATA_TYPE_2_String(int value) {
    switch (value) {
    case DATA_TYPE_RAW: return "DATA_TYPE_RAW";
    case DATA_TYPE_MONO: return "DATA_TYPE_MONO";
    case DATA_TYPE_PLANAR: return "DATA_TYPE_PLANAR";
    case DATA_TYPE_BAYER: return "DATA_TYPE_BAYER";
    case DATA_TYPE_RGB: return "DATA_TYPE_RGB";
    case DATA_TYPE_RGBA: return "DATA_TYPE_RGBA";
    case DATA_TYPE_YUV: return "DATA_TYPE_YUV";
    case DATA_TYPE_YCBCR601: return "DATA_TYPE_YCBCR601";
    case DATA_TYPE_YCBCR709: return "DATA_TYPE_YCBCR709";
    // A listed value with a text of its own, distinct from the "<Invalid value>" given for
    // unlisted numbers.
    case DATA_TYPE_INVALID: return "DATA_TYPE_INVALID";
    default: return kInvalid;
    }
}

// A subtype's meaning depends on the data type; the text names all of them.
const char* VIDEO_DATA_SUBTYPE_2_String(int value) {
    switch (value) {
    case DATA_SUBTYPE_NONE: return "DATA_SUBTYPE_NONE";
    // Plain numbers serve as labels from 1 to 3 because several enumerators stand for the same
    // number, and a switch does not accept equal labels twice.
    case 1: return "DATA_SUBTYPE_PLANAR_RY/DATA_SUBTYPE_BAYER_GR/DATA_SUBTYPE_YUV_411/DATA_SUBTYPE_YCBCR_411";
    case 2: return "DATA_SUBTYPE_PLANAR_GUCB/DATA_SUBTYPE_BAYER_RG/DATA_SUBTYPE_YUV_422/DATA_SUBTYPE_YCBCR_422";
    case 3: return "DATA_SUBTYPE_PLANAR_BVCR/DATA_SUBTYPE_BAYER_GB/DATA_SUBTYPE_YUV_444/DATA_SUBTYPE_YCBCR_444";
    case DATA_SUBTYPE_BAYER_BG: return "DATA_SUBTYPE_BAYER_BG";
    case DATA_SUBTYPE_INVALID: return "DATA_SUBTYPE_INVALID";
    default: return kInvalid;
    }
}

const char* PACKED_DATA_MODE_2_String(int value) {
    switch (value) {
    case PACKED_DATA_MODE_UNPACKED: return "PACKED_DATA_MODE_UNPACKED";
    case PACKED_DATA_MODE_LINE32ALIGNED: return "PACKED_DATA_MODE_LINE32ALIGNED";
    case PACKED_DATA_MODE_LINE32ALIGNED_REVERSE: return "PACKED_DATA_MODE_LINE32ALIGNED_REVERSE";
    default: return kInvalid;
    }
}

const char* DEBAYER_MODE_2_String(int value) {
    switch (value) {
    case DEBAYER_HW_3X3: return "DEBAYER_HW_3X3";
    case DEBAYER_HW_3X2: return "DEBAYER_HW_3X2";
    case DEBAYER_SOFTWARE: return "DEBAYER_SOFTWARE";
    default: return kInvalid;
    }
}

const char* DEINTERLACING_MODE_2_String(int value) {
    switch (value) {
    case DEINTERLACING_OFF: return "DEINTERLACING_OFF";
    case DEINTERLACING_LINEDUP: return "DEINTERLACING_LINEDUP";
    case DEINTERLACING_WEAVE: return "DEINTERLACING_WEAVE";
    default: return kInvalid;
    }
}
