/*
 * Reads request fields and makes received bytes fit for the log. The functions keep no state, and
 * they report bad input in different ways: ReadHexHandle returns a handle value, ParseInt32
 * returns false, and HexStringToBytes throws. A caller has to know which of these it gets. Text is
 * handled by its length, so a zero byte does not end it unnoticed.
 */
#include "VNServiceRequestText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "VNServiceProtocol.h"

namespace VNServiceText {

namespace {

// Returns -1 for anything but a hexadecimal digit, which the callers use both as end mark and as
// error.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

bool StartsWith(const std::string& text, const char* prefix) {
    // compare stops at the end of the text, so a text shorter than the prefix is simply unequal.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

VNHWHANDLE ReadHexHandle(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        at + 2 < text.size() && HexDigitValue(text[at + 2]) >= 0)
        at += 2;
    uint64_t value = 0;
    for (; at < text.size() && HexDigitValue(text[at]) >= 0; ++at) {
        value = value * 16 + static_cast<uint64_t>(HexDigitValue(text[at]));
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // "1F" gives 1 * 16 + 15 = 31; "100000000" passes the limit at its ninth digit.
        if (value > UINT32_MAX) return INVALID_VNHWHANDLE;  // no board has such a handle
    }
    return VNHWHANDLE(static_cast<unsigned int>(value));
}

VNHWHANDLE OptionalHandle(const std::string& body) {
    if (!StartsWith(body, SERVICE_TXT_FIELD_HWHANDLE)) return VNHWHANDLE(0);
    return ReadHexHandle(body.substr(std::strlen(SERVICE_TXT_FIELD_HWHANDLE)));
}

std::vector<std::string> SplitFields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // "a::b:" split at ':' gives "a", "" and "b"; an empty text gives no field at all.
    while (start < text.size()) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// On false, value keeps what it had.
bool ParseInt32(const std::string& field, int base, int32_t& value) {
    // strtol would skip leading blanks and stop at a zero byte; neither
    // belongs in a field.
    if (field.empty() || std::isspace(static_cast<unsigned char>(field[0])) || field.find('\0') != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(field.c_str(), &end, base);
    if (errno != 0 || end != field.c_str() + field.size() || end == field.c_str()) return false;
    // Needed where long has 64 bits: "FFFFFFFF" in base 16 parses as 4294967295 and is refused,
    // while "-1" is accepted.
    if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

std::vector<uint8_t> HexStringToBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    // Only a lower-case "0x" is skipped; with "0X" the X is met as a digit and throws.
    std::size_t at = text.compare(0, 2, "0x") == 0 ? 2 : 0;
    bytes.reserve((text.size() - at) / 2);
    for (; at < text.size(); at += 2) {
        const int high = HexDigitValue(text[at]);
        // A last digit without a partner gets -1, so "1F0" throws after its first byte, 31.
        const int low = at + 1 < text.size() ? HexDigitValue(text[at + 1]) : -1;
        if (high < 0 || low < 0) throw std::invalid_argument("Invalid input string");
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::string EscapeControlBytes(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!IsControlByte(byte)) {
            escaped.push_back(c);
            continue;
        }
        // Room for the backslash, the x, two digits and the closing zero.
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", byte);
        escaped += code;
    }
    return escaped;
}

std::string MakeTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own record, so threads that log at the same time do not share
    // one.
    if (localtime_r(&now, &local) == nullptr) return std::string();
    char text[64];
    const int written = std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900,
                                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return written > 0 ? std::string(text) : std::string();
}

}  // namespace VNServiceText
