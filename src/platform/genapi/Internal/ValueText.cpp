#include "Internal/ValueText.h"

#include "Internal/NumberText.h"

#include <cstdio>

namespace GenApi {
namespace detail {

namespace {
// Node::ParseEnumProp is protected; this helper reads the text directly.
const XmlElement* FindRepresentation(const Node& node) { return node.Element().Child("Representation"); }
}  // namespace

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
    char buf[32];
    if (representation == HexNumber) {
        std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(value));
        return buf;
    }
    return std::to_string(value);
}

int64_t ParseIntegerText(const Node& node, const std::string& text) {
    if (node.RepresentationOf() == Boolean) {
        if (text == "true" || text == "True") return 1;
        if (text == "false" || text == "False") return 0;
    }
    int64_t v = 0;
    if (!ParseInt64(text, v)) node.Fail<GenICam::InvalidArgumentException>("'" + text + "' is no integer");
    return v;
}

double ParseFloatText(const Node& node, const std::string& text) {
    double v = 0;
    if (!ParseDouble(text, v)) node.Fail<GenICam::InvalidArgumentException>("'" + text + "' is no number");
    return v;
}

}  // namespace detail
}  // namespace GenApi
