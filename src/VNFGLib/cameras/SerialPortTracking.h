#pragma once

// A camera's serial ports: the list built from its description when it is
// opened, and the grabber feature "DeviceSerialPortComEnable", which asks for
// a system COM port to be bridged to one of them.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// Builds the serial-port list of an open camera once: every implemented
// entry of its "DeviceSerialPortSelector" ("CameraLink" first) with the
// "DeviceSerialPortEventId" it selects, and registers the camera's event
// callback and the transmit buffer "DeviceSerialPortTxBuffer" on its master
// link. A camera without the selector gets no port, and the conf setting
// "EnableCOMPorts" other than 1 gives no camera any. FGSTATUS_OK, a handle
// check's status, or FGSTATUS_GENICAM_EXCEPTION.
VNFG_API FGSTATUS AssignAvailableSerialPorts(CAMHANDLE handle);

// Called before every grabber write: FGSTATUS_OK at once for any feature but
// "DeviceSerialPortComEnable". For that one: FGSTATUS_INVALID_VALUE when the
// selected camera has no port at "DeviceSerialPortSelector"; enabling gives
// FGSTATUS_FEATURE_NOT_IMPLEMENTED (this library bridges no system COM port);
// disabling closes the bridge and gives FGSTATUS_OK.
VNFG_API FGSTATUS TrackSerialPortChanges(uint8_t grabberIndex, const char* name, const void* value);
