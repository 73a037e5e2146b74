#pragma once

// How the board's notifications reach the application: the grabber's
// hardware-message handler, which turns interrupt notifications into aux-data
// records, and the dispatcher of events arriving on a camera's channel.

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNHWMessages.h"

// Registered with the hardware layer by grabber open with the grabber record
// as `record`; builds a VNFG_AUX_DATA record and calls every aux-data callback
// of the grabber. Returns 0. Must not block: it may run on the interrupt
// path.
VNFG_API int hwGenericMsgHandler(VNHWMSG_DETAILS* message, void* record);

// The library's event callback of a camera, registered on the camera's master
// link with the camera record as `camera`: the bytes of the camera's serial
// ports, and acquisition-restart requests of the extender cameras.
VNFG_API uint32_t EventCallbackImpl(unsigned int channel, unsigned short eventId, void* data, unsigned int size,
                                    void* camera);
