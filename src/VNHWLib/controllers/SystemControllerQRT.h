#pragma once

// System controller of the simulated QRT device: the base behaviour with the
// QRT grabber description.

#include "SystemController.h"

class SystemControllerQRT : public SystemController {
public:
    explicit SystemControllerQRT(VNHW_HANDLE_STRUCT& record) : SystemController(record) {}

    std::string DeviceXMLFileName() const override { return "VNFGLib_QRT.xml"; }
};
