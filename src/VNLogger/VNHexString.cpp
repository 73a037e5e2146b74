/*
 * Parses hexadecimal text with sscanf: "0x1Fz" gives 31, while "1F" gives 0, which callers cannot
 * tell from a real "0x0".
 */
#include "VNHexString.h"

#include <cinttypes>
#include <cstdio>

uint32_t HexString2Uint32(const std::string& text) {
    unsigned int value = 0;
    if (std::sscanf(text.c_str(), "0x%x", &value) != 1) return 0;
    return value;
}

uint64_t HexString2Uint64(const std::string& text) {
    unsigned long value = 0;
    if (std::sscanf(text.c_str(), "0x%lx", &value) != 1) return 0;
    return value;
}

// Reinterprets the 64 bits as signed, so "0xffffffffffffffff" becomes -1.
int64_t HexString2Int64(const std::string& text) { return static_cast<int64_t>(HexString2Uint64(text)); }
