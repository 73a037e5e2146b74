// Starts and stops the hardware service as a system service. This platform
// leaves that to the system's service manager: both calls report failure
// (with a debug record on the logger "VNServiceController", whose level
// "LogLevel.VNServiceController" sets), and the service-control window tells
// the user so.
#ifndef VNFGGUI_VNSERVICECONTROLLER_H
#define VNFGGUI_VNSERVICECONTROLLER_H

class VNServiceController {
public:
    bool StartService();
    bool StopService();
};

#endif
