#pragma once

// The register behind a feature: its address, and reflectors installed in
// software at it.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

class AbstractAddressReflector;

// The address of the register behind the feature at (grabber index, camera
// index) as the parameter core addresses features; the caller has checked
// the location.
VNFG_API FGSTATUS GetParameterAddress(uint8_t iFGhand, uint8_t iCMhand, const char* name, long* address);
// The same for a grabber handle (a camera part selects the camera).
VNFG_API FGSTATUS GetGrabberParameterAddress(FGHANDLE handle, const char* name, long* address);
// Writes the address of the register behind the camera's feature, big-endian,
// into the grabber register at `bootstrapAddress` (0 when the feature has no
// register address, which returns FGSTATUS_INVALID_VALUE, or when the camera
// lacks it, which returns its failure); FGSTATUS_UNKNOWN_HANDLE for a handle
// without a camera record, the write's failure when the write fails.
VNFG_API FGSTATUS WriteParameterAddressToBootstrap(CAMHANDLE camera, const char* name,
                                                   unsigned long bootstrapAddress);
// Installs `reflector` at the address of the feature of the camera (camera
// handle) or the grabber; a feature the XML lacks is not an error. The call
// owns the reflector: one it does not install (a refusal, a feature the XML
// lacks) is destroyed before it returns.
VNFG_API FGSTATUS InstallParameterAddressReflector(unsigned int handle, const char* name,
                                                   AbstractAddressReflector* reflector);
