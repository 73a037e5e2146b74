#pragma once
// Creates the node for an element of a description by its element name.

#include "Internal/Node.h"
#include "Internal/NodeStorage.h"

#include <memory>

namespace GenApi {
namespace detail {

// Null when the element name is no node type. The node is built in the
// map's node storage. `inherited` is the element a
// <StructEntry> takes its register properties from.
NodePtr CreateNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited,
                                 const std::string& name);

}  // namespace detail
}  // namespace GenApi
