#pragma once
// Number parsing and printing as GenICam descriptions write numbers: decimal or
// "0x" hexadecimal integers, and decimal floats including "INF" and "NaN".

#include <cstdint>
#include <string>

namespace GenApi {
namespace detail {

bool ParseInt64(const std::string& text, int64_t& out);
inline bool ParseInt64Text(const std::string& text, int64_t& out) { return ParseInt64(text, out); }
bool ParseDouble(const std::string& text, double& out);
std::string FormatDouble(double value);

}  // namespace detail
}  // namespace GenApi
