#pragma once

// What a feature is, beside its value: its descriptor, an enumeration's
// entries, the feature that selects it, the features a values file applied,
// and the register behind a feature.
//
// Descriptors handed out by pointer live as long as the node map they come
// from (until the camera's node map is released or the grabber closes); a
// feature has one once a definitions walk, a read or a write has touched it.

#include <cstdint>
#include <map>
#include <string>

#include "FGStatus.h"
#include "NodeDescriptor.h"
#include "NodesHistory.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "kcstring.h"

// The entries of an enumeration feature, by value.
struct EnumParameterDefinition {
    struct Entry {
        int64_t value = 0;
        std::string symbolic;
        std::string displayName;
    };
    std::map<int64_t, Entry> entries;
};

// The descriptor of a grabber feature (the camera part of the handle is
// ignored) or of a camera feature, by pointer into the node map.
VNFG_API FGSTATUS VN_GetGrabberParameterDescriptor(FGHANDLE handle, const char* name,
                                                   const NodeDescriptor** descriptor);
VNFG_API FGSTATUS VN_GetCameraParameterDescriptor(CAMHANDLE handle, const char* name,
                                                  const NodeDescriptor** descriptor);
// The same descriptors copied; the copy's texts point into the node map.
VNFG_API FGSTATUS VNFG_GetGrabberValueDescriptor(FGHANDLE handle, const char* name, NodeDescriptor* descriptor);
VNFG_API FGSTATUS VNFG_GetCameraValueDescriptor(CAMHANDLE handle, const char* name, NodeDescriptor* descriptor);

// Adds the entries of an enumeration of the grabber (grabber handle) or of a
// camera (camera handle) to `definition`, replacing entries of equal value.
// FGSTATUS_WRONG_PARAMETER_TYPE when the feature is no enumeration.
VNFG_API FGSTATUS VN_GetEnumParameterDefinition(unsigned long handle, const char* name,
                                                EnumParameterDefinition& definition);

// The first feature that selects `name` and, when `selectorValue` is not
// null, its current value. FGSTATUS_NO_SELECTOR when nothing selects it.
// The grabber form answers for the grabber's feature whatever the handle's
// camera part.
VNFG_API FGSTATUS VNFG_GetGrabberValueSelector(FGHANDLE handle, const VORN::kcstring& name,
                                               VORN::kcstring& selectorName, int64_t* selectorValue);
VNFG_API FGSTATUS VNFG_GetCameraValueSelector(CAMHANDLE handle, const VORN::kcstring& name,
                                              VORN::kcstring& selectorName, int64_t* selectorValue);

// The features the latest values-file pass applied to the grabber or the
// camera, in the order applied.
VNFG_API FGSTATUS VNFG_GetLoadedGrabberConfigurationParameters(FGHANDLE handle, VORN::NodesHistory& history);
VNFG_API FGSTATUS VNFG_GetLoadedCameraConfigurationParameters(CAMHANDLE handle, VORN::NodesHistory& history);

extern "C" {
// The register address behind a grabber feature (the value feature's
// register, found through its "pValue"). A camera handle asks for the
// grabber's feature selected for that camera.
VNFG_API FGSTATUS VNFG_GetGrabberParameterAddress(FGHANDLE handle, const char* name, long* address);
// The raw bytes of a Register feature; `size` gives the buffer's size and
// receives the register's length (FGSTATUS_BUFFER_TOO_SMALL when it does not
// fit).
VNFG_API FGSTATUS VNFG_GetGrabberValueRegister(FGHANDLE handle, const char* name, void* buffer, unsigned int* size);
VNFG_API FGSTATUS VNFG_GetCameraValueRegister(CAMHANDLE handle, const char* name, void* buffer, unsigned int* size);
}
