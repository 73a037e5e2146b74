#pragma once

// The optional plug-in: "VNFGLib_Plugin.dll" in the folder "__Plugins" beside
// the library's own file. It may export VNFGCAMERA_INFO2_Update,
// VNFGCAMERA_XML_Path_Update and VNFGCAMERA_XML_Content_Update; the library
// opens it by its absolute path and looks the hooks up in it alone, never in
// the process's global symbol scope.

#include <string>

#include "VNFGLibExport.h"
#include "VNFGLibInit.h"

// The absolute folder of this library's file; empty when it cannot be had.
VNFG_API std::string VNFGLib_LibraryFolder();

// Opens "<folder>/__Plugins/VNFGLib_Plugin.dll" and fills the record's plug-in
// handle and hooks; without a plug-in (or without a folder) all four stay
// null. A missing plug-in is not logged.
VNFG_API void VNFGLib_LoadPlugin(const std::string& libraryFolder, VNFGLib_InitInternalParameters& record);
