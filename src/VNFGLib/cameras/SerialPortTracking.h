#pragma once

// The bridge between system serial ports and the cameras' serial ports,
// switched by the grabber feature "DeviceSerialPortComEnable".

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"

// Called before every grabber write: FGSTATUS_OK at once for any feature but
// "DeviceSerialPortComEnable"; for that one, the status of opening or closing
// the bridge of the selected camera serial port.
VNFG_API FGSTATUS TrackSerialPortChanges(uint8_t grabberIndex, const char* name, const void* value);
