/*
 * Maps an integer, held as a literal or reached through a linked node, onto true and false. Parse
 * records where the integer comes from and the two codes that stand for true and false, and
 * Resolve then turns the link name into a node. ReadBool and WriteBool do the translation without
 * locking; SetValue and GetValue wrap them in the node map's lock.
 */
#include "Internal/BooleanNode.h"

#include "Internal/NodeMapImpl.h"

namespace GenApi {
namespace detail {

void BooleanNode::Parse() {
    Node::Parse();
    if (const XmlElement* p = Prop("pValue")) {
        m_value.present = true;
        m_value.linkName = p->TrimmedView();
    } else if (const XmlElement* v = Prop("Value")) {
        const std::string text = v->TrimmedText();
        m_value.present = true;
        if (text == "true" || text == "True")
            m_value.literal = 1;
        else if (text == "false" || text == "False")
            m_value.literal = 0;
        else
            ReadIntLiteral(*v, m_value.literal);
    } else {
        Fail<GenICam::RuntimeException>("boolean has no <Value> or <pValue>");
    }
    m_on = IntProp("OnValue", 1);
    m_off = IntProp("OffValue", 0);
    // ReadBool tests m_on first, so with equal codes it could never return false.
    if (m_on == m_off) Fail<GenICam::RuntimeException>("<OnValue> and <OffValue> are both " + std::to_string(m_on));
    // A literal is stored as one of the two codes, since ReadBool accepts nothing else: with
    // OnValue 5 and OffValue 2, a <Value> of 1 is kept as 5 and a 0 as 2.
    if (!m_value.node && m_value.linkName.empty()) m_value.literal = m_value.literal != 0 ? m_on : m_off;
}

void BooleanNode::Resolve() {
    Node::Resolve();
    ResolveRef(m_value, "pValue");
}

bool BooleanNode::ReadBool(bool verify, bool ignoreCache) {
    CheckReadable();
    const int64_t v = m_value.node ? m_value.node->ReadInt(verify, ignoreCache) : m_value.literal;
    if (!m_value.node) m_valueValid = Cachable();
    if (v == m_on) return true;
    if (v == m_off) return false;
    Fail<GenICam::LogicalErrorException>("value " + std::to_string(v) + " is neither OnValue " + std::to_string(m_on) +
                                         " nor OffValue " + std::to_string(m_off));
}

void BooleanNode::WriteBool(bool value, bool verify) {
    if (verify) CheckWritable();
    const int64_t v = value ? m_on : m_off;
    if (m_value.node)
        m_value.node->WriteInt(v, verify);
    else
        m_value.literal = v;
    Changed();
    if (!m_value.node) m_valueValid = Cachable();
}

int64_t BooleanNode::ReadInt(bool verify, bool ignoreCache) { return ReadBool(verify, ignoreCache) ? 1 : 0; }
// Integer access speaks in 0 and 1, not in codes: with OnValue 5, WriteInt(1) stores 5 and ReadInt
// gives back 1.
void BooleanNode::WriteInt(int64_t value, bool verify) { WriteBool(value != 0, verify); }

void BooleanNode::SetValue(bool Value, bool Verify) {
    WithLock(m_map, [&] {
        WriteBool(Value, Verify);
        CheckWriteError(Verify);
    });
}

bool BooleanNode::GetValue(bool Verify, bool IgnoreCache) const {
    // The interface makes reading const, yet ReadBool updates m_valueValid and reads through the
    // linked node.
    auto* self = const_cast<BooleanNode*>(this);
    return WithLock(m_map, [&] { return self->ReadBool(Verify, IgnoreCache); });
}

gcstring BooleanNode::ToString(bool Verify, bool IgnoreCache) { return GetValue(Verify, IgnoreCache) ? "1" : "0"; }

void BooleanNode::FromString(const gcstring& ValueStr, bool Verify) {
    if (ValueStr == "true" || ValueStr == "True" || ValueStr == "1")
        SetValue(true, Verify);
    else if (ValueStr == "false" || ValueStr == "False" || ValueStr == "0")
        SetValue(false, Verify);
    else
        Fail<GenICam::InvalidArgumentException>("'" + ValueStr + "' is no boolean");
}

}  // namespace detail
}  // namespace GenApi
