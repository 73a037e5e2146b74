#pragma once

// Loader of the descriptor's "bar_memory_filtered" list: the BAR address
// ranges whose register writes the device filters. Each element:
//
//     "bar"            integer; a negative BAR skips the element
//     "start"          "0x..." text, first address; required
//     "end"            "0x..." text, last address; "start" when absent
//     "faked_content"  hexadecimal byte pairs, optionally after "0x"
//     "comment"        free text
//     "allow_values"   array of "0x..." texts
//
// The action and warning count of every range come from the setting
// "VNHWLib.FilteredRange.warns": 0 Block, 1 and above Warn with that many
// warnings, negative (as signed 32-bit) Break.

#include <json/json.h>

#include "VNHWFilteredRange.h"
#include "VNHWStatus.h"

class VNHW_HANDLE_STRUCT;

// Replaces the record's filter lists by the ranges of `list`.
// HW_NO_PARAMETERS_SECTION when `list` is no array (the lists stay as they
// were); HW_INVALID_JSON_FILE for a malformed element, the ranges before it
// kept.
VNHWSTATUS LoadDeviceJSON_FilteredAddresses(VNHW_HANDLE_STRUCT& record, const Json::Value& list);

// "Block", "Warn", "Break", or "Invalid" for another value.
const char* pszFilteredRangeAction_C_Str(VNHW_FilteredRange::Action action);
