#pragma once

// CSR of a CoaXPress grabber: 0 holds the grabber logic, 1 runs it, 3 resets
// it.

#include "GrabberCSRController.h"

class GrabberCSRControllerCXP : public GrabberCSRController {
public:
    static constexpr uint32_t kDisabled = 0;
    static constexpr uint32_t kEnabled = 1;
    static constexpr uint32_t kReset = 3;

    using GrabberCSRController::GrabberCSRController;

    // Writes 0, then 3.
    void Reset() override;
    // Disables first, so the register sees 0 and then 1.
    void DeviceEnable() override;
    void DeviceDisable() override;
};
