/*
 * Keeps a text in a fixed-length register, and also gives raw access to the same bytes. Text calls
 * go through ReadText and WriteText, which handle the zero padding, while Set and Get copy bytes
 * without that step. The public value calls take the node map's lock; the two text helpers take
 * none.
 */
#include "Internal/StringRegNode.h"

#include "Internal/NodeMapImpl.h"

#include <algorithm>
#include <cstring>

namespace GenApi {
namespace detail {

StringRegNode::StringRegNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name,
                             int64_t defaultLength)
    : ValueNode(map, element, inherited, std::move(name)), m_reg(*this), m_defaultLength(defaultLength) {}

void StringRegNode::Parse() {
    Node::Parse();
    m_reg.Parse(m_defaultLength);
}

void StringRegNode::Resolve() {
    Node::Resolve();
    m_reg.Resolve();
}

std::string StringRegNode::ReadText(bool ignoreCache) {
    CheckReadable();
    const auto& bytes = m_reg.Read(ignoreCache);
    // The text ends at the first zero byte, or at the register's end if there is none: 41 42 00 43
    // reads as "AB".
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

void StringRegNode::WriteText(const std::string& text, bool verify) {
    if (verify) CheckWritable();
    const std::size_t length = static_cast<std::size_t>(m_reg.Length());
    // Never cut a text silently, whatever the verify flag says.
    if (text.size() > length)
        Fail<GenICam::OutOfRangeException>("text of " + std::to_string(text.size()) +
                                           " bytes does not fit the register of " + std::to_string(length));
    // The whole register is written, so no tail of a longer old text survives. With 8 bytes, "abc"
    // is followed by five zeros; a text of exactly 8 bytes gets no terminator, which ReadText
    // accepts.
    std::vector<uint8_t> buffer(length, 0);
    std::memcpy(buffer.data(), text.data(), text.size());
    m_reg.Write(buffer.data(), buffer.size());
}

void StringRegNode::SetValue(const gcstring& Value, bool Verify) {
    WithLock(m_map, [&] {
        WriteText(Value, Verify);
        CheckWriteError(Verify);
    });
}

// The verify flag is ignored, as ReadText checks readability on each call.
gcstring StringRegNode::GetValue(bool, bool IgnoreCache) {
    return WithLock(m_map, [&] { return ReadText(IgnoreCache); });
}

int64_t StringRegNode::GetMaxLength() {
    return WithLock(m_map, [&] { return m_reg.Length(); });
}

void StringRegNode::Set(const uint8_t* pBuffer, int64_t Length, bool Verify) {
    WithLock(m_map, [&] { m_reg.CopyIn(pBuffer, Length, Verify); });
}

void StringRegNode::Get(uint8_t* pBuffer, int64_t Length, bool, bool IgnoreCache) {
    WithLock(m_map, [&] { m_reg.CopyOut(pBuffer, Length, IgnoreCache); });
}

int64_t StringRegNode::GetLength() {
    return WithLock(m_map, [&] { return m_reg.Length(); });
}
int64_t StringRegNode::GetAddress() {
    return WithLock(m_map, [&] { return m_reg.Address(); });
}

}  // namespace detail
}  // namespace GenApi
