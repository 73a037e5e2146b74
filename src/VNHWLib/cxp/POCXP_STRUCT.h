#pragma once

// One power-over-CoaXPress channel as the power monitor keeps it, and the
// monitor's timing and thresholds, both held in the device record.

#include <cstdint>

enum VN_POCXP_STATE : uint32_t {
    VN_POCXP_STATE_IDLE = 0,        // unpowered, watching the line for a camera
    VN_POCXP_STATE_WAIT_RC = 1,     // camera seen, letting its input settle
    VN_POCXP_STATE_WAIT_POWER = 2,  // powered, waiting before the current is watched
    VN_POCXP_STATE_ON = 3,          // powered, current watched
    VN_POCXP_STATE_OFF = 4,         // switched off, resting before detecting again
};

enum VN_POCXP_MODE : uint32_t {
    VN_POCXP_MODE_OFF = 0,
    VN_POCXP_MODE_AUTOMATIC = 1,
    VN_POCXP_MODE_FORCED_ON = 2,
};

struct POCXP_STRUCT {
    uint16_t undercurrentCount = 0;
    uint16_t overcurrentCount = 0;
    // Milliseconds in the current state, advanced by the handler period.
    uint32_t timer = 0;
    uint32_t powerFault = 0;  // 0 or 1
    uint32_t powerGood = 0;   // 0 or 1
    uint32_t mode = VN_POCXP_MODE_OFF;
    uint32_t state = VN_POCXP_STATE_IDLE;
};

// Timing and thresholds of the power monitor; the monitor thread fills them
// from the "VNHWMonitorThread_PoCXP." settings when it starts. Thresholds
// are ADC counts, compared as signed numbers.
struct VNHW_POCXP_PARAMETERS {
    int32_t initialPeriodMs = 1;
    int32_t loopPeriodMs = 1;  // the current loop period; the handler changes it
    int32_t handlerPeriodMs = 100;
    int32_t maxUndercurrentCount = 4;
    int32_t maxOvercurrentCount = 2;
    int32_t overcurrentThreshold = 7964;  // 0 or less: no overcurrent check
    int32_t detectThresholdLow = 50;
    int32_t detectThresholdHigh = 3360;
    int32_t undercurrentThreshold = 99;
    uint32_t offPowerTimeoutMs = 10000;
    uint32_t waitPowerTimeoutMs = 800;
    uint32_t waitRcTimeoutMs = 200;
};
