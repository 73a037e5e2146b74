#pragma once

// Invalidation of every node of a node map.

#include <cstdint>

#include "FGStatus.h"
#include "GenApi.h"
#include "VNFGLibExport.h"

// Invalidates the cached value of every node of the map (a null map or one
// without nodes: nothing). A node whose invalidation fails is logged; after
// "XML_Parameters.InvalidateBreakAfterErrors" failures (read at load, default
// 10) the walk stops. Nothing is thrown.
VNFG_API void InvalidateAllNodes(const GenApi::CNodeMapRef* map);

// Invalidates every node of the grabber's (camera index N and above) or a
// camera's node maps. FGSTATUS_OK.
VNFG_API FGSTATUS InvalidateParameters(uint8_t grabberIndex, uint8_t cameraIndex);
