#pragma once
// Basic types of the GenICam programming interface.

#include <cstdint>
#include <string>
#include <vector>

namespace GenICam {

// The interface's string type. A plain std::string, so that it mixes freely
// with the rest of the code base.
using gcstring = std::string;
using gcstring_vector = std::vector<gcstring>;

}  // namespace GenICam
