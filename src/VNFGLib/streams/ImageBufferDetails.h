#pragma once

// The frame geometry of a stream: what the grabber's and the camera's
// features say about a frame and how large it is in host memory. A plain
// record, filled by FillImageBufferDetails, compared and copied whole.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VideoPixelIF.h"

// The image-processing block's configuration: the last four fields of the
// details taken together.
struct DEBAYER_INFO {
    uint32_t pixelInterface;
    uint32_t rowsPerSection;
    uint32_t samplesPerSectionLine;
    uint32_t segmentsPerBuffer;
};
static_assert(sizeof(DEBAYER_INFO) == 16, "four words");

struct ImageBufferDetails {
    uint32_t dmaChannel = 0xFFFFFFFF;
    uint32_t channelMask = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t XOffset = 0;
    uint32_t YOffset = 0;
    uint32_t SegmentsPerBuffer = 0;
    uint32_t buffSegmentSections = 1;
    uint32_t buffHorizontalSections = 1;
    bool multiChannel = false;
    VIDEO_PIXELIF pixelIF{};
    uint32_t m_pixelIFNumeric = 0;
    uint32_t PixelFormatCameraParamValue = 0;
    bool bUnpackedPixelIF = false;
    uint32_t tapGeometry = 0;
    uint32_t reserved[3] = {0, 0xFFFFFFFF, 0};
    uint32_t DeinterlacingMode = 0;
    uint32_t ScanMode = 0;
    bool TransformFlag = false;
    uint32_t Transform_PixelIFNumeric = 0;
    VIDEO_PIXELIF Transform_PixelIF{};
    uint32_t PackedMode = 0;
    uint32_t DebayerMode = 0;
    bool XRGBFlag = false;
    uint32_t DecimationVertical = 0;
    uint32_t DecimationHorizontal = 0;
    uint64_t frameSize = 0;
    uint64_t alignedFrameSize = 0;
    uint64_t rows = 0;
    uint64_t rowSize = 0;
    uint32_t nColors = 1;
    DEBAYER_INFO debayer{};  // output pixel interface, rows and columns per section, segments copy
};

// The inputs of the geometry, as the features give them.
struct FrameGeometryInput {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t segmentsPerBuffer = 1;
    VIDEO_PIXELIF pixelIF{};
    bool unpacked = true;
    uint32_t packedMode = 0;
    bool transform = false;
    VIDEO_PIXELIF transformPixelIF{};
    bool xrgb = false;
    bool imageProcessing = false;
    bool tenGigE = false;
    uint32_t decimationVertical = 1;
    uint32_t decimationHorizontal = 1;
    uint32_t horizontalSections = 1;
    uint32_t segmentSections = 1;
    uint32_t sizeIncrement = 16;
};

// Colour components per pixel of a pixel interface; FGSTATUS_CONFIG_NOT_LOADED
// for a YUV subtype other than 1 to 3, FGSTATUS_WRONG_PARAMETER_TYPE for a
// data type above 8.
VNFG_API FGSTATUS ColourCount(const VIDEO_PIXELIF& pif, uint32_t* colours);

// Computes the geometry fields of `details` from `input` (rows, row size,
// frame sizes, colour count, decimations, image-processing fields). A zero
// width, height, decimation, section count or colour count is refused with
// FGSTATUS_INVALID_VALUE before anything is divided.
VNFG_API FGSTATUS ComputeFrameGeometry(const FrameGeometryInput& input, ImageBufferDetails& details);

struct FGSTREAM;

// Reads the features of the stream's grabber and camera into `details` (a
// fresh record); the stream itself is left as it is.
VNFG_API FGSTATUS FillImageBufferDetails(STREAM_HANDLE stream, ImageBufferDetails& details, uint32_t sizeIncrement);
// Makes `details` the stream's geometry: the details, the frame size (their
// aligned frame size) and the image descriptions the frame calls read.
VNFG_API void AdoptImageBufferDetails(FGSTREAM& stream, const ImageBufferDetails& details);
// Adopts new geometry into the stream when the stream allows it (its
// buffer-parameter check is on and it does not acquire) and its size differs.
VNFG_API FGSTATUS StreamUpdateBufferParameters(STREAM_HANDLE stream, uint64_t newBufferSize,
                                               const ImageBufferDetails& details);
