#pragma once

// Every file of the library logs through the one logger "VNEmbPy", whose
// level is the setting "LogLevel.VNEmbPy" (-1, the default, takes the global
// default level). Records begin with the source line in square brackets.

#include "HostCallGate.h"
#include "VNLogger.h"

#define VNEMBPY_BIND_LOGGER() \
    static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "VNEmbPy", VNLOG_LEVEL_INHERIT)

// A record that a script's call causes: it passes the gate of calls from
// scripts (HostCallGate).
#define VNEMBPY_SCRIPT_LOG(...)              \
    do {                                     \
        const HostCall vnembpyScriptLogPass; \
        VNLOG(__VA_ARGS__);                  \
    } while (false)
