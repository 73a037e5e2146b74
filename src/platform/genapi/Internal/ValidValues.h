#pragma once
// <ValidValueSet>: the list of values an integer feature takes, written as
// integers separated by ';', ',' or white space. A verified write of another
// value is out of range.

#include "Internal/Node.h"

#include <cstdint>
#include <string>

namespace GenApi {
namespace detail {

class ValidValues {
public:
    // Reads the list from the element, if there is one; a malformed list
    // raises RuntimeException naming the node.
    void Parse(const Node& node, const XmlElement* element);
    bool Empty() const { return m_values.empty(); }
    // Raises OutOfRangeException naming the node when the list does not hold
    // the value.
    void Check(const Node& node, int64_t value) const;
    // The listed values, those within [min, max] when bounded.
    int64_autovector_t List(int64_t min, int64_t max, bool bounded) const;
    // Raises OutOfRangeException naming the node when the list does not hold
    // the value.
    static void Check(const Node& node, const int64_autovector_t& values, int64_t value);
    // Drops the values outside [min, max].
    static void Bound(int64_autovector_t& values, int64_t min, int64_t max);

private:
    int64_autovector_t m_values;
};

}  // namespace detail
}  // namespace GenApi
