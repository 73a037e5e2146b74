#pragma once

// The monitor thread of an open grabber: started by open, ended by close. At
// its period (the grabber feature "MonitorSystemStatePeriod", 500 ms at start)
// it runs the device's monitoring step. Its switches are settings read once
// when the thread starts.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

class VNFG_Device;

// The LED state of one link, driven by the link step of the monitor: the
// state shown in the previous cycle and in this one (0: none) and how long,
// in milliseconds, the shown state must still be held.
struct lamp_state {
    uint32_t hold = 0;
    uint32_t previous = 0;
    uint32_t current = 0;
};

// The state of one monitor thread, built on the thread's stack.
class VNFG_API MonitorSystemStateRoutineContext {
public:
    MonitorSystemStateRoutineContext(unsigned int handle, unsigned int linkCount);

    // 0 makes the thread end at once.
    uint32_t allowed;
    // 0 skips every monitoring step.
    uint32_t perform;
    // Milliseconds.
    int64_t period = 500;
    bool temperatureEvents;
    uint32_t temperatureHysteresis;
    int64_t lastPublishedTemperature = 0;
    uint8_t pocxpEnableMask = 0;
    uint32_t connectedLinkMask = 0;
    uint32_t unconnectedLinkMask = 0;
    uint32_t overCurrentLinkMask = 0;
    uint32_t lastCameraGivenInitialValues = 0;
    std::vector<lamp_state> lamps;
    uint32_t grabberHandle;
    uint32_t externalTimeStampStatus = FGSTATUS_UNKNOWN_ERROR;
    bool invalidateParameters;
    bool crcErrorCounter;
    bool checkCameraConnectivity;
    bool linkStateAndLedUpdate;
    bool bigStep;
    int64_t lastCrcErrorCount = 0;
    // The camera-simulator board's monitor: whether it tells the camera's
    // parameter callback about remote changes, and whether it still has to
    // in this pass.
    bool issueUpdateCallback;
    bool updatePending = false;
};

// The kernel thread id of the last monitor thread started.
VNFG_API extern std::atomic<uint32_t> g_MonitorThreadId;

// Starts the grabber's monitor thread into `thread`. FGSTATUS_UNKNOWN_HANDLE
// for a grabber that is not open.
VNFG_API FGSTATUS create_monitor_function(FGHANDLE handle, std::thread& thread);

// Ends the grabber's monitor thread and waits for it; FGSTATUS_OK also when
// none runs.
VNFG_API FGSTATUS end_monitor_function(FGHANDLE handle);

// The thread body.
void monitor_system_state_routine(VNFG_Device* device);
