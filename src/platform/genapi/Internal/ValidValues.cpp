#include "Internal/ValidValues.h"

#include "Internal/NumberText.h"

#include <algorithm>
#include <sstream>

namespace GenApi {
namespace detail {

void ValidValues::Parse(const Node& node, const XmlElement* element) {
    if (!element) return;
    std::string text = element->TrimmedText();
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

void ValidValues::Check(const Node& node, int64_t value) const {
    if (std::find(m_values.begin(), m_values.end(), value) != m_values.end()) return;
    std::string list;
    for (int64_t v : m_values) list += (list.empty() ? "" : ";") + std::to_string(v);
    node.Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " is not in the valid value set " +
                                            list);
}

int64_autovector_t ValidValues::List(int64_t min, int64_t max, bool bounded) const {
    if (!bounded) return m_values;
    int64_autovector_t out;
    for (int64_t v : m_values)
        if (v >= min && v <= max) out.push_back(v);
    return out;
}

}  // namespace detail
}  // namespace GenApi
