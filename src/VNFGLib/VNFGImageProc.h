#pragma once

// The image processing of the grabber library: the calls of src/VNImageProc
// and those that need an open camera.

#include "VNFGLibExport.h"
#include "VN_ImageProc.h"

// Shows a frame of an open camera: its size comes from the camera's Width and
// Height, its depth and channels from its PixelFormat (8- and 16-bit samples
// only). FGSTATUS_INVALID_VALUE for a feature that cannot be read or a format
// the display cannot take; FGSTATUS_CONFIG_NOT_LOADED for a YUV or YCbCr
// format without a valid sampling; the status of a failed pixel-format
// decoding.
VNFG_API FGSTATUS VN_ShowFrameImage(unsigned char* data, unsigned int camHandle,
                                    VN_ShowFrameImage_UserParams* userParams);
