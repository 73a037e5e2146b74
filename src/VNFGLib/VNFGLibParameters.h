#pragma once

// Grabber and camera features by name: the typed get and set family, parameter
// callbacks, definitions walks and invalidation.
//
// A grabber call with a camera handle reads or writes the grabber's feature
// on behalf of that camera (per-camera features are selected through
// "CameraSelector"). Getters that return the value give INT64_MAX, false or
// +infinity on any failure; Int and Enum getters and setters take Integer,
// Enumeration and Boolean features, Bool ones Boolean, Float ones Float, and
// refuse the others (setters with FGSTATUS_WRONG_PARAMETER_TYPE). Texts
// returned by allocation belong to the caller, who frees them with free();
// copied texts take an in/out size that counts the terminating zero
// (FGSTATUS_BUFFER_TOO_SMALL with the size needed when it does not fit, the
// size alone with a null buffer).
//
// The generic VNFG_GetGrabberValue and VNFG_SetGrabberValue take a value laid
// out by the feature's type (signed 64-bit for Integer and Enumeration, one
// byte for Boolean and Command, double for Float, the text for String, the
// register's bytes for Register); they refuse with
// FGSTATUS_CONCURRENT_API_CALL while another thread is inside one of them for
// the same grabber.

#include <cstdint>

#include "FGStatus.h"
#include "NodeDescriptor.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

extern "C" {
VNFG_API FGSTATUS VNFG_GetGrabberValue(FGHANDLE handle, const char* name, void* value);
VNFG_API int64_t VNFG_GetGrabberValueInt(FGHANDLE handle, const char* name);
VNFG_API int64_t VNFG_GetGrabberValueEnum(FGHANDLE handle, const char* name);
VNFG_API bool VNFG_GetGrabberValueBool(FGHANDLE handle, const char* name);
VNFG_API double VNFG_GetGrabberValueFloat(FGHANDLE handle, const char* name);
VNFG_API FGSTATUS VNFG_GetGrabberValueIntMaxMin(FGHANDLE handle, const char* name, int64_t* maximum, int64_t* minimum);
VNFG_API FGSTATUS VNFG_GetGrabberValueFloatMaxMin(FGHANDLE handle, const char* name, double* maximum, double* minimum);
VNFG_API _cam_property_type VNFG_GetGrabberValueType(FGHANDLE handle, const char* name);
VNFG_API FGSTATUS VNFG_GetGrabberValueString(FGHANDLE handle, const char* name, char** text);
VNFG_API FGSTATUS VNFG_GetGrabberValueStringCopy(FGHANDLE handle, const char* name, char* buffer, uint32_t* size);

VNFG_API FGSTATUS VNFG_SetGrabberValue(FGHANDLE handle, const char* name, const void* value);
VNFG_API FGSTATUS VNFG_SetGrabberValueInt(FGHANDLE handle, const char* name, int64_t value);
VNFG_API FGSTATUS VNFG_SetGrabberValueEnum(FGHANDLE handle, const char* name, int64_t value);
VNFG_API FGSTATUS VNFG_SetGrabberValueBool(FGHANDLE handle, const char* name, bool value);
VNFG_API FGSTATUS VNFG_SetGrabberValueFloat(FGHANDLE handle, const char* name, double value);
VNFG_API FGSTATUS VNFG_SetGrabberValueString(FGHANDLE handle, const char* name, const char* text);
VNFG_API FGSTATUS VNFG_GrabberExecuteCommand(FGHANDLE handle, const char* name);
VNFG_API FGSTATUS VNFG_SetGrabberValueEnum_ByValueName(FGHANDLE handle, const char* name, const char* entry);

VNFG_API FGSTATUS VNFG_GetCameraValue(CAMHANDLE handle, const char* name, void* value);
VNFG_API int64_t VNFG_GetCameraValueInt(CAMHANDLE handle, const char* name);
VNFG_API int64_t VNFG_GetCameraValueEnum(CAMHANDLE handle, const char* name);
VNFG_API bool VNFG_GetCameraValueBool(CAMHANDLE handle, const char* name);
VNFG_API double VNFG_GetCameraValueFloat(CAMHANDLE handle, const char* name);
VNFG_API FGSTATUS VNFG_GetCameraValueIntMaxMin(CAMHANDLE handle, const char* name, int64_t* maximum, int64_t* minimum);
VNFG_API FGSTATUS VNFG_GetCameraValueFloatMaxMin(CAMHANDLE handle, const char* name, double* maximum, double* minimum);
VNFG_API _cam_property_type VNFG_GetCameraValueType(CAMHANDLE handle, const char* name);
VNFG_API FGSTATUS VNFG_GetCameraValueString(CAMHANDLE handle, const char* name, char** text);
VNFG_API FGSTATUS VNFG_GetCameraValueStringCopy(CAMHANDLE handle, const char* name, char* buffer, uint32_t* size);

VNFG_API FGSTATUS VNFG_SetCameraValue(CAMHANDLE handle, const char* name, const void* value);
VNFG_API FGSTATUS VNFG_SetCameraValueInt(CAMHANDLE handle, const char* name, int64_t value);
VNFG_API FGSTATUS VNFG_SetCameraValueEnum(CAMHANDLE handle, const char* name, int64_t value);
VNFG_API FGSTATUS VNFG_SetCameraValueBool(CAMHANDLE handle, const char* name, bool value);
VNFG_API FGSTATUS VNFG_SetCameraValueFloat(CAMHANDLE handle, const char* name, double value);
VNFG_API FGSTATUS VNFG_SetCameraValueString(CAMHANDLE handle, const char* name, const char* text);
VNFG_API FGSTATUS VNFG_CameraExecuteCommand(CAMHANDLE handle, const char* name);
VNFG_API FGSTATUS VNFG_SetCameraValueEnum_ByValueName(CAMHANDLE handle, const char* name, const char* entry);

// The parameter callback of a grabber or a camera (a null callback removes
// it). It receives every feature during a definitions walk and, once a walk
// has run, every value change GenApi reports, on the thread that causes it.
VNFG_API FGSTATUS VNFG_SetGrabberConfigurationParameterCallback(FGHANDLE handle, ParameterCallbackFunc callback,
                                                                void* context);
VNFG_API FGSTATUS VNFG_SetCameraConfigurationParameterCallback(CAMHANDLE handle, ParameterCallbackFunc callback,
                                                               void* context);
// Reports every feature to the registered callback, depth first in category
// order: each category before its children, each enumeration followed by its
// implemented entries and its current value. FGSTATUS_NO_PARAMETER_CALLBACK
// without a callback.
VNFG_API FGSTATUS VNFG_GetGrabberConfigurationParameterDefinitions(FGHANDLE handle);
VNFG_API FGSTATUS VNFG_GetCameraConfigurationParameterDefinitions(CAMHANDLE handle);
// Makes every feature read its value from the device again; the callback
// then reports the values GenApi refreshes.
VNFG_API FGSTATUS VNFG_InvalidateGrabberParameters(FGHANDLE handle);
VNFG_API FGSTATUS VNFG_InvalidateCameraParameters(CAMHANDLE handle);
}
