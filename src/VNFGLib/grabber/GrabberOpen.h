#pragma once

// Steps of the grabber open that the tests reach on their own.

#include "VNFGLibExport.h"

struct FG_HANDLE_INFO;
class VN_NODES;

// The flat pass of the open ("XML_Parameters.TraverseOnFGOpen" 2): every
// implemented node of the first node map but the categories gets its node
// context and descriptor as the walk fills them, and a command whose
// extension carries a device-XML parameter reflector has its trigger and
// sequence bound (once per context). A GenICam failure of a node is logged
// once per distinct text and the pass goes on with the next node.
VNFG_API void TraverseGrabberNodesFlat(FG_HANDLE_INFO& record, VN_NODES& nodes);
