#pragma once

// The board monitor calls of device close and service deactivation. They
// check the handle (HW_NOT_FOUND outside 0x100..0x107, HW_DEVICE_NOT_OPEN,
// HW_CANNOT_LOAD_LIBRARY) and then return HW_OK: the link and power monitors
// have calls of their own, and neither is started or stopped here.

#include "VNHWHandle.h"
#include "VNHWStatus.h"

VNHWSTATUS StartMonitor(VNHWHANDLE handle);
VNHWSTATUS StopMonitor(VNHWHANDLE handle);
