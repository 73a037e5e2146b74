#pragma once

// The descriptor fragment a board carries in its flash (the data record of
// type 7 that the flash controller read), or in its place a file
// "<folder>/<name>_emb.json" when that file can be read. Every top-level
// member of the fragment replaces the member of the same name in the device's
// descriptor, whole; members the descriptor lacks are added.

#include <string>

#include "VNHWStatus.h"

class VNHW_HANDLE_STRUCT;

// HW_OK when the fragment was applied or there is none (or it is empty);
// HW_INVALID_JSON_FILE when it is not a JSON object, leaving the descriptor
// as it was.
VNHWSTATUS ReadDeviceEmbeddedJSON(VNHW_HANDLE_STRUCT& device, const std::string& folder, const char* name);
