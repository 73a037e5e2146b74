#pragma once

// The hardware layer's function interface: board scan and description,
// initialisation, register access and register-write filters, power over
// CoaXPress monitoring.

#include "VNHWDeviceInfo.h"
#include "VNHWFilteredRange.h"
#include "VNHWHandle.h"
#include "VNHWInitParameters.h"
#include "VNHWMonitorCalls_CXPLinks.h"
#include "VNHWMonitorCalls_PoCXP.h"
#include "VNHWRegisters.h"
#include "VNHWSelfTest.h"
#include "VNHWStatus.h"
