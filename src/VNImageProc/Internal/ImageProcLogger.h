#pragma once

// Every file of the image-processing unit logs through the unit's one logger,
// "VN_ImageProc", whose level key is "LogLevel.VN_ImageProc".

#include "VNLogger.h"

#define VNIP_BIND_UNIT_LOGGER() \
    static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "VN_ImageProc", VNLOG_LEVEL_INHERIT)
