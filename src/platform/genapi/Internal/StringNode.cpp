/*
 * Serves a text either from a literal kept in the node or from another string node. Parse records
 * which of the two applies, Resolve turns a recorded name into pointers, and from then on
 * m_targetString decides the path of each read and write. Both steps must run before values are
 * used, or a node with a target would act as a literal.
 */
#include "Internal/StringNode.h"

#include "Internal/NodeMapImpl.h"

#include <limits>

namespace GenApi {
namespace detail {

void StringNode::Parse() {
    Node::Parse();
    // <pValue> wins when both properties are present, and <Value> is then not read.
    if (const XmlElement* p = Prop("pValue"))
        m_targetName = p->TrimmedText();
    else if (const XmlElement* v = Prop("Value"))
        m_literal = v->TrimmedText();
    else
        Fail<GenICam::RuntimeException>("string has no <Value> or <pValue>");
}

void StringNode::Resolve() {
    Node::Resolve();
    if (m_targetName.empty()) return;
    m_target = Link(m_targetName, "pValue");
    // The cast checks the target's type at load time, not at first use.
    m_targetString = dynamic_cast<IString*>(m_target);
    if (!m_targetString) Fail<GenICam::RuntimeException>("<pValue> names '" + m_targetName + "', which is no string");
}

void StringNode::SetValue(const gcstring& Value, bool Verify) {
    WithLock(m_map, [&] {
        if (Verify) CheckWritable();
        if (m_targetString)
            m_targetString->SetValue(Value, Verify);
        else
            m_literal = Value;
        Changed();
        if (!m_targetString) m_valueValid = Cachable();
        CheckWriteError(Verify);
    });
}

gcstring StringNode::GetValue(bool Verify, bool IgnoreCache) {
    return WithLock(m_map, [&] {
        // Runs whatever Verify says.
        CheckReadable();
        if (m_targetString) return m_targetString->GetValue(Verify, IgnoreCache);
        m_valueValid = Cachable();
        return m_literal;
    });
}

int64_t StringNode::GetMaxLength() {
    return m_targetString ? m_targetString->GetMaxLength() : std::numeric_limits<int64_t>::max();
}

}  // namespace detail
}  // namespace GenApi
