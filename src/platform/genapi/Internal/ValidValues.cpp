/*
 * Turns a text list into integers, tests values against such a list and trims it to a range. Parse
 * fills the member list; the static Check and Bound do the same work on a list the caller
 * supplies.
 */
#include "Internal/ValidValues.h"

#include "Internal/NumberText.h"

#include <algorithm>
#include <sstream>

namespace GenApi {
namespace detail {

void ValidValues::Parse(const Node& node, const XmlElement* element) {
    // Without an element the list stays empty, which Empty() reports.
    if (!element) return;
    std::string text = element->TrimmedText();
    // With separators turned into blanks, stream extraction skips runs of them: "1;2, 3" gives 1,
    // 2 and 3.
    for (char& c : text)
        if (c == ';' || c == ',') c = ' ';
    std::istringstream items(text);
    for (std::string item; items >> item;) {
        int64_t v = 0;
        if (!ParseInt64(item, v))
            node.Fail<GenICam::RuntimeException>("<ValidValueSet> holds no integer list: '" + element->TrimmedText() +
                                                 "'");
        m_values.push_back(v);
    }
}

void ValidValues::Check(const Node& node, int64_t value) const { Check(node, m_values, value); }

void ValidValues::Check(const Node& node, const int64_autovector_t& values, int64_t value) {
    // An empty list refuses every value, so ask Empty() first.
    if (std::find(values.begin(), values.end(), value) != values.end()) return;
    std::string list;
    for (int64_t v : values) list += (list.empty() ? "" : ";") + std::to_string(v);
    node.Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " is not in the valid value set " +
                                            list);
}

int64_autovector_t ValidValues::List(int64_t min, int64_t max, bool bounded) const {
    // Works on a copy, so bounding leaves m_values whole.
    int64_autovector_t out = m_values;
    if (bounded) Bound(out, min, max);
    return out;
}

void ValidValues::Bound(int64_autovector_t& values, int64_t min, int64_t max) {
    // Both limits are inclusive.
    values.erase(std::remove_if(values.begin(), values.end(), [&](int64_t v) { return v < min || v > max; }),
                 values.end());
}

}  // namespace detail
}  // namespace GenApi
