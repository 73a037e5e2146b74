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
#include "Internal/PortNode.h"
#include "Internal/RegisterNode.h"
#include "Internal/StringNode.h"
#include "Internal/StringRegNode.h"
#include "Internal/SwissKnifeNode.h"

#include <cstring>

namespace GenApi {
namespace detail {

std::unique_ptr<Node> CreateNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited,
                                 const std::string& name) {
    const std::string& type = element.name;
    if (type == "Integer") return std::make_unique<IntegerNode>(map, element, inherited, name);
    if (type == "IntReg") return std::make_unique<IntRegNode>(map, element, inherited, name, IntRegNode::Kind::Plain);
    if (type == "MaskedIntReg" || type == "StructEntry")
        return std::make_unique<IntRegNode>(map, element, inherited, name, IntRegNode::Kind::Masked);
    if (type == "ConfRom")
        return std::make_unique<IntRegNode>(map, element, inherited, name, IntRegNode::Kind::ConfRom);
    if (type == "Float") return std::make_unique<FloatNode>(map, element, inherited, name);
    if (type == "FloatReg") return std::make_unique<FloatRegNode>(map, element, inherited, name);
    if (type == "Boolean") return std::make_unique<BooleanNode>(map, element, inherited, name);
    if (type == "Command") return std::make_unique<CommandNode>(map, element, inherited, name);
    if (type == "Enumeration") return std::make_unique<EnumerationNode>(map, element, inherited, name);
    if (type == "String") return std::make_unique<StringNode>(map, element, inherited, name);
    if (type == "StringReg") return std::make_unique<StringRegNode>(map, element, inherited, name, -1);
    if (type == "TextDesc") return std::make_unique<StringRegNode>(map, element, inherited, name, 256);
    if (type == "Register") return std::make_unique<RegisterNode>(map, element, inherited, name);
    if (type == "Category") return std::make_unique<CategoryNode>(map, element, inherited, name);
    if (type == "SwissKnife") return std::make_unique<SwissKnifeNode>(map, element, inherited, name);
    if (type == "IntSwissKnife") return std::make_unique<IntSwissKnifeNode>(map, element, inherited, name);
    if (type == "Converter") return std::make_unique<ConverterNode>(map, element, inherited, name);
    if (type == "IntConverter") return std::make_unique<IntConverterNode>(map, element, inherited, name);
    if (type == "Port") return std::make_unique<PortNode>(map, element, inherited, name);
    if (type == "Node") return std::make_unique<PlainNode>(map, element, inherited, name);
    if (type == "IntKey" || type == "AdvFeatureLock" || type == "SmartFeature" || type == "DcamLock")
        return std::make_unique<IidcNode>(map, element, inherited, name);
    return nullptr;
}

}  // namespace detail
}  // namespace GenApi
