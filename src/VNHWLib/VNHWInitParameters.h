#pragma once

#include <cstdint>

#include "VNHWStatus.h"

// The five switches a process hands to VNHW_Initialize, each 0 or 1.
struct VNHWLib_InitParameters {
    // Interrupt signals restart interrupted system calls.
    uint8_t InterruptRestart;
    // Device nodes are opened without the exclusive lock.
    uint8_t NoExclusiveLock;
    // This process is the hardware service.
    uint8_t ServiceProcess;
    // This process runs without the hardware service.
    uint8_t ServiceLessRun;
    // In the service: opened boards are shared with other processes.
    uint8_t InterruptSharing;
};
static_assert(sizeof(VNHWLib_InitParameters) == 5, "the initialisation record is five bytes");

// Reads the process-wide switches from the settings (once per process) and,
// when params is non-null, replaces the initialisation record with it.
// Boards opened afterwards take bytes 1 to 4 from the record. Always HW_OK.
VNHWSTATUS VNHW_Initialize(VNHWLib_InitParameters* params);

// Reads "VNHWLib.SimulateHardware" and "VNHWLib.NonMetaInstantFPS" on its
// first call in the process; later calls return at once.
void VNHW_Read_VNSettings();
