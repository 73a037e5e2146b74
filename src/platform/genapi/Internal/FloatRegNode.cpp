/*
 * Converts between a double and the raw bytes of a 4- or 8-byte register. m_reg does the register
 * access, and LoadFloat and StoreFloat handle the format and byte order. No decoded value is kept
 * here, so each read decodes the bytes m_reg supplies.
 */
#include "Internal/FloatRegNode.h"

#include "Internal/NodeMapImpl.h"
#include "Internal/NumberText.h"
#include "Internal/RegisterCodec.h"
#include "Internal/ValueText.h"

#include <cfloat>
#include <cmath>

namespace GenApi {
namespace detail {

FloatRegNode::FloatRegNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name)
    : ValueNode(map, element, inherited, std::move(name)), m_reg(*this) {}

void FloatRegNode::Parse() {
    Node::Parse();
    m_reg.Parse(-1);
    ParseRepresentation(*this, m_representation);
    m_unit = PropText("Unit");
    ParseEnumProp<EDisplayNotation>("DisplayNotation", m_notation,
                                    {{"Automatic", fnAutomatic}, {"Fixed", fnFixed}, {"Scientific", fnScientific}});
    m_precision = IntProp("DisplayPrecision", 6);
}

void FloatRegNode::Resolve() {
    Node::Resolve();
    m_reg.Resolve();
    // Only a register with a fixed address has its length checked at this point. For others the
    // check falls to each read and write, so both repeat it.
    if (m_reg.HasFixedAddress() && m_reg.Length() != 4 && m_reg.Length() != 8)
        Fail<GenICam::RuntimeException>("float register length must be 4 or 8");
}

// The verify flag is unused because there is no narrower range to check. The size is tested before
// decoding, as LoadFloat is meant to see only 4 or 8 bytes.
double FloatRegNode::ReadFloat(bool, bool ignoreCache) {
    CheckReadable();
    const auto& bytes = m_reg.Read(ignoreCache);
    if (bytes.size() != 4 && bytes.size() != 8)
        Fail<GenICam::OutOfRangeException>("float register length must be 4 or 8");
    return LoadFloat(bytes.data(), bytes.size(), m_reg.Endianess());
}

int64_t FloatRegNode::ReadInt(bool verify, bool ignoreCache) { return WholeValue(ReadFloat(verify, ignoreCache)); }

void FloatRegNode::WriteFloat(double value, bool verify) {
    if (verify) CheckWritable();
    const std::size_t length = static_cast<std::size_t>(m_reg.Length());
    // Without this check a longer length would run past the 8-byte buffer below. It applies
    // whether or not the write is verified.
    if (length != 4 && length != 8) Fail<GenICam::OutOfRangeException>("float register length must be 4 or 8");
    uint8_t buffer[8] = {};
    StoreFloat(value, buffer, length, m_reg.Endianess());
    m_reg.Write(buffer, length);
}

void FloatRegNode::SetValue(double Value, bool Verify) {
    WithLock(m_map, [&] {
        WriteFloat(Value, Verify);
        CheckWriteError(Verify);
    });
}

double FloatRegNode::GetValue(bool Verify, bool IgnoreCache) {
    return WithLock(m_map, [&] { return ReadFloat(Verify, IgnoreCache); });
}

// Limits are constants, so no lock or register access is needed.
double FloatRegNode::GetMin() { return -DBL_MAX; }
double FloatRegNode::GetMax() { return DBL_MAX; }

gcstring FloatRegNode::ToString(bool Verify, bool IgnoreCache) { return FormatDouble(GetValue(Verify, IgnoreCache)); }

void FloatRegNode::FromString(const gcstring& ValueStr, bool Verify) {
    SetValue(ParseFloatText(*this, ValueStr), Verify);
}

// Raw bytes go to m_reg without passing through StoreFloat, so this node does no byte-order
// conversion on them. Get likewise skips LoadFloat.
void FloatRegNode::Set(const uint8_t* pBuffer, int64_t Length, bool Verify) {
    WithLock(m_map, [&] { m_reg.CopyIn(pBuffer, Length, Verify); });
}

void FloatRegNode::Get(uint8_t* pBuffer, int64_t Length, bool, bool IgnoreCache) {
    WithLock(m_map, [&] { m_reg.CopyOut(pBuffer, Length, IgnoreCache); });
}

int64_t FloatRegNode::GetLength() {
    return WithLock(m_map, [&] { return m_reg.Length(); });
}
int64_t FloatRegNode::GetAddress() {
    return WithLock(m_map, [&] { return m_reg.Address(); });
}

}  // namespace detail
}  // namespace GenApi
