#pragma once

// Answers shared by several information calls.

#include "GenTL.h"
#include "InfoAnswer.h"

class InterfaceModule;
class CameraModule;

// TLGetInfo: the producer's answers for commands 0 to 8.
InfoAnswer SystemInfo(TL_INFO_CMD command);
// TLGetInterfaceInfo and IFGetInfo.
InfoAnswer InterfaceInfo(const InterfaceModule& iface, INTERFACE_INFO_CMD command);
// IFGetDeviceInfo and DevGetInfo, from the camera module's description;
// `id` answers DEVICE_INFO_ID.
InfoAnswer DeviceInfo(const CameraModule& camera, const std::string& id, DEVICE_INFO_CMD command);

// Logs a failed WriteInfo the way every info call does and passes the code on.
#define GENTL_INFO_FAILURE(result, command, answer)                                  \
    do {                                                                             \
        if ((result) == GC_ERR_NOT_IMPLEMENTED) {                                    \
            VNLOG(Poco::Message::PRIO_ERROR, "info= %d", static_cast<int>(command)); \
            GENTL_EXIT_ERROR(result);                                                \
        }                                                                            \
        if ((answer).type == INFO_DATATYPE_STRING) {                                 \
            VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());       \
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error ret (0x%X)",     \
                  static_cast<unsigned>(result));                                    \
            return (result);                                                         \
        }                                                                            \
        return (result);                                                             \
    } while (0)
