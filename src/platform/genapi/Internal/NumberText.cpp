/*
 * Turns number text into int64 and double values and prints doubles back as text. The parsers
 * report bad text by returning false and want it consumed to its end; ParseDouble offers
 * hexadecimal text to ParseInt64 before trying strtod. FormatDouble chooses its output by reading
 * its own candidates back.
 */
#include "Internal/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace GenApi {
namespace detail {

bool ParseInt64(const std::string& text, int64_t& out) {
    if (text.empty()) return false;
    const char* s = text.c_str();
    bool negative = false;
    if (*s == '-' || *s == '+') {
        negative = *s == '-';
        ++s;
    }
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // A lone sign or a bare "0x" ends here, with no digits left.
    if (!*s) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long magnitude = std::strtoull(s, &end, base);
    // A second sign, as in "--5", must be refused here, since strtoull would accept it.
    if (errno != 0 || *end != '\0' || *s == '-' || *s == '+') return false;
    if (negative) {
        // The lowest int64 has a magnitude one above the highest, hence the + 1; subtracting in
        // unsigned arithmetic then reaches it without signed overflow.
        if (magnitude > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max()) + 1ULL) return false;
        out = static_cast<int64_t>(0ULL - magnitude);
    } else {
        // Hexadecimal values may fill all 64 bits (e.g. masks).
        if (base == 10 && magnitude > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max()))
            return false;
        // 0xFFFFFFFFFFFFFFFF comes out as -1.
        out = static_cast<int64_t>(magnitude);
    }
    return true;
}

bool ParseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    if (text == "INF" || text == "+INF" || text == "inf") {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (text == "-INF" || text == "-inf") {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (text == "NaN" || text == "nan") {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    int64_t i = 0;
    if (text.size() > 2 && (text.find("0x") != std::string::npos || text.find("0X") != std::string::npos) &&
        ParseInt64(text, i)) {
        out = static_cast<double>(i);
        return true;
    }
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0';
}

// 0.1 passes at precision 6 as "0.1", though 17 digits print 0.10000000000000001. NaN equals
// nothing, itself included, so it gets the 17-digit text.
std::string FormatDouble(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    // Prefer the shortest text that reads back to the same value.
    for (int precision = 6; precision < 17; ++precision) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
        if (std::strtod(shorter, nullptr) == value) return shorter;
    }
    return buf;
}

}  // namespace detail
}  // namespace GenApi
