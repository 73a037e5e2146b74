#pragma once

// The steps of VNFG_DecodePixelFormat after the camera check, on a node map.

#include <GenApi.h>

#include <string>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VideoPixelIF.h"

// Decodes the node map's "PixelFormat" enumeration. FGSTATUS_OK;
// FGSTATUS_INVALID_VALUE without a node map, without the node, for a node
// that is no enumeration or for an exception that is no GenICam one;
// FGSTATUS_GENICAM_EXCEPTION for a GenICam exception, whose description and
// full text go to *lastError and *lastErrorFull (each when not null) when it
// was raised by the decoding.
VNFG_API FGSTATUS DecodeCameraPixelFormat(GenApi::INodeMap* nodeMap, _VIDEO_PIXELIF* pif, int* pNumeric,
                                          int* pCameraValue, std::string* lastError, std::string* lastErrorFull);
