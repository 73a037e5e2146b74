#pragma once

#include <cstdint>
#include <string>

// Parse "0x" followed by hexadecimal digits, as far as the digits go. Text that
// does not begin with "0x" yields 0.
uint32_t HexString2Uint32(const std::string& text);
int64_t HexString2Int64(const std::string& text);
uint64_t HexString2Uint64(const std::string& text);
