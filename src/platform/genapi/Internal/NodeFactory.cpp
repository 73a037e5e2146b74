/*
 * Picks the node class for a description element by comparing its tag with the known names, one
 * after another. The node is built in the storage of the map passed in, and tags that share a
 * class differ at most in one extra constructor argument. Enumeration entries do not pass through
 * here: NodeMapImpl builds them itself, because their name is composed from two elements.
 */
#include "Internal/NodeFactory.h"

#include "Internal/BooleanNode.h"
#include "Internal/CategoryNode.h"
#include "Internal/CommandNode.h"
#include "Internal/ConverterNode.h"
#include "Internal/EnumerationNode.h"
#include "Internal/FloatNode.h"
#include "Internal/FloatRegNode.h"
#include "Internal/IidcNode.h"
#include "Internal/IntRegNode.h"
#include "Internal/IntegerNode.h"
#include "Internal/NodeMapImpl.h"
#include "Internal/PortNode.h"
#include "Internal/RegisterNode.h"
#include "Internal/StringNode.h"
#include "Internal/StringRegNode.h"
#include "Internal/SwissKnifeNode.h"

#include <cstring>

namespace GenApi {
namespace detail {

NodePtr CreateNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, const std::string& name) {
    NodeStorage& storage = map.Storage();
    // The match is exact and case-sensitive: "integer" would run through to the null at the end.
    const std::string_view type = element.name;
    if (type == "Integer") return storage.Make<IntegerNode>(map, element, inherited, name);
    if (type == "IntReg") return storage.Make<IntRegNode>(map, element, inherited, name, IntRegNode::Kind::Plain);
    // Of the tags handled here, only <StructEntry> comes with an `inherited` element, its
    // <StructReg>; Collect passes null for the others.
    if (type == "MaskedIntReg" || type == "StructEntry")
        return storage.Make<IntRegNode>(map, element, inherited, name, IntRegNode::Kind::Masked);
    if (type == "ConfRom")
        return storage.Make<IntRegNode>(map, element, inherited, name, IntRegNode::Kind::ConfRom);
    if (type == "Float") return storage.Make<FloatNode>(map, element, inherited, name);
    if (type == "FloatReg") return storage.Make<FloatRegNode>(map, element, inherited, name);
    if (type == "Boolean") return storage.Make<BooleanNode>(map, element, inherited, name);
    if (type == "Command") return storage.Make<CommandNode>(map, element, inherited, name);
    if (type == "Enumeration") return storage.Make<EnumerationNode>(map, element, inherited, name);
    if (type == "String") return storage.Make<StringNode>(map, element, inherited, name);
    // The last argument is all that separates <StringReg> from <TextDesc>.
    if (type == "StringReg") return storage.Make<StringRegNode>(map, element, inherited, name, -1);
    if (type == "TextDesc") return storage.Make<StringRegNode>(map, element, inherited, name, 256);
    if (type == "Register") return storage.Make<RegisterNode>(map, element, inherited, name);
    if (type == "Category") return storage.Make<CategoryNode>(map, element, inherited, name);
    if (type == "SwissKnife") return storage.Make<SwissKnifeNode>(map, element, inherited, name);
    if (type == "IntSwissKnife") return storage.Make<IntSwissKnifeNode>(map, element, inherited, name);
    if (type == "Converter") return storage.Make<ConverterNode>(map, element, inherited, name);
    if (type == "IntConverter") return storage.Make<IntConverterNode>(map, element, inherited, name);
    if (type == "Port") return storage.Make<PortNode>(map, element, inherited, name);
    if (type == "Node") return storage.Make<PlainNode>(map, element, inherited, name);
    // The four tags are built with identical arguments, so a difference between them can only be
    // read from the element.
    if (type == "IntKey" || type == "AdvFeatureLock" || type == "SmartFeature" || type == "DcamLock")
        return storage.Make<IidcNode>(map, element, inherited, name);
    // Collect turns this null into an exception with name and line. It does not check the result
    // for <StructEntry>, nor does CollectEnumeration for <Enumeration>, so those two branches must
    // stay.
    return nullptr;
}

}  // namespace detail
}  // namespace GenApi
