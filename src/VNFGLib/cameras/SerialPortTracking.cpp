#include "cameras/SerialPortTracking.h"

#include <cstring>

#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

FGSTATUS TrackSerialPortChanges(uint8_t grabberIndex, const char* name, const void* /*value*/) {
    if (name == nullptr || std::strcmp(name, "DeviceSerialPortComEnable") != 0) return FGSTATUS_OK;
    // A camera serial port exists only on a camera that detection found and
    // whose serial ports were assigned.
    VNLOG(Poco::Message::PRIO_ERROR, "Grabber %u has no camera serial port to bridge", grabberIndex);
    return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
}
