#pragma once

// The image processing of the grabber library: what the picture window of the
// GUI program and applications use to show, correct and save frames.

#include "ConvertFrame.h"
#include "Debayer.h"
#include "FieldCorrection.h"
#include "FrameDisplay.h"
#include "FrameTranspose.h"
#include "ImageFiles.h"
#include "ImageProcExport.h"
#include "ImageProcResults.h"
#include "YUV2RGB.h"
