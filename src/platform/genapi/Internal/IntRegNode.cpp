/*
 * Turns the bytes of a register into an integer and back, for whole registers and for bit fields
 * inside them. Parse reads the layout, Resolve checks it early when the address is fixed, and each
 * later access derives the field again from the current length. The public value calls take the
 * map's lock and hand over to ReadInt, WriteInt or the register accessor, so code that already
 * runs inside the map uses those directly.
 */
#include "Internal/IntRegNode.h"

#include "Internal/NodeMapImpl.h"
#include "Internal/NumberText.h"
#include "Internal/ValueText.h"

#include <stdexcept>

namespace GenApi {
namespace detail {

IntRegNode::IntRegNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name,
                       Kind kind)
    : ValueNode(map, element, inherited, std::move(name)), m_kind(kind), m_reg(*this) {}

void IntRegNode::Parse() {
    Node::Parse();
    if (m_kind == Kind::ConfRom)
        m_reg.Parse(4, BigEndian);
    else
        m_reg.Parse(-1);
    ParseEnumProp<ESign>("Sign", m_sign, {{"Signed", Signed}, {"Unsigned", Unsigned}});
    ParseRepresentation(*this, m_representation);
    m_unit = PropText("Unit");
    if (m_kind == Kind::Masked) {
        // A Bit is a field one bit wide: Bit 5 gives LSB = MSB = 5, and an LSB or MSB given beside
        // it is not looked at.
        if (const XmlElement* bit = Prop("Bit")) {
            ReadIntLiteral(*bit, m_lsb);
            m_msb = m_lsb;
        } else {
            m_lsb = IntProp("LSB", -1);
            m_msb = IntProp("MSB", -1);
            // The fallback of -1 stands for a missing bound, so a negative number in the
            // description is refused in the same way.
            if (m_lsb < 0 || m_msb < 0)
                Fail<GenICam::RuntimeException>("masked register needs <Bit> or <LSB> and <MSB>");
        }
    }
}

void IntRegNode::Resolve() {
    Node::Resolve();
    m_reg.Resolve();
    // With a fixed address the length is known now, so a bad layout fails while loading. Otherwise
    // the same checks wait for Field, which runs at each access.
    if (m_reg.HasFixedAddress()) {
        const int64_t length = m_reg.Length();
        if (length > 8) Fail<GenICam::RuntimeException>("integer register longer than 8 bytes");
        if (m_kind == Kind::Masked) {
            try {
                MakeBitField(m_lsb, m_msb, static_cast<std::size_t>(length), m_reg.Endianess());
            } catch (const std::invalid_argument& e) {
                Fail<GenICam::RuntimeException>(e.what());
            }
        }
    }
}

BitField IntRegNode::Field() const {
    const int64_t length = m_reg.Length();
    if (length > 8) Fail<GenICam::OutOfRangeException>("integer register longer than 8 bytes");
    if (m_kind != Kind::Masked) return WholeRegister(static_cast<std::size_t>(length));
    try {
        return MakeBitField(m_lsb, m_msb, static_cast<std::size_t>(length), m_reg.Endianess());
    } catch (const std::invalid_argument& e) {
        Fail<GenICam::OutOfRangeException>(e.what());
    }
}

int64_t IntRegNode::ReadInt(bool, bool ignoreCache) {
    CheckReadable();
    // Taken before the read, so that a register longer than the 64-bit raw value is refused before
    // its bytes are fetched.
    const BitField field = Field();
    const auto& bytes = m_reg.Read(ignoreCache);
    const uint64_t raw = LoadUnsigned(bytes.data(), bytes.size(), m_reg.Endianess());
    return ExtractField(raw, field, m_sign);
}

void IntRegNode::WriteInt(int64_t value, bool verify) {
    // Needed even for an unverified write: it also refuses lengths that would overrun the 8-byte
    // buffer below.
    const BitField field = Field();
    if (verify) {
        CheckWritable();
        if (value < FieldMin(field, m_sign) || value > FieldMax(field, m_sign))
            Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " does not fit the register");
    }
    const std::size_t length = static_cast<std::size_t>(m_reg.Length());
    uint64_t raw = 0;
    // A masked field shares its register with other bits, which have to be written back as they
    // were: with raw 0xF0 and a field over the low four bits, writing 5 stores 0xF5. The
    // register's own access decides here, not the node's, which a lock or an imposed mode may have
    // narrowed. When the register cannot be read, the other bits go out as zero.
    if (m_kind == Kind::Masked && IsReadable(m_reg.Access())) {
        const auto& bytes = m_reg.Read(false);
        raw = LoadUnsigned(bytes.data(), bytes.size(), m_reg.Endianess());
    }
    raw = InsertField(raw, field, value);
    uint8_t buffer[8] = {};
    StoreUnsigned(raw, buffer, length, m_reg.Endianess());
    m_reg.Write(buffer, length);
}

int64_t IntRegNode::ReadIntMin() { return FieldMin(Field(), m_sign); }
int64_t IntRegNode::ReadIntMax() { return FieldMax(Field(), m_sign); }

void IntRegNode::SetValue(int64_t Value, bool Verify) {
    WithLock(m_map, [&] {
        WriteInt(Value, Verify);
        // Checked within the same lock as the write, so that the error code read belongs to this
        // write.
        CheckWriteError(Verify);
    });
}

int64_t IntRegNode::GetValue(bool Verify, bool IgnoreCache) {
    return WithLock(m_map, [&] { return ReadInt(Verify, IgnoreCache); });
}

int64_t IntRegNode::GetMin() {
    return WithLock(m_map, [&] { return ReadIntMin(); });
}
int64_t IntRegNode::GetMax() {
    return WithLock(m_map, [&] { return ReadIntMax(); });
}

int64_autovector_t IntRegNode::GetListOfValidValues(bool) { return int64_autovector_t(); }

gcstring IntRegNode::ToString(bool Verify, bool IgnoreCache) {
    return FormatInteger(GetValue(Verify, IgnoreCache), m_representation);
}

void IntRegNode::FromString(const gcstring& ValueStr, bool Verify) {
    SetValue(ParseIntegerText(*this, ValueStr), Verify);
}

void IntRegNode::Set(const uint8_t* pBuffer, int64_t Length, bool Verify) {
    WithLock(m_map, [&] { m_reg.CopyIn(pBuffer, Length, Verify); });
}

void IntRegNode::Get(uint8_t* pBuffer, int64_t Length, bool, bool IgnoreCache) {
    WithLock(m_map, [&] { m_reg.CopyOut(pBuffer, Length, IgnoreCache); });
}

int64_t IntRegNode::GetLength() {
    return WithLock(m_map, [&] { return m_reg.Length(); });
}
int64_t IntRegNode::GetAddress() {
    return WithLock(m_map, [&] { return m_reg.Address(); });
}

}  // namespace detail
}  // namespace GenApi
