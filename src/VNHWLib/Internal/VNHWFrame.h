#pragma once

// Process-wide state of the hardware layer: the board table, the device
// table with its accessor, the initialisation record and the switches read
// from settings.

#include <cstdint>
#include <memory>

#include "DEVICE_INFO_DATA.h"
#include "VNFlexMutex.h"
#include "VNHWInitParameters.h"
#include "VNHW_HANDLE_STRUCT.h"

class WD_Library;

// The board table that the scan fills; a board's position is its index for
// opening and its device-node index.
extern DEVICE_INFO_DATA VNHW_DEVICES_INFO[VNHW_MAX_DEVICES];

// One owning pointer per slot, null while the slot is free.
extern std::unique_ptr<VNHW_HANDLE_STRUCT> VNHW_HANDLE_STRUCT_PTRS[VNHW_MAX_DEVICES];

// Yields the record of a slot; for a free slot or a slot above 7, the
// placeholder record, which is never opened. Never fails, takes no lock.
struct VNHW_HANDLE_STRUCT_WRAPPER {
    VNHW_HANDLE_STRUCT& operator[](unsigned long slot) const;
};
extern const VNHW_HANDLE_STRUCT_WRAPPER HW_HANDLE_ARRAY;

// The current initialisation record; all zero until VNHW_Initialize.
extern VNHWLib_InitParameters g_VNHWLib_InitParameters;

// Request-field texts of the requests to the service.
extern const char* const VNHW_REQUEST_FIELD_HWHANDLE;  // "HWHANDLE:"
extern const char* const VNHW_REQUEST_FIELD_CHANNEL;   // "CHANNEL:"
extern const char* const VNHW_REQUEST_FIELD_PCI;       // "PCI:"

// Switches read from settings, at load time or by the first VNHW_Initialize.
struct VNHWProcessSwitches {
    // "VNHWLib.SimulateHardware": every board is served by the simulator.
    bool simulateHardware = false;
    // "VNHWLib.NonMetaInstantFPS".
    bool nonMetaInstantFPS = true;
    // "Logger.Details.Construction": 0 sprintf, 1 ostringstream.
    uint32_t loggerDetailsConstruction = 0;
    // "FGSTREAM.SectionCheckImmediately".
    bool sectionCheckImmediately = false;
    // "VNHWLib.AsyncInterrupt.(Default)".
    bool asyncInterruptDefault = true;
    // "VNHWLib.Flash.ForcePerProcessReadWrite".
    bool flashForcePerProcessReadWrite = false;
};
extern VNHWProcessSwitches g_VNHWSwitches;

// Serialises the I2C transfers of all boards of the process.
extern VN_FlexMutex::FastMux g_VNHW_I2CFastMux;

// Logs the status words of the FIFO at `base` in BAR 2, only while the
// record's DMA-statistics logging is on.
void LOG_HW_FIFO_STATUS(WD_Library& driver, const char* name, VNHW_HANDLE_STRUCT& record, unsigned int base);
