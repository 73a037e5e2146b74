#pragma once

// The capability record that grabber open hands to the grabber's register
// port: the grabber's software-capability word and its debug-capability mask
// (bit n set when the debug setting named by entry n of
// SoftwareDebugCapabilityNames() is non-zero). The grabber port keeps the 16
// bytes at the start of its virtual register image.

#include <cstdint>

#include "VNFGLibExport.h"

struct VNFG_API FG_GENIAPI_TRANSPORT_CAPABILITIES {
    // Logs both values at information level.
    FG_GENIAPI_TRANSPORT_CAPABILITIES(uint64_t swCapabilities, uint64_t dbCapabilities);

    uint64_t SW_Capabilities;
    uint64_t DBCapabilities;
};
static_assert(sizeof(FG_GENIAPI_TRANSPORT_CAPABILITIES) == 16, "copied whole into the virtual register image");

// Capability values forced by settings ("ForcedSystemControllerCapabilities",
// "ForcedIOControllerCapabilities", conf, default 0). The grabber port ORs the
// I/O value into reads of the I/O controller's capability register; the
// system-controller value is kept but not applied.
struct FG_Forced_Hardware_Registers {
    uint64_t SystemControllerCapabilities = 0;
    uint32_t IOControllerCapabilities = 0;
};
