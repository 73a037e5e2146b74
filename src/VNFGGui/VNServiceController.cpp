/*
 * Stands in for service control with two calls that touch no service and keep no state: each
 * writes a debug record and returns false, whatever the order or number of calls.
 */
#include "VNServiceController.h"

#include "VNLogger.h"

static VNPocoLogger* serviceControllerLogger = InitLogger(nullptr, "VNServiceController", VNLOG_LEVEL_INHERIT);

bool VNServiceController::StartService() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(serviceControllerLogger, __FUNCTION__,
                                            "VNService is started by the system's service manager, not here");
    return false;
}

bool VNServiceController::StopService() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(serviceControllerLogger, __FUNCTION__,
                                            "VNService is stopped by the system's service manager, not here");
    return false;
}
