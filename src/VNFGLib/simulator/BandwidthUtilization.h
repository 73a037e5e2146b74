#pragma once

// How much of a camera's link capacity its current image settings need.

#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// The share, in percent, of the camera's link capacity that frames of its
// current Width, Height and PixelFormat take at `frameRate` frames per
// second: 100.0 when they need all of it or more; 0.0 when the link's
// bit-rate code is not one of the known CoaXPress speeds (or the camera's
// link configuration cannot be read); 12294.0 (FGSTATUS_CONFIG_NOT_LOADED as
// a number) for a YUV or YCbCr format of an unknown sampling.
VNFG_API float check_bandwidth_utilization(CAMHANDLE camera, double frameRate);

#ifdef __cplusplus
}
#endif
