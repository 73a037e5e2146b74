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

void CommandNode::Execute(bool Verify) {
    WithLock(m_map, [&] {
        if (Verify) CheckWritable();
        const int64_t commandValue = RefInt(m_commandValue);
        if (m_value.node)
            m_value.node->WriteInt(commandValue, Verify);
        else
            m_value.literal = commandValue;
        Changed();
    });
}

bool CommandNode::IsDone(bool Verify) {
    return WithLock(m_map, [&] {
        const EAccessMode mode = Access();
        if (Verify && !IsAvailable(mode)) Fail<GenICam::AccessException>("command is not available");
        // A command whose value cannot be read back completes at once.
        if (!m_value.node) return true;
        if (!IsReadable(m_value.node->Access())) return true;
        return m_value.node->ReadInt(false, true) != RefInt(m_commandValue);
    });
}

gcstring CommandNode::ToString(bool, bool) { Fail<GenICam::LogicalErrorException>("a command has no text value"); }

void CommandNode::FromString(const gcstring&, bool) {
    Fail<GenICam::LogicalErrorException>("a command has no text value");
}

}  // namespace detail
}  // namespace GenApi
