#pragma once

// The device of the customer's QRT boards (board class 0x101): a plain
// grabber that names its own virtual camera description and leaves the link
// and LED step of the monitor out.

#include "device/VNFG_Device.h"

class VNFG_API VNFG_PelmarQRT_Device : public VNFG_Device {
public:
    ~VNFG_PelmarQRT_Device() override;

    uint64_t OverriddenSlots() const override;
    uint32_t VeryBigStepToBeRedesigned(MonitorSystemStateRoutineContext& context) override;
    // "PelmarQRT_Virtual_Camera.xml" for every camera.
    std::string CameraXMLFileName() const override;
};
