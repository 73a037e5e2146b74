#pragma once

// CSR of the camera-simulator board: the grabber logic needs no software reset or
// switching, so the controller never writes the register.

#include "GrabberCSRController.h"

class GrabberCSRControllerTessaro : public GrabberCSRController {
public:
    using GrabberCSRController::GrabberCSRController;
};
