/*
 * Exposes a register as raw bytes and as hexadecimal text. Parse and Resolve run the base node's
 * step before that of m_reg, which does the address, length and transfer work. The public calls
 * take the map lock around it, and the text conversions are built on GetLength, Get and Set.
 */
#include "Internal/RegisterNode.h"

#include "Internal/NodeMapImpl.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace GenApi {
namespace detail {

RegisterNode::RegisterNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name)
    : ValueNode(map, element, inherited, std::move(name)), m_reg(*this) {}

void RegisterNode::Parse() {
    Node::Parse();
    // The negative default makes <Length> or <pLength> mandatory.
    m_reg.Parse(-1);
}

void RegisterNode::Resolve() {
    Node::Resolve();
    m_reg.Resolve();
}

void RegisterNode::Set(const uint8_t* pBuffer, int64_t Length, bool Verify) {
    WithLock(m_map, [&] { m_reg.CopyIn(pBuffer, Length, Verify); });
}

// The unnamed flag has no effect: CopyOut checks readability in any case.
void RegisterNode::Get(uint8_t* pBuffer, int64_t Length, bool, bool IgnoreCache) {
    WithLock(m_map, [&] { m_reg.CopyOut(pBuffer, Length, IgnoreCache); });
}

int64_t RegisterNode::GetLength() {
    return WithLock(m_map, [&] { return m_reg.Length(); });
}

int64_t RegisterNode::GetAddress() {
    return WithLock(m_map, [&] { return m_reg.Address(); });
}

// Bytes 0a ff print as "0x0aff". GetLength and Get lock separately; should the length change in
// between, the length check in CopyOut raises an exception.
gcstring RegisterNode::ToString(bool Verify, bool IgnoreCache) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(GetLength()));
    Get(bytes.data(), static_cast<int64_t>(bytes.size()), Verify, IgnoreCache);
    std::string text = "0x";
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        text += hex;
    }
    return text;
}

// Wants exactly two digits per byte, with or without "0x". All digits are converted before Set, so
// malformed text writes nothing.
void RegisterNode::FromString(const gcstring& ValueStr, bool Verify) {
    std::string digits = ValueStr;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    const std::size_t length = static_cast<std::size_t>(GetLength());
    if (digits.size() != length * 2)
        Fail<GenICam::InvalidArgumentException>("'" + ValueStr + "' does not hold " + std::to_string(length) +
                                                " bytes in hexadecimal");
    std::vector<uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        unsigned value = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = digits[i * 2 + k];
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                Fail<GenICam::InvalidArgumentException>("'" + ValueStr + "' is not hexadecimal");
            // For "1F" this gives 1, then 1 * 16 + 15 = 31; lowering the case first lets one
            // formula serve both cases.
            value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                           ? c - '0'
                                                           : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
    Set(bytes.data(), static_cast<int64_t>(length), Verify);
}

}  // namespace detail
}  // namespace GenApi
