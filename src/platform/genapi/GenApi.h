#pragma once
// The GenApi programming interface: node maps, nodes, their value faces, smart
// pointers, callbacks and exceptions.

#include "GCBase.h"
#include "IBase.h"
#include "INode.h"
#include "INodeMap.h"
#include "IPort.h"
#include "IValues.h"
#include "NodeCallback.h"
#include "NodeMapRef.h"
#include "Pointer.h"
#include "Types.h"
