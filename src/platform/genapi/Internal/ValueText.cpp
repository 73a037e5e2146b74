/*
 * Converts node values to text and back, guided by the node's representation. FormatInteger writes
 * the special forms for booleans and addresses; ParseIntegerText accepts those forms as well as
 * plain integers, using ParseFields for the addresses. Text that cannot be read raises an
 * exception that is reported through the node.
 */
#include "Internal/ValueText.h"

#include "Internal/NumberText.h"

#include <cstdio>

namespace GenApi {
namespace detail {

namespace {
// Node::ParseEnumProp is protected; this helper reads the text directly.
const XmlElement* FindRepresentation(const Node& node) { return node.Element().Child("Representation"); }
}  // namespace

// Leaves out untouched when the element is absent, so the caller's initial value serves as the
// default. Names must match exactly, including case.
void ParseRepresentation(const Node& node, ERepresentation& out) {
    const XmlElement* e = FindRepresentation(node);
    if (!e) return;
    static const std::pair<const char*, ERepresentation> names[] = {
        {"Linear", Linear},       {"Logarithmic", Logarithmic}, {"Boolean", Boolean},      {"PureNumber", PureNumber},
        {"HexNumber", HexNumber}, {"IPV4Address", IPV4Address}, {"MACAddress", MACAddress}};
    const std::string text = e->TrimmedText();
    for (const auto& n : names) {
        if (text == n.first) {
            out = n.second;
            return;
        }
    }
    node.Fail<GenICam::RuntimeException>("invalid value '" + text + "' of <Representation>");
}

std::string FormatInteger(int64_t value, ERepresentation representation) {
    // The longest text is a hexadecimal one, "0x" plus 16 digits and the terminator: 19 bytes.
    char buf[32];
    // Unsigned, so shifts bring in zeros and a negative value prints as its two's complement: -1
    // in hexadecimal is 0xffffffffffffffff.
    const auto bits = static_cast<unsigned long long>(value);
    switch (representation) {
    case HexNumber: std::snprintf(buf, sizeof buf, "0x%llx", bits); return buf;
    case Boolean: return value != 0 ? "true" : "false";
    case IPV4Address:
        std::snprintf(buf, sizeof buf, "%llu.%llu.%llu.%llu", (bits >> 24) & 0xFF, (bits >> 16) & 0xFF,
                      (bits >> 8) & 0xFF, bits & 0xFF);
        return buf;
    case MACAddress:
        std::snprintf(buf, sizeof buf, "%02llx:%02llx:%02llx:%02llx:%02llx:%02llx", (bits >> 40) & 0xFF,
                      (bits >> 32) & 0xFF, (bits >> 24) & 0xFF, (bits >> 16) & 0xFF, (bits >> 8) & 0xFF, bits & 0xFF);
        return buf;
    default: return std::to_string(value);
    }
}

namespace {
// Splits "a<sep>b<sep>..." into exactly count fields of 1 to maxDigits
// digits of the base, each at most maxField; false for anything else.
bool ParseFields(const std::string& text, char separator, int count, int base, std::size_t maxDigits, unsigned maxField,
                 int64_t& out) {
    uint64_t value = 0;
    std::size_t start = 0;
    for (int field = 0; field < count; ++field) {
        // The last field runs to the end of the text. A surplus separator therefore lands inside
        // it and fails as a non-digit, as in "1.2.3.4.5".
        const std::size_t end = field + 1 < count ? text.find(separator, start) : text.size();
        // Refuses a missing separator, an empty field and an overlong one. The digit limit also
        // keeps number from overflowing below.
        if (end == std::string::npos || end == start || end - start > maxDigits) return false;
        unsigned number = 0;
        for (std::size_t k = start; k < end; ++k) {
            const char c = text[k];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0) return false;
            number = number * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        }
        if (number > maxField) return false;
        value = (value << 8) | number;
        start = end + 1;
    }
    // Reached once all fields are good; out keeps its old value on failure.
    out = static_cast<int64_t>(value);
    return true;
}
}  // namespace

int64_t ParseIntegerText(const Node& node, const std::string& text) {
    int64_t v = 0;
    // The representation adds accepted forms without removing the plain one: a case that finds no
    // special form breaks out to the integer parse at the end.
    switch (node.RepresentationOf()) {
    case Boolean:
        if (text == "true" || text == "True") return 1;
        if (text == "false" || text == "False") return 0;
        break;
    case IPV4Address:
        // One dot commits the text to the address form, so "1.2" is an error and is not tried as
        // an integer.
        if (text.find('.') != std::string::npos) {
            if (!ParseFields(text, '.', 4, 10, 3, 255, v))
                node.Fail<GenICam::InvalidArgumentException>("'" + text + "' is no IPv4 address");
            return v;
        }
        break;
    case MACAddress:
        // The colon decides in the same way. Fields may have one or two hexadecimal digits, in
        // either case.
        if (text.find(':') != std::string::npos) {
            if (!ParseFields(text, ':', 6, 16, 2, 255, v))
                node.Fail<GenICam::InvalidArgumentException>("'" + text + "' is no MAC address");
            return v;
        }
        break;
    default: break;
    }
    if (!ParseInt64(text, v)) node.Fail<GenICam::InvalidArgumentException>("'" + text + "' is no integer");
    return v;
}

// Unlike the integer parser, this one does not consult the representation.
double ParseFloatText(const Node& node, const std::string& text) {
    double v = 0;
    if (!ParseDouble(text, v)) node.Fail<GenICam::InvalidArgumentException>("'" + text + "' is no number");
    return v;
}

}  // namespace detail
}  // namespace GenApi
