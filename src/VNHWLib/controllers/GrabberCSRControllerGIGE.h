#pragma once

// CSR of a 10GigE Vision grabber: the grabber logic needs no software reset or
// switching, so the controller never writes the register.

#include "GrabberCSRController.h"

class GrabberCSRControllerGIGE : public GrabberCSRController {
public:
    using GrabberCSRController::GrabberCSRController;
};
