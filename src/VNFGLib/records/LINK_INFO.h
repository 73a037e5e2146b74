#pragma once

// The grabber's record of one host link, written by link discovery and read by
// camera detection, the camera scan and the grabber monitor. A grabber record
// holds 32: entries 0 to 7 are the board's links, entries from 8 on carry the
// virtual cameras that a device adds.

#include <cstdint>

#include "VNFGLibExport.h"

enum LINK_STATE : uint32_t {
    LINK_STATE_UNKNOWN = 0,
    LINK_STATE_DISCONNECTED = 1,
    LINK_STATE_SYNCHRONIZED = 2,
    LINK_STATE_MASTER = 3,
    LINK_STATE_SLAVE = 4,
};

// How extension links were given to a master link.
enum LinkSlaveAssignMethod : int32_t {
    LinkSlaveAssignMethod_None = -1,
    LinkSlaveAssignMethod_Automatic = 0,
    LinkSlaveAssignMethod_PortAssign = 1,
    LinkSlaveAssignMethod_Manual = 2,
};

// "UNKNOWN", "DISCONNECTED", "SYNCHRONIZED", "MASTER", "SLAVE"; "UNKNOWN" for
// any other value.
VNFG_API const char* LinkState2Str(uint32_t state);
// "Automatic", "PortAssign", "Monual"; "None" for any other value.
VNFG_API const char* LinkSlaveAssignMethod2Str(int32_t method);

constexpr uint32_t LINK_INFO_CONNECTIONS = 8;
constexpr uint32_t LINK_INFO_TEXT_SIZE = 65;

struct LINK_INFO {
    LINK_STATE state;
    // A master link: the host links of its camera, one bit per link.
    uint32_t linkMask;
    // A master link: connection count in bits 16-31, speed code in bits 0-15.
    uint32_t linkConfig;
    // A master link: element k is the bit of the host link that carries camera
    // connection k; the list ends at the first 0.
    uint32_t connections[LINK_INFO_CONNECTIONS];
    // Speed code at which the link synchronised.
    uint32_t speed;
    // CoaXPress silent discovery: the camera's saved MasterHostConnectionID
    // (0: nothing to restore); Camera Link HS: the link-layer device id.
    uint32_t linkDeviceId;
    // Camera Link HS: the camera's texts read on this link.
    char manufacturerName[LINK_INFO_TEXT_SIZE];
    char modelName[LINK_INFO_TEXT_SIZE];
    char serialNumber[LINK_INFO_TEXT_SIZE];
    int32_t portId;
    LinkSlaveAssignMethod slaveAssignMethod;

    LINK_INFO() { Clear(); }

    // All zero but portId and slaveAssignMethod, which are -1.
    void Clear() { *this = LINK_INFO(Cleared{}); }

private:
    struct Cleared {};
    explicit LINK_INFO(Cleared)
        : state(LINK_STATE_UNKNOWN),
          linkMask(0),
          linkConfig(0),
          connections{},
          speed(0),
          linkDeviceId(0),
          manufacturerName{},
          modelName{},
          serialNumber{},
          portId(-1),
          slaveAssignMethod(LinkSlaveAssignMethod_None) {}
};
