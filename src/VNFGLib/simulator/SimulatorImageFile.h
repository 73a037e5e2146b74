#pragma once

// One image file as the content of one frame buffer of a simulator stream:
// decoded as stored, resized to the stream's frame, scaled to its sample
// depth and converted to its colour order.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VideoPixelIF.h"

// The simulator statuses of the image loading.
namespace SimulatorImageStatus {
constexpr FGSTATUS kCannotLoadImageFile = static_cast<FGSTATUS>(0x200A);  // CSSTATUS_CANNOT_LOAD_IMAGE_FILE
constexpr FGSTATUS kNoColorConversion = static_cast<FGSTATUS>(0x2014);    // also: the image is not one block
constexpr FGSTATUS kNoDepthConversion = static_cast<FGSTATUS>(0x2015);
}  // namespace SimulatorImageStatus

// (OpenCV matrix type, video data type) -> OpenCV colour-conversion code;
// COLOR_COLORCVT_MAX (143) means the image is taken as it is.
using SimulatorColorKey = std::pair<int, _video_data_type>;
VNFG_API extern const std::map<SimulatorColorKey, int> colorConversionMapNew_Tessaro;

// The OpenCV name of a matrix type, such as "8UC3" for 16.
VNFG_API std::string cvMatType2str(int type);

// Loads the image at `path` into the buffer at position `bufferIndex` of the
// stream's frame map, copying at most `size` bytes (and no more than the
// image and the buffer hold). `*loaded` is 0 on entry and 1 on success
// (also when the stream has no buffer at that position: nothing is copied).
// `flag` is not used. FGSTATUS_OK; 0x200A when the file does not decode;
// 0x2014 or 0x2015 when the image cannot be brought to the stream's format.
VNFG_API FGSTATUS LoadSingleImageFile(STREAM_HANDLE stream, const char* path, uint64_t size, int32_t bufferIndex,
                                      int32_t flag, int* loaded);
