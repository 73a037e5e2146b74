#pragma once

// The grabber library's interface: everything an application includes.

#include "FGCallFlags.h"
#include "FGStatus.h"
#include "InfoValue.h"
#include "NodeDescriptor.h"
#include "NodesHistory.h"
#include "VNFGCameraInfo.h"
#include "VNFGLibExport.h"
#include "VNFGLibBoardAccess.h"
#include "VNFGLibCamera.h"
#include "VNFGImageProc.h"
#include "VNFGLibGrabber.h"
#include "VNFGLibInit.h"
#include "VNFGLibParameterQueries.h"
#include "VNFGLibParameters.h"
#include "VNFGLibService.h"
#include "VNFGLibStream.h"
#include "VNFGLibTypes.h"
#include "VNFGPixelFormat.h"
#include "VNFG_FilteredRange.h"
#include "VideoPixelIF.h"
