#pragma once

// Reading the fields of service requests and writing request texts into the
// log: pure functions over the received bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "VNHWHandle.h"

namespace VNServiceText {

bool StartsWith(const std::string& text, const char* prefix);

// A hexadecimal number as the board handle fields are read: leading white
// space skipped, an optional "0x" or "0X", digits up to the first other
// character; no digit at all reads as 0.
VNHWHANDLE ReadHexHandle(const std::string& text);

// The handle of a body that begins with "HWHANDLE:", else handle 0 (every
// board, to the power-over-CoaXPress calls).
VNHWHANDLE OptionalHandle(const std::string& body);

// Splits at every separator: an empty field between two separators counts,
// no field follows a final separator.
std::vector<std::string> SplitFields(const std::string& text, char separator);

// The whole field as a signed 32-bit number in `base` (16 accepts an
// optional "0x"); false for an empty field, a character that is not a digit
// of the base, or a number outside the signed 32-bit range.
bool ParseInt32(const std::string& field, int base, int32_t& value);

// Hexadecimal text, two digits per byte, optionally preceded by "0x", as
// bytes. Throws std::invalid_argument("Invalid input string") for any other
// character or an odd number of digits.
std::vector<uint8_t> HexStringToBytes(const std::string& text);

// The text with every control byte (below 0x20, and 0x7F) written as \xNN,
// so that a log record shows exactly what arrived.
std::string EscapeControlBytes(const std::string& text);

// Local time as "YYYYMMDD_hhmmss"; empty when it cannot be formatted.
std::string MakeTimestamp();

}  // namespace VNServiceText
