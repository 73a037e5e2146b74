#pragma once

// Camera register access over a camera's master link, as the camera ports,
// camera detection and configuration call it. Camera registers are
// big-endian; these calls move bytes and their callers swap values.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// CoaXPress bootstrap registers the library reaches by address.
constexpr uint64_t kMasterHostConnectionIdRegister = 0x4008;
constexpr uint64_t kControlPacketSizeMaxRegister = 0x400C;
constexpr uint64_t kStreamPacketSizeMaxRegister = 0x4010;
constexpr uint64_t kConnectionConfigRegister = 0x4014;
constexpr uint64_t kStreamIdAddressRegister = 0x301C;

// Read and write `length` bytes of camera registers at `address` for a camera
// handle; the device's VN_RESULT (the write gives 0x3000 on success),
// 0x83000001 for a handle that names no camera of an open grabber: a failed
// result, as its callers (the camera ports, detection) take only a negative
// one for a failure, which VN_RESULT2FGSTATUS maps to FGSTATUS_UNKNOWN_HANDLE.
VNFG_API unsigned int ReadCameraRegsNew(unsigned int cameraHandle, unsigned long address, void* buffer,
                                        unsigned int length);
VNFG_API unsigned int WriteCameraRegsNew(unsigned int cameraHandle, unsigned long address, const void* buffer,
                                         unsigned int length);

// The same as an FGSTATUS: FGSTATUS_UNKNOWN_HANDLE for a handle that names no
// camera of an open grabber, a failed transfer mapped by VN_RESULT2FGSTATUS.
VNFG_API FGSTATUS ReadCameraRegs(unsigned int cameraHandle, uint64_t address, void* buffer, uint32_t size);
VNFG_API FGSTATUS WriteCameraRegs(unsigned int cameraHandle, uint64_t address, const void* buffer, uint32_t size);

// Writes StreamPacketSizeMax = 8192 to the camera.
VNFG_API FGSTATUS set_data_payload(CAMHANDLE cameraHandle);

// TransportRegisterTimeout of the CoaXPress host core, in the core's units;
// nothing is done (FGSTATUS_OK) on a board that is not a CoaXPress frame
// grabber or custom board. FGSTATUS_UNKNOWN_HANDLE for a grabber index above
// 7 or a closed grabber; get: FGSTATUS_MEMORY_ERROR for a null output.
VNFG_API FGSTATUS set_rw_timeout(uint8_t grabberIndex, uint32_t timeout);
VNFG_API FGSTATUS get_rw_timeout(uint8_t grabberIndex, uint32_t* timeout);
