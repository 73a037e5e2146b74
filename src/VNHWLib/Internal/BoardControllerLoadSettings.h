#pragma once

// Settings of the board controllers that are read once, when the library
// loads, so that the controllers find them ready at their first call.

#include <cstdint>

// "VNHWLib.CxpControl.Dumps._LogLevelHeartBeats": the priority of the scope
// record that the grabber command controller opens for every received
// heartbeat (0, or any value that is not a logging priority, logs nothing).
uint32_t CommandControllerHeartbeatsLogLevel();

// "VNHWMonitorStateMachine_CXPLinks.SwitchToCxp2": when the link state
// machine switches a discovered CoaXPress 2 capable camera to CoaXPress 2.
enum CxpLinksSwitchToCxp2 : int32_t {
    CXP2_SWITCH_NEVER = 0,
    CXP2_SWITCH_AFTER_TOPOLOGY = 1,  // after the camera-connection discovery of the topology step
    CXP2_SWITCH_AFTER_FINAL = 2,     // after the discovery of the final step
};
int32_t CXPLinksSwitchToCxp2();
