#pragma once

// Binds trigger-bound sequences to features: from a feature's parameter
// extension ("DeviceXmlParameterReflector"), from the board descriptor's
// "Sequences" at grabber open, and from a camera's bound sequences.
//
//     {"Trigger": {"parameter": "DeviceReset", "value": 1, "ReflectInternalChanges": false},
//      "Sequence": [{"address": "0x300010", "value": "0x1"},
//                   {"parameter": "DeviceUserIDWrite"},
//                   {"execute": "reset.py"},
//                   {"VNHW_Call": "I2CReInit"}]}
//
// A step's kind is its first member present of "address", "parameter",
// "execute" and "VNHW_Call". A script is named by a plain file name in the
// grabber library's folder; any other name is refused and its step skipped.

#include <json/json.h>

#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "VNFGLibExport.h"

struct FG_HANDLE_INFO;
class DeviceXmlParameterReflector;
class VN_NodeContext;

// Hexadecimal text of a step's "address" or "value": an optional "0x", then
// one or more hexadecimal digits and nothing else. False for anything else,
// which makes no step: a malformed address is never taken as register 0.
VNFG_API bool ParseHexText(const std::string& text, uint64_t& number);

// Creates the steps of `sequence` into the reflector; true when any step was
// added.
VNFG_API bool InitializeSequence(const Json::Value& sequence, const Json::Value& triggerName, FG_HANDLE_INFO& record,
                                 DeviceXmlParameterReflector* reflector);
// Creates one trigger reflector for the context's feature and binds it when
// it holds a step.
VNFG_API void InitializeTriggerAndSequence(const Json::Value& trigger, const Json::Value& sequence,
                                           FG_HANDLE_INFO& record, VN_NodeContext* context);
// Binds a "Sequences" array to the grabber's (camera index 255) or a
// camera's features.
VNFG_API FGSTATUS InitializeBoundSequences(uint8_t grabberIndex, uint8_t cameraIndex, const Json::Value& sequences);
VNFG_API void InitializeTriggerAndSequence(const Json::Value& element, uint8_t grabberIndex, uint8_t cameraIndex);
VNFG_API void InitializeTriggerAndSequence(const Json::Value& trigger, const Json::Value& sequence,
                                           uint8_t grabberIndex, uint8_t cameraIndex);
