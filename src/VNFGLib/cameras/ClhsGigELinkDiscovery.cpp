// Link discovery of the Camera Link HS and 10GigE grabbers as far as this
// build has their device classes: no link of such a grabber is found to
// carry a camera, so detection adds none.

#include "cameras/CameraDetection.h"
#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

FGSTATUS NoCameraFound(const char* procedure, uint32_t handle, uint32_t linkMask) {
    VNLOG(Poco::Message::PRIO_WARNING, "%s: grabber 0x%X, links 0x%X: no discovery for this link type", procedure,
          handle, linkMask);
    return FGSTATUS_OK;
}

}  // namespace

FGSTATUS resetLinkConnection_CLHS(FGHANDLE handle, uint32_t linkMask) {
    return NoCameraFound("resetLinkConnection_CLHS", handle, linkMask);
}

FGSTATUS new_resetLinkConnection_CLHS(FGHANDLE handle, uint32_t linkMask) {
    return NoCameraFound("new_resetLinkConnection_CLHS", handle, linkMask);
}

FGSTATUS resetLinkConnection_GigE(FGHANDLE handle, uint32_t linkMask) {
    return NoCameraFound("resetLinkConnection_GigE", handle, linkMask);
}

FGSTATUS synchronizeLinkSpeed_CLHS(uint32_t handle, uint32_t link, uint32_t /*speed*/) {
    return NoCameraFound("synchronizeLinkSpeed_CLHS", handle, 1u << link);
}

FGSTATUS synchronizeLinkSpeed_GigE(uint32_t handle, uint32_t link, uint32_t /*speed*/) {
    return NoCameraFound("synchronizeLinkSpeed_GigE", handle, 1u << link);
}
