#pragma once

// Values files: grabber and camera features applied from a JSON file in
// order, with the history of applied parameters.

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// Applies the values file `file` to the grabber (camera 255) or a camera.
VNFG_API FGSTATUS LoadConfigurationValues(FGHANDLE grabber, CAMHANDLE camera, const char* file);
