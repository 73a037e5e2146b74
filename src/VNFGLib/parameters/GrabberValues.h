#pragma once

// The library's own feature calls: the grabber and camera features read and
// written by name from inside the library (open, monitor, device kinds),
// without the exported calls' guards. A grabber handle with a camera part
// addresses the grabber's feature on behalf of that camera. Writes may be
// forced past the feature's access mode and GenApi's verification; the
// library writes its own grabber features that way.
//
// Grabber calls refuse a grabber that is not open (FGSTATUS_UNKNOWN_HANDLE)
// and one whose node map is not ready yet (FGSTATUS_XML_FILE_NOT_LOADED).
// Typed calls accept only features of their type (Int and Enum: Integer,
// Enumeration, Boolean; Bool: Boolean; Float: Float; String: String).

#include <cstddef>
#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "NodeDescriptor.h"
#include "VNFGLibExport.h"

// The generic forms keep the value layouts of the feature's type.
VNFG_API FGSTATUS GetGrabberValue(uint32_t handle, const char* name, void* value);
VNFG_API FGSTATUS SetGrabberValue(uint32_t handle, const char* name, const void* value, bool force);
// Sized forms: the value holds `size` bytes.
VNFG_API FGSTATUS GetGrabberValue(uint32_t handle, const char* name, void* value, std::size_t size);

// INT64_MAX, false or +infinity when the feature cannot be read.
VNFG_API int64_t GetGrabberValueInt(uint32_t handle, const char* name);
VNFG_API int64_t GetGrabberValueEnum(uint32_t handle, const char* name);
VNFG_API bool GetGrabberValueBool(uint32_t handle, const char* name);
VNFG_API double GetGrabberValueFloat(uint32_t handle, const char* name);
// The text of a String feature or the current entry of an Enumeration.
VNFG_API FGSTATUS GetGrabberValueString(uint32_t handle, const char* name, std::string& text);
// The value type; the camera part of the handle is ignored.
VNFG_API _cam_property_type GetGrabberValueType(uint32_t handle, const char* name);

VNFG_API FGSTATUS SetGrabberValueInt(uint32_t handle, const char* name, int64_t value, bool force);
VNFG_API FGSTATUS SetGrabberValueBool(uint32_t handle, const char* name, bool value, bool force);
VNFG_API FGSTATUS SetGrabberValueFloat(uint32_t handle, const char* name, double value, bool force);
VNFG_API FGSTATUS SetGrabberValueString(uint32_t handle, const char* name, const char* text, bool force);
VNFG_API FGSTATUS SetGrabberValueEnum_ByValueName(uint32_t handle, const char* name, const char* entry,
                                                  bool force = false);

// Camera features of an open, connected camera (FGSTATUS_UNKNOWN_HANDLE,
// FGSTATUS_CAMERA_NOT_OPENED, FGSTATUS_CAMERA_NOT_CONNECTED otherwise).
VNFG_API FGSTATUS SetCameraValue(uint32_t cameraHandle, const char* name, const void* value, bool force);
VNFG_API FGSTATUS SetCameraValueInt(uint32_t cameraHandle, const char* name, int64_t value, bool force);
// Whether the description of an open, connected camera offers the feature:
// the question logs nothing, so that a feature a camera may lack (the
// transport layer's lock, say) is asked for only where it is.
VNFG_API bool CameraOffersFeature(uint32_t cameraHandle, const char* name);
// Whether the description of an open, connected camera lets one write the
// feature as it is now (not one it computes from others, not one locked);
// asks nothing of the camera and logs nothing.
VNFG_API bool CameraFeatureWritable(uint32_t cameraHandle, const char* name);
VNFG_API FGSTATUS SetCameraValueEnum_ByValueName(uint32_t cameraHandle, const char* name, const char* entry,
                                                 bool force);

// Drops the cached value of one grabber feature so that its next read goes
// to the device. FGSTATUS_WRONG_PARAMETER_NAME when neither node map holds
// it.
VNFG_API FGSTATUS InvalidateGrabberParameter(uint8_t grabberIndex, const char* name);
