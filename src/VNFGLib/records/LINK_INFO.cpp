/*
 * Maps link states and slave-assignment methods to fixed texts; the results are string literals,
 * so callers must not free them, and a value without a case gets the default text.
 */
#include "records/LINK_INFO.h"

const char* LinkState2Str(uint32_t state) {
    switch (state) {
    case LINK_STATE_DISCONNECTED: return "DISCONNECTED";
    case LINK_STATE_SYNCHRONIZED: return "SYNCHRONIZED";
    case LINK_STATE_MASTER: return "MASTER";
    case LINK_STATE_SLAVE: return "SLAVE";
    default: return "UNKNOWN";
    }
}

const char* LinkSlaveAssignMethod2Str(int32_t method) {
    switch (method) {
    case LinkSlaveAssignMethod_Automatic: return "Automatic";
    case LinkSlaveAssignMethod_PortAssign: return "PortAssign";
    // The spelling is what logs and tools have always shown.
    case LinkSlaveAssignMethod_Manual: return "Monual";
    default: return "None";
    }
}
