#pragma once

// The link step of the grabber monitor: every cycle works out for each link
// which connection state applies and shows it on the link's LED, declares
// cameras lost whose links stay out of synchronisation, and re-applies the
// initial values of cameras that reconnected.
//
// A state function claims a lamp (a link's LED) for its state code; unless
// stated otherwise it may claim only a lamp not yet claimed this cycle whose
// previous state is 0 or whose hold time is at most one period (500 ms).

#include <cstdint>
#include <vector>

#include "VNFGLibExport.h"
#include "grabber/MonitorThread.h"

// State codes of lamp_state.
enum LinkStateCode : uint32_t {
    LINK_STATE_NONE = 0,
    LINK_STATE_DETECTION_POWERED = 4,
    LINK_STATE_DETECTION_NOT_POWERED = 5,
    LINK_STATE_OVER_CURRENT = 8,
    LINK_STATE_CONNECTED_NO_DATA = 9,
    LINK_STATE_CONNECTED_DATA = 11,
};

// Hold times set by the detection states and the period they count down by,
// in milliseconds.
constexpr uint32_t kDetectionHoldMs = 1000;
constexpr uint32_t kLampHoldStepMs = 500;

typedef std::vector<lamp_state> Lamps;

// Detection in progress on powered links (set in both masks): code 4,
// FAST_FLASH ALT_GREEN_ORANGE.
VNFG_API bool connection_detection_in_progress_pocxp_active_state(unsigned int grabberIndex, Lamps& lamps,
                                                                  uint32_t pocxpMask, uint32_t detectionMask);
// Detection in progress on links without power: code 5, FAST_FLASH ORANGE.
VNFG_API bool connection_detection_in_progress_pocxp_not_use_state(unsigned int grabberIndex, Lamps& lamps,
                                                                   uint32_t pocxpMask, uint32_t detectionMask);
// Powered links whose power is not good: code 8, STEADY RED; adds them to
// *overCurrentMask.
VNFG_API bool pocxp_over_current_state(unsigned int grabberIndex, Lamps& lamps, uint32_t pocxpMask,
                                       unsigned int* overCurrentMask);
// Links without a camera (and not over-current): SLOW_PULSE RED. Returns 0.
VNFG_API bool powered_nothing_connected_state(unsigned int grabberIndex, Lamps& lamps, unsigned int* connectedMask,
                                              unsigned int* unconnectedMask, unsigned int* overCurrentMask);
// Links of cameras whose stream is carrying frames: code 11, FAST_FLASH
// GREEN. Clears the cameras' frame-arrived flags.
VNFG_API bool device_host_connected_data_transferred_state(unsigned int grabberIndex, Lamps& lamps,
                                                           unsigned int overCurrentMask);
// The other links of connected cameras: code 9, STEADY GREEN.
VNFG_API bool device_host_connected_no_data_transferred_state(unsigned int grabberIndex, Lamps& lamps,
                                                              unsigned int overCurrentMask);
// connected: the links of the participating cameras; unconnected: its
// complement.
VNFG_API void get_mask_camera_links(unsigned int grabberIndex, unsigned int* connectedMask,
                                    unsigned int* unconnectedMask);
// Counts failed synchronisation checks of every participating camera and
// declares a camera lost at the third failing cycle in a row. Returns the
// grabber's sync-loss check flag.
VNFG_API bool check_camera_connectivity(unsigned int grabberIndex, Lamps& lamps, unsigned int linkMask);
