#pragma once

// Loader of the descriptor's "CleanupSequence": register writes kept with the
// device. Each element:
//
//     "address"  number, "0x..." text, or an array of them (summed); an
//                absent address skips the element
//     "bar"      unsigned integer
//     "value"    number, "0x..." text, or an array of them (summed)

#include <json/json.h>

#include <cstdint>

#include "VNHWStatus.h"

class VNHW_HANDLE_STRUCT;

// Replaces the record's cleanup list by the writes of `list`.
// HW_NO_PARAMETERS_SECTION when `list` is no array (the list stays as it
// was); HW_INVALID_JSON_FILE for a malformed element, the writes before it
// kept.
VNHWSTATUS LoadDeviceJSON_CleanupSequence(VNHW_HANDLE_STRUCT& record, const Json::Value& list);

// An address or value of a cleanup element as unsigned 32-bit: a number
// (or boolean, or null) as is, a text through its "0x..." form, an array as
// the sum of its elements modulo 2^32; anything else 0.
uint32_t CleanupValueOf(const Json::Value& value);
