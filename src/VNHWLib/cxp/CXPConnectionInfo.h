#pragma once

// What CoaXPress connection discovery is asked to do and what it finds.

#include <cstdint>

// How a discovery of a board's CoaXPress links is run.
struct CXPConnectionsMonitorSettings {
    // Bit n: host link n is monitored; only bits 0 to 7 are used.
    uint64_t linkMask = 0xFF;
    // Bit n: a camera whose master connection is on host link n is not
    // switched to CoaXPress 2.0.
    uint64_t cxp2SuppressMask = 0;
};

// One host link on which discovery found a camera connection in use.
struct CXP_CONNECTION_INFO {
    uint32_t state;             // always 10: a camera answers on the link
    uint32_t speed;             // the link's speed code (0x28 .. 0x58)
    uint32_t role;              // 1 master connection, 2 extension connection
    uint32_t hostLink;          // the host link
    uint32_t masterHostLink;    // host link of the camera's master connection
    uint32_t cameraLinkId;      // the camera's connection id on this link
    uint32_t configLinkActual;  // ConnectionConfig last written to the camera
};
