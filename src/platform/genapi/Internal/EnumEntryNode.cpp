/*
 * Loads an enumeration entry's number, names and flags from its XML element, and rejects changes
 * made through text.
 */
#include "Internal/EnumEntryNode.h"

namespace GenApi {
namespace detail {

// The initialisers copy symbolic before moving it, which holds only while m_entryName is declared
// ahead of m_symbolic in the class.
EnumEntryNode::EnumEntryNode(NodeMapImpl& map, const XmlElement& element, std::string name, std::string symbolic)
    : ValueNode(map, element, nullptr, std::move(name)), m_entryName(symbolic), m_symbolic(std::move(symbolic)) {}

void EnumEntryNode::Parse() {
    Node::Parse();
    if (const XmlElement* s = Prop("Symbolic")) m_symbolic = s->TrimmedText();
    const XmlElement* v = Prop("Value");
    if (!v) Fail<GenICam::RuntimeException>("enumeration entry has no <Value>");
    ReadIntLiteral(*v, m_value);
    m_numeric = FloatProp("NumericValue", static_cast<double>(m_value));
    m_selfClearing = PropText("IsSelfClearing") == "Yes";
}

void EnumEntryNode::FromString(const gcstring&, bool) {
    Fail<GenICam::AccessException>("an enumeration entry is read-only");
}

}  // namespace detail
}  // namespace GenApi
