#pragma once

// The built-in description of the demo camera, the camera that the
// camera-simulator board presents, as GenICam XML text. It is not written to
// disk: the library publishes it in a virtual camera's register image when
// the camera brings no description of its own.

#include <string>

#include "VNFGLibExport.h"

VNFG_API const std::string& DemoCameraDescription();
