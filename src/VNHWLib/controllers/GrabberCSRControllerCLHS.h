#pragma once

// CSR of a Camera Link HS grabber: the grabber logic needs no software reset or
// switching, so the controller never writes the register.

#include "GrabberCSRController.h"

class GrabberCSRControllerCLHS : public GrabberCSRController {
public:
    using GrabberCSRController::GrabberCSRController;
};
