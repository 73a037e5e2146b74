#pragma once
// Text forms of node values (ToString and FromString) and the shared parsing
// of the <Representation> property.

#include "Internal/Node.h"

#include <string>

namespace GenApi {
namespace detail {

void ParseRepresentation(const Node& node, ERepresentation& out);
std::string FormatInteger(int64_t value, ERepresentation representation);
// Decimal or hexadecimal; an integer shown as a boolean also takes "true"
// and "false".
int64_t ParseIntegerText(const Node& node, const std::string& text);
double ParseFloatText(const Node& node, const std::string& text);

}  // namespace detail
}  // namespace GenApi
