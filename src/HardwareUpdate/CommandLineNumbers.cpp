#include "CommandLineNumbers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {

// The digits of `text`, with their base; null when the text does not start
// with a number (a sign or white space is no number here).
const char* NumberStart(const char* text, bool allowHex, int& base) {
    if (text == nullptr) return nullptr;
    base = 10;
    if (allowHex && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2]))) {
        base = 16;
        return text + 2;
    }
    return std::isdigit(static_cast<unsigned char>(*text)) ? text : nullptr;
}

std::optional<unsigned long long> ParseUnsigned(const char* text, bool allowHex) {
    int base = 10;
    const char* digits = NumberStart(text, allowHex, base);
    if (digits == nullptr) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits, &end, base);
    // The whole text is the number: "12abc", "1e3" or "0x" is none.
    if (end == digits || *end != '\0' || errno == ERANGE) return std::nullopt;
    return value;
}

}  // namespace

std::optional<uint32_t> ParseUnsigned32(const char* text) {
    const auto value = ParseUnsigned(text, true);
    if (!value || *value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

std::optional<std::size_t> ParseSize(const char* text) {
    const auto value = ParseUnsigned(text, false);
    if (!value || *value > std::numeric_limits<std::size_t>::max()) return std::nullopt;
    return static_cast<std::size_t>(*value);
}
