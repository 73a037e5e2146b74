#pragma once

// How much of a camera's link capacity its current image settings need at a
// frame rate: width x height x bytes a pixel x frame rate against the
// connections and bit rate of the camera's connection configuration.

#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// The share in percent, 100 at most; 0 for a bit-rate code without a known
// capacity or a camera whose settings cannot be read; 12294 (the status
// FGSTATUS_CONFIG_NOT_LOADED as a number) for a pixel format whose
// subtype has no pixel size.
VNFG_API float check_bandwidth_utilization(CAMHANDLE camera, double frameRate);
