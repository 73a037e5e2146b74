#pragma once

// The grabber library core's settings. Each is registered when it is read: a
// key missing from the settings file is added with its default, and a value
// that differs from its default is reported to the non-default callback.
//
// Three groups: settings read once when the library loads, settings read by
// the public initialisation, and settings read at each use (the functions at
// the end of this header).

#include <cstdint>
#include <string>
#include <vector>

#include "VNFGLibExport.h"
#include "VNSettings.h"

// Read when the library loads, in this order; never change afterwards.
struct VNFGLibLoadSettings {
    uint32_t logLevelSetLeds = 8;                       // "LogLevel.Messages.SetLeds"
    int32_t concurrentCallsDetector = 1;                // "VNFGLib.ConcurrentCallsDetector.(Default)"
    uint32_t getParameterProperties = 0x1010;           // "XML_Parameters.GetParameterProperties"
    uint32_t streamsCollectionMutex = 1;                // "Serialize.VNFGSTREAMS.CollectionMutex"
    uint32_t printIOControllerData = 0;                 // "PRIntIOControllerData"
    bool blockCameraConfigInitialParams = false;        // "Discovery.Silent.BlockCameraConfigInitialParams"
    uint32_t allowBufferAnnounceSizeMismatch = 0;       // "VNFGLib.AllowBufferAnnounceSizeMismatch"
    uint32_t verifyScriptedReflector = 0;               // "XML_Parameters.VerifyScriptedReflector"
    uint32_t invalidateAllAfterGettingDefinitions = 0;  // "XML_Parameters.InvalidateAllAfterGettingDefinitions"
    bool blockSetCameraValue = false;                   // "Discovery.Silent.BlockSetCameraValue"
    int32_t injectDelaySetGrabberValue = 0;             // "InjectDelay.VNFG_SetGrabberValue"
    uint32_t getParameterAddressFromTransport = 0;      // "XML_Parameters.GetParameterAddressFromTransport"
    int32_t injectDelayGetGrabberValue = 0;             // "InjectDelay.VNFG_GetGrabberValue"
    uint32_t stopBeforeStart = 0;                       // "StopBeforeStart"
};

// Read by the first public initialisation that gets past its service check.
struct VNFGLibInitSettings {
    int32_t getParameter = 0;               // "GetParameter"
    int32_t setParameter = 0;               // "SetParameter"
    int32_t parameterCallbackOperator = 0;  // "ParameterCallbackOperator"
    int32_t parameterTraverseNode = 0;      // "ParameterTraverseNode"
    int32_t parameterTraceNode = 0;         // "ParameterTraceNode"
    uint32_t buffersQueueLockType = 1;      // "Serialize.BuffersQueueLockType"
    uint32_t logLevelCameraStartStop = 7;   // "LogLevel.Messages.CameraStartStop"
    uint32_t paramTLParamsLocked = 1;       // "Param.TLParamsLocked"
};

// The load-time values (read on first use at the latest).
VNFG_API const VNFGLibLoadSettings& VNFGLib_LoadSettings();
// The initialisation values; their defaults until the initialisation ran.
VNFG_API const VNFGLibInitSettings& VNFGLib_InitSettings();

// Reads the initialisation group; logs "Embedded Python is suppressed" between
// the parameter debug switches and the buffer-queue settings.
void ReadInitializationSettings();

// Registers the three documentation keys of the per-thread priority settings.
void RegisterThreadPriorityDescriptions();

// Logs "Detected non default setting '<prefix>.<key>', default: '<default>',
// actual: '<actual>'" for a setting that differs from its default.
VNFG_API void NonDefaultSettingCallback(const VNSettings::FullKey& key,
                                        const std::pair<VORN::kcstring, VORN::kcstring>& values, void* context);

// The current value of "VNFGLib.linksDetectionLaziness" (0: grabber open
// detects the links at once).
VNFG_API uint32_t __LinksDetectionLaziness();

// The names of the software debug capabilities, in bit order.
VNFG_API const std::vector<std::string>& SoftwareDebugCapabilityNames();

// Bit i set when the debug setting of capability name i is non-zero.
VNFG_API uint64_t GetDebugCapabilities();

// The current value of "VNFGLib.ForceFGOpenReset".
uint32_t ForceGrabberOpenReset();
