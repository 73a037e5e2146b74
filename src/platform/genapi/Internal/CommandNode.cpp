#include "Internal/CommandNode.h"

#include "Internal/NodeMapImpl.h"

namespace GenApi {
namespace detail {

void CommandNode::Parse() {
    Node::Parse();
    ParseIntRef(m_value, "Value", "pValue");
    if (!m_value.present) Fail<GenICam::RuntimeException>("command has no <Value> or <pValue>");
    ParseIntRef(m_commandValue, "CommandValue", "pCommandValue");
    if (!m_commandValue.present) Fail<GenICam::RuntimeException>("command has no <CommandValue> or <pCommandValue>");
}

void CommandNode::Resolve() {
    Node::Resolve();
    ResolveRef(m_value, "pValue");
    ResolveRef(m_commandValue, "pCommandValue");
}

EAccessMode CommandNode::BaseAccess() const {
    // Without its command value the command cannot be executed.
    if (m_commandValue.node && !IsReadable(m_commandValue.node->Access())) return NA;
    return m_value.node ? m_value.node->Access() : RW;
}

void CommandNode::Execute(bool Verify) {
    WithLock(m_map, [&] {
        if (Verify) CheckWritable();
        const int64_t commandValue = RefInt(m_commandValue);
        if (m_value.node)
            m_value.node->WriteInt(commandValue, Verify);
        else
            m_value.literal = commandValue;
        m_executing = true;
        Changed();
    });
}

// Lock held by the caller.
bool CommandNode::Done() {
    // A command whose value cannot be read back (write-only, also when
    // imposed) completes at once.
    bool done = true;
    if (m_value.node && IsReadable(Access())) done = m_value.node->ReadInt(false, true) != RefInt(m_commandValue);
    if (done && m_executing) {
        m_executing = false;
        if (m_value.node) m_map.NotifyChanged(m_value.node);
        Changed();
    }
    return done;
}

bool CommandNode::IsDone(bool Verify) {
    return WithLock(m_map, [&] {
        if (Verify && !IsAvailable(Access())) Fail<GenICam::AccessException>("command is not available");
        return Done();
    });
}

gcstring CommandNode::ToString(bool Verify, bool) { return IsDone(Verify) ? "0" : "1"; }

void CommandNode::FromString(const gcstring& ValueStr, bool Verify) {
    if (ValueStr == "1" || ValueStr == "true" || ValueStr == "True")
        Execute(Verify);
    else if (ValueStr != "0" && ValueStr != "false" && ValueStr != "False")
        Fail<GenICam::InvalidArgumentException>("'" + ValueStr + "' is neither 1 (execute) nor 0");
}

}  // namespace detail
}  // namespace GenApi
