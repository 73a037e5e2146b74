#pragma once

// VN_ShowFrameImage for a frame of an open camera, through a given feature
// access.

#include "FGStatus.h"
#include "FrameDisplay.h"
#include "VNFGLibExport.h"

class PixelFeatureAccess;

VNFG_API FGSTATUS ShowCameraFrame(PixelFeatureAccess& access, unsigned char* data, unsigned int camHandle,
                                  VN_ShowFrameImage_UserParams* userParams);
