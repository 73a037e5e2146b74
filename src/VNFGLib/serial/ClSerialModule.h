#pragma once

#include "VNFGLibExport.h"

// The serial module's own entry points.

// Initialises the port registry, once per process (the first port count or
// open does it).
VNFG_API void InitializeClservni();
// Starts the bridge once until ReleaseIpc; both sides run in this process,
// so starting and releasing only keep the flag.
VNFG_API void InitIpc();
VNFG_API void ReleaseIpc();
// Tells the bridge that the process is ending; nothing in the library calls it.
VNFG_API void Terminating();
