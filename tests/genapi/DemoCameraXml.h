#pragma once
// The demo camera description, as the grabber library carries it.

#include "descriptions/DemoCameraDescription.h"

namespace vn_test {

inline const char* DemoCameraXml() { return DemoCameraDescription().c_str(); }

}  // namespace vn_test
