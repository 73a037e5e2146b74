#pragma once

// The core of every feature read and write by name. A feature is addressed by
// a grabber index and a camera index; with N the grabber's camera count:
//
//   camera index 0 .. N-1      the feature of that camera's node map
//   camera index N .. 2N-1     the grabber's feature on behalf of camera
//                              (index - N): a feature governed by a selector
//                              is read or written with "CameraSelector" set
//                              to that camera, under the grabber's selector
//                              lock from the selection through the access
//   2N and above (255)         the grabber's feature, no selection
//
// The caller's value is laid out by the feature's GenApi interface type:
// signed 64-bit for Integer and Enumeration, one byte for Boolean and
// Command, double for Float, the text with its terminator for String, the
// register's bytes for Register. Sized calls give the size of their value and
// the interface types it may hold: a feature of another type is refused with
// FGSTATUS_WRONG_PARAMETER_TYPE, a value too small for it with
// FGSTATUS_BUFFER_TOO_SMALL, and nothing outside the value is touched; an
// 8-byte value of a Boolean holds 0 or 1 as a signed 64-bit number. The
// unsized forms keep the layouts whatever the feature (the generic exported
// calls, whose interface carries no size).
//
// No exception leaves these calls: a GenICam exception becomes
// FGSTATUS_GENICAM_EXCEPTION with its description and full text in the
// camera's or grabber's last-error fields, any other FGSTATUS_UNKNOWN_ERROR.

#include <cstddef>
#include <cstdint>

#include "FGStatus.h"
#include "GenApi.h"
#include "NodeDescriptor.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

constexpr std::size_t kUnsizedValue = SIZE_MAX;

constexpr uint32_t InterfaceBit(GenApi::EInterfaceType type) { return 1u << type; }
constexpr uint32_t kAnyInterface = ~0u;
// What a signed 64-bit value may hold.
constexpr uint32_t kIntegerInterfaces =
    InterfaceBit(GenApi::intfIInteger) | InterfaceBit(GenApi::intfIEnumeration) | InterfaceBit(GenApi::intfIBoolean);

// The caller's value of a read.
struct FeatureValue {
    void* data;
    std::size_t size;
    uint32_t interfaces;
};

// The caller's value of a write.
struct ConstFeatureValue {
    const void* data;
    std::size_t size;
    uint32_t interfaces;
};

// Reads the feature into `value`; `max` and `min` (may be null) receive an
// Integer's or a Float's limits in the value's layout.
VNFG_API FGSTATUS GetParameterValue(uint8_t iFGhand, uint8_t iCMhand, const char* name, const FeatureValue& value,
                                    void* max, void* min);
VNFG_API FGSTATUS GetParameterValue(uint8_t iFGhand, uint8_t iCMhand, const char* name, void* value, void* max,
                                    void* min);

// The text of a String feature or the symbolic name of an Enumeration's
// current entry. Camera index 255 reads the grabber's node map, any other the
// camera's; no selection.
VNFG_API FGSTATUS GetParameterValueString(uint8_t iFGhand, uint8_t iCMhand, const char* name, GenICam::gcstring* text);

// The feature's value type (camera node map below N, grabber's otherwise);
// PROPERTY_TYPE_UNKNOWN on every failure.
VNFG_API _cam_property_type GetParameterValueType(uint8_t iFGhand, uint8_t iCMhand, const char* name);

// Writes the feature from `value` (null: no write, only the visibility).
// `force` skips the access check and GenApi's verification; `visibility`
// (may be null) is imposed on the node.
VNFG_API FGSTATUS SetParameterValue(uint8_t iFGhand, uint8_t iCMhand, const char* name, const ConstFeatureValue& value,
                                    bool force, ParameterVisibility* visibility);
VNFG_API FGSTATUS SetParameterValue(uint8_t iFGhand, uint8_t iCMhand, const char* name, const void* value, bool force,
                                    ParameterVisibility* visibility);

// Writes an Enumeration by the symbolic name of an entry.
VNFG_API FGSTATUS SetParameterValueEnum_ByValueName(uint8_t iFGhand, uint8_t iCMhand, const char* name,
                                                    const char* entryName, bool force);

// Impose a visibility level on a camera's or a grabber's feature.
VNFG_API FGSTATUS SetCameraValueVisibility(CAMHANDLE handle, const char* name, ParameterVisibility visibility);
VNFG_API FGSTATUS SetGrabberValueVisibility(FGHANDLE handle, const char* name, ParameterVisibility visibility);

// Follow-ups of writes: the 10GigE UDP core before a grabber write, the
// camera's frame size, pixel format and frame rate after a camera write.
VNFG_API FGSTATUS TrackEthernetChanges(uint8_t iFGhand, const char* name, const void* value);
VNFG_API FGSTATUS TrackCameraChanges(CAMHANDLE handle, const char* name, const void* value);
