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
    // Without its command value the command cannot be executed; with a
    // command value that is not implemented it is not implemented either.
    if (m_commandValue.node) {
        const EAccessMode commandValue = m_commandValue.node->Access();
        if (commandValue == NI) return NI;
        if (!IsReadable(commandValue)) return NA;
    }
    return m_value.node ? m_value.node->Access() : RW;
}

void CommandNode::Execute(bool Verify) {
    WithLock(m_map, [&] {
        if (Verify) CheckWritable();
        const int64_t commandValue = RefInt(m_commandValue);
        // A command whose value cannot be read back is done once written.
        const bool pollable = m_value.node && IsReadable(Access());
        if (m_value.node)
            m_value.node->WriteInt(commandValue, Verify);
        else
            m_value.literal = commandValue;
        m_executing = pollable;
        Changed();
        CheckWriteError(Verify);
    });
}

// Lock held by the caller.
bool CommandNode::Done() {
    // A command whose value cannot be read back (write-only, also when
    // imposed) completed when executed.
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
    WithLock(m_map, [&] {
        // A command that cannot be executed refuses any text.
        CheckWritable();
        if (ValueStr != "1" && ValueStr != "true" && ValueStr != "True")
            Fail<GenICam::InvalidArgumentException>("'" + ValueStr + "' does not execute the command: only 1 does");
        Execute(Verify);
    });
}

}  // namespace detail
}  // namespace GenApi
