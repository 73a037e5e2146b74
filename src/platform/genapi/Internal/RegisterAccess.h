#pragma once
// The register part of register nodes: address (the sum of literal <Address>
// values, <pAddress> nodes, embedded <IntSwissKnife> formulas and <pIndex>
// offsets), length, port, access mode, caching and byte order, and the cached
// transfer of the register's bytes.

#include "Formula.h"
#include "Internal/FormulaSymbols.h"
#include "Internal/Node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GenApi {
namespace detail {

class PortNode;

class RegisterAccess {
public:
    explicit RegisterAccess(Node& owner) : m_owner(owner) {}

    // defaultLength < 0: <Length> or <pLength> is required.
    void Parse(int64_t defaultLength, EEndianess defaultEndianess = LittleEndian);
    void Resolve();

    // The address; one beyond the signed 64-bit range raises OutOfRangeException.
    int64_t Address() const;
    int64_t Length() const;
    EEndianess Endianess() const { return m_endianess; }
    // The register's own <Cachable> mode; the node's mode also weighs the
    // nodes its address depends on.
    ECachingMode Caching() const { return m_caching; }
    // The register's own access mode combined with its port's.
    EAccessMode Access() const;
    // True when the address and length are literals.
    bool HasFixedAddress() const;
    PortNode* Port() const { return m_port; }

    // The register's bytes, from the cache when allowed and valid.
    const std::vector<uint8_t>& Read(bool ignoreCache);
    // Writes the bytes, reports the change and updates the cache.
    void Write(const uint8_t* data, std::size_t length);
    // The IRegister face of register nodes: whole-register copies with
    // access checks (lock held by the caller); a write ends with the node's
    // error check. A buffer longer than the
    // register raises OutOfRangeException, a shorter one InvalidArgumentException.
    void CopyOut(uint8_t* buffer, int64_t length, bool ignoreCache);
    void CopyIn(const uint8_t* buffer, int64_t length, bool verify);

private:
    struct Index {
        std::string name;
        Node* node = nullptr;
        IntRef offset;  // absent: the index steps by the register's length
    };

    // An <IntSwissKnife> inside the register element, adding its value.
    struct AddressFormula {
        explicit AddressFormula(Node& owner) : symbols(owner, Formula::Mode::Integer) {}
        FormulaSymbols symbols;
        std::unique_ptr<Formula> formula;
    };

    void CheckLength(int64_t length, const char* what) const;

    Node& m_owner;
    std::vector<int64_t> m_addresses;
    std::vector<std::string> m_addressNames;
    std::vector<Node*> m_addressNodes;
    std::vector<Index> m_indexes;
    std::vector<std::unique_ptr<AddressFormula>> m_formulas;
    IntRef m_length;
    std::string m_portName;
    PortNode* m_port = nullptr;
    EAccessMode m_mode = RO;
    ECachingMode m_caching = WriteThrough;
    EEndianess m_endianess = LittleEndian;
    std::vector<uint8_t> m_bytes;
};

}  // namespace detail
}  // namespace GenApi
