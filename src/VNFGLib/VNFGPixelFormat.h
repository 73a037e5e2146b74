#pragma once

// Pixel formats in the library's three vocabularies: the names and 32-bit
// values of the GenICam Pixel Format Naming Convention (PFNC) that cameras
// report in their PixelFormat feature, the 16-bit CoaXPress pixel-format code
// of older cameras, and the library's numeric pixel code (_VIDEO_PIXELIF,
// VideoPixelIF.h), which has the CoaXPress code's layout.

#include <GenApi.h>

#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VideoPixelIF.h"

// One entry of the pixel-format list.
struct PixelFormatListEntry {
    // The format's samples arrive packed.
    bool bPacked;
    // Numeric pixel code of the format (fits 16 bits).
    int64_t nCode;
    // What lookups compare: a CoaXPress code or a PFNC value.
    int64_t nValue;
    // Mostly lower case; PFNC names with capitals ("mono10Packed") are kept as
    // written and so are found by value only.
    std::string sName;
};

constexpr size_t PIXEL_FORMAT_LIST_SIZE = 260;

// The table behind every pixel-format lookup. Lookups stop at the first
// match, so the order is part of the table: raw rows, then per family the
// CoaXPress rows (value = code, packed) before the PFNC rows. Filled when
// the library loads.
VNFG_API extern PixelFormatListEntry PixelFormatList[PIXEL_FORMAT_LIST_SIZE];

// The packed flag of the first entry whose value is `value`; true when no
// entry has it.
VNFG_API bool VNLIB_PixelFormatIsPacked(long value);

// The name of the first entry whose value is `value`, cut just after its
// first depth text "8", "10", "12", "14" or "16" (tried in this order):
// "mono10packed" gives "mono10", "rgb8_planar" "rgb8". Empty when no entry has
// the value. The results name the entries of the grabber's
// PixelIFTransformEnable enumeration.
VNFG_API std::string VNLIB_PixelFormatVal2Name(long value);

// The numeric code's low byte goes to the pixel interface's first byte (data
// width and subtype), bits 8 to 15 to its second (data type).
VNFG_API void VNLIB_PixelFormatNumeric_2_PixelIf(int code, _VIDEO_PIXELIF* pif);
// The two bytes of the pixel interface as one number, the first byte low.
VNFG_API int VNLIB_PixelIf_2_PixelFormatNumeric(_VIDEO_PIXELIF* pif);

// Decodes a PixelFormat enumeration node. The camera value is the node's
// integer value; the numeric code is that of the first list entry whose name
// equals the current entry's symbolic name in lower case, else of the first
// whose value is the camera value, else the camera value itself (logged as
// an error). Any output may be null. Returns 0; GenICam exceptions reach the
// caller.
VNFG_API int VNLIB_DecodePixelFormat(GenApi::CEnumerationPtr node, _VIDEO_PIXELIF* pif, int* pNumeric,
                                     int* pCameraValue);

// Decodes the PixelFormat feature of an open camera. FGSTATUS_OK;
// FGSTATUS_UNKNOWN_HANDLE, FGSTATUS_CAMERA_NOT_OPENED or
// FGSTATUS_CAMERA_NOT_CONNECTED for the handle; FGSTATUS_INVALID_VALUE when
// the camera has no PixelFormat enumeration; FGSTATUS_GENICAM_EXCEPTION when
// the node map raises one (kept as the grabber's last error).
VNFG_API FGSTATUS VNFG_DecodePixelFormat(CAMHANDLE camHandle, _VIDEO_PIXELIF* pif, int* pNumeric, int* pCameraValue);

// Selects the grabber's PixelIFTransformEnable entry for a camera pixel
// format (a PFNC value or CoaXPress code; when the list does not know it, the
// camera's current format) and sets the grabber's PixelFormat to Normal. A
// format without an entry ends with the mask 0 and the failure status.
VNFG_API FGSTATUS SetGrabberPixelFormatEnableMask(CAMHANDLE camHandle, long pixelFormatValue);
