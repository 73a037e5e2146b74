#pragma once

// The software demosaicing of a stream's Bayer frames: chosen when the
// stream's frame geometry is computed, run when the application asks for a
// frame's memory.

#include <memory>

#include "VNFGLibExport.h"
#include "streams/ImageBufferDetails.h"

struct DebayerConversion;
class VNFrameMemoryDescriptor;

// The conversion of a stream with these details: null unless the debayer
// mode is DEBAYER_SOFTWARE and the camera's data type is Bayer with a
// pattern that has a conversion to RGB. Its source image is width /
// horizontal decimation columns by height x segments / vertical decimation
// rows of 8-bit (8-bit data width) or 16-bit samples; null as well when a
// side is 0 or above 2^31 - 1.
VNFG_API std::shared_ptr<DebayerConversion> MakeDebayerConversion(const ImageBufferDetails& details);

// Demosaics `frame` with the stream's conversion into the stream's own RGB
// image and returns its first byte; null for a handle that names no live
// stream, a stream without conversion or a frame without memory. The image
// is overwritten by the stream's next conversion.
VNFG_API unsigned char* Convert_BAYER_to_RGB(unsigned int streamHandle,
                                             const std::shared_ptr<VNFrameMemoryDescriptor>& frame);
