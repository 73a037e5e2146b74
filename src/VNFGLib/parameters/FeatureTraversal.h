#pragma once

// Walks a node map from one node down through its categories: every feature
// met gets a node context with a filled descriptor, its parameter extension
// (grabber walks), a report to the parameter callback, and a value-change
// callback object on its node so that later changes reach the callback of
// the latest walk.

#include <cstdint>

#include "GenApi.h"
#include "NodeDescriptor.h"
#include "VNFGLibExport.h"
#include "VNResult.h"
#include "parameters/ParameterExtensions.h"

struct FG_HANDLE_INFO;
class VN_NODES;

// VN_RESULT_VNFGLibXml_OK, or a negative result: 0x80003004 when a node's
// implemented state cannot be read, a failed extension step, or a child's
// failure. `filterMap` (camera definitions): features that map also holds
// are skipped. `counter` (may be null) counts nodes and entries visited.
VNFG_API VN_RESULT TraverseGenICamFeatures(FG_HANDLE_INFO& record, VN_NODES& nodes, const GenApi::CNodePtr& node,
                                           NodeDescriptor* parent, ParameterCallbackFunc callback, void* context,
                                           int depth, const GenApi::CNodeMapRef* filterMap, bool applyExtensions,
                                           uint64_t* counter);

// The walk of grabber open: loads the extension file "VNFGLib.xml.json"
// beside the library when configured (0x80003002 when it cannot be read,
// 0x80003004 when it cannot be parsed), then walks from "Root" with
// extensions on.
VNFG_API VN_RESULT TraverseGenICamRootNode(FG_HANDLE_INFO& record, VN_NODES& nodes, ParameterCallbackFunc callback,
                                           void* context);
