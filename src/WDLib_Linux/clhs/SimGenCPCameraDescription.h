#pragma once
// The GenICam description that a simulated Camera Link HS camera publishes
// through its manifest unless a test gives it another: the identity texts of
// the bootstrap registers, the user-defined name, the image size and pixel
// format and the acquisition start, at the camera's registers.

#include <string>

const std::string& SimGenCPCameraDescription();
