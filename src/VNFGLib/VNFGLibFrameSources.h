#pragma once

// Frames prepared in host memory for the camera-simulator board and for
// grabbers without hardware: every buffer of a stream is filled with a test
// pattern or from image and raw files. Meant for a stream that does not
// acquire; the calls take no stream lock.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

namespace cv {
class Mat;
}

// Fills every buffer of the stream with a pattern: 0 horizontal grey ramp,
// 1 horizontal colour bands, 2 vertical grey ramp, 3 vertical colour bands,
// 4 diagonal grey ramp, 5 diagonal colour bands, 6 a solid colour of one
// value per component (`color`, read for pattern 6 only). The ramps move from
// buffer to buffer unless the camera's "VideoSourceMovingFrames" is false.
// FGSTATUS_WRONG_PARAMETER_TYPE for raw data, FGSTATUS_UNSUPPORTED_PARAMETER_TYPE
// for planar and YUV data, FGSTATUS_INVALID_VALUE for a pattern above 6; the
// handle-check statuses for a bad stream or camera.
VNFG_API FGSTATUS VNFG_LoadPatternData(STREAM_HANDLE stream, uint32_t pattern, uint16_t* color);

// Fills every buffer of the stream from `path`: one image file (any format
// the image decoder reads) repeated, one raw file (extension "raw", any
// letter case) cut into frames of the stream's frame size, or, when the path
// is a folder, its files whose extension is exactly `extension` (without the
// '.') in name order, repeated until every buffer is filled. A relative path
// is taken from the folder of the values file the grabber last loaded.
// `frameCount` is only logged. The path is opened as given; nothing else is
// run or expanded.
VNFG_API FGSTATUS VNFG_LoadFileData(STREAM_HANDLE stream, const char* path, const char* extension, uint32_t frameCount);

// Circular shift of the columns of `source` to the right by `shift` into
// `destination` (a negative shift moves them left).
VNFG_API void shiftCol(cv::Mat& destination, const cv::Mat& source, int shift);
