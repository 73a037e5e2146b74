#include "parameters/ConfigurationValues.h"

#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

FGSTATUS LoadConfigurationValues(FGHANDLE grabber, CAMHANDLE camera, const char* file) {
    VNLOG(Poco::Message::PRIO_ERROR, "Values file '%s' cannot be applied to grabber 0x%X, camera 0x%X",
          file != nullptr ? file : "", grabber, camera);
    return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
}
