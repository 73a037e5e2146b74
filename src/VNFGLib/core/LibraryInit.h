#pragma once

// The process-wide state of the initialisation that other parts of the
// library read.

#include <json/json.h>

#include "VNFGLibExport.h"
#include "VNFGLibInit.h"

// The library's copy of the internal record (all zero until a start-up fills
// it): the service flags, GenICam texts, interrupt sharing and plug-in hooks.
VNFG_API VNFGLib_InitInternalParameters& VNFGLib_InternalParameters();

// The library's copy of the application's record: version 1, all else 0 until
// a public initialisation copies a valid record.
VNFG_API const VNFGLib_InitParameters& VNFGLib_PublicParameters();

// The parsed "VNFGLib.json" (null when none was read).
VNFG_API Json::Value VNFGLib_Configuration();

// Whether the public initialisation is done.
VNFG_API bool VNFGLib_IsInitialized();
