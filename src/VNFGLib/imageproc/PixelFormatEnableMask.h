#pragma once

// SetGrabberPixelFormatEnableMask through a given feature access.

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

class PixelFeatureAccess;

VNFG_API FGSTATUS SetPixelFormatEnableMask(PixelFeatureAccess& access, CAMHANDLE camHandle, long pixelFormatValue);
