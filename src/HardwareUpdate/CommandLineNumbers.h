#pragma once

// Numbers of the update tool's command line. A text yields a number only
// when it is one as a whole: "12abc", "1e3", "0x" and " 12" yield nothing.

#include <cstddef>
#include <cstdint>
#include <optional>

// An unsigned 32-bit number, decimal or hexadecimal with a "0x" prefix, so
// that product ids such as 0xFACE0200 are read whole. Negative numbers and
// numbers above 32 bits yield nothing.
std::optional<uint32_t> ParseUnsigned32(const char* text);

// An unsigned size (board index, channel count), decimal.
std::optional<std::size_t> ParseSize(const char* text);
