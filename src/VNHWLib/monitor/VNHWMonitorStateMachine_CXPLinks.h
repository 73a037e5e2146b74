#pragma once

// Discovery of the cameras behind the CoaXPress host links of one board.
// One link machine per host link brings its link up; the discovery machine
// drives them in passes, learns which links belong to which camera, tells
// each camera its master host link, applies each camera's default
// connection configuration, brings the extension links up at the master's
// speed, trims connection sets a camera cannot use, optionally switches
// cameras to CoaXPress 2.0, and publishes the result in the device record
// as a list of CXP_CONNECTION_INFO. The hardware monitor thread ticks it
// until it finishes.

#include <cstdint>
#include <utility>
#include <vector>

#include "CXPConnectionInfo.h"
#include "VNHWMonitorStateMachine_Abstract.h"

// One camera found by discovery.
struct CAMERA_CONNECTION_INFO {
    // ConnectionConfig last written to the camera through its master link.
    uint32_t ConfigLinkActual = 0;
    // (camera connection id, host link) of each connection found.
    std::vector<std::pair<int32_t, int32_t>> connections;
    // The connection configuration the camera should have.
    uint32_t LinkConfig = 0;
};

class VNHWMonitorStateMachine_CXPLinks : public VNHWMonitorStateMachine_Abstract {
public:
    // Reads the link timing settings; the first tick starts the discovery.
    VNHWMonitorStateMachine_CXPLinks(VNHW_HANDLE_STRUCT& device, const CXPConnectionsMonitorSettings& settings);
    ~VNHWMonitorStateMachine_CXPLinks() override;
};
