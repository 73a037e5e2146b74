#pragma once
// Text forms of node values (ToString and FromString) and the shared parsing
// of the <Representation> property.

#include "Internal/Node.h"

#include <string>

namespace GenApi {
namespace detail {

void ParseRepresentation(const Node& node, ERepresentation& out);
// Text by representation: "0x2a" (HexNumber), "true"/"false" (Boolean),
// "86.120.154.188" (IPV4Address, the low 32 bits), "12:34:56:78:9a:bc"
// (MACAddress, the low 48 bits), decimal otherwise.
std::string FormatInteger(int64_t value, ERepresentation representation);
// Decimal or hexadecimal; an integer shown as a boolean also takes "true"
// and "false", an address also its dotted or colon-separated text.
int64_t ParseIntegerText(const Node& node, const std::string& text);
double ParseFloatText(const Node& node, const std::string& text);

}  // namespace detail
}  // namespace GenApi
