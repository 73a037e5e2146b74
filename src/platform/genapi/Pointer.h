/*
 * Wraps a non-owning raw pointer to one interface of a node, found by dynamic_cast when the
 * wrapper is built or assigned. A failed cast is silent and leaves it null, so callers test
 * IsValid() or an access helper before use. The pointer must not outlive the node map.
 */
#pragma once
// Smart pointers to node faces. A pointer is built from any node face and
// holds the requested face when the node has it, null otherwise; using a null
// pointer raises "NULL pointer dereferenced".

#include "GCException.h"
#include "INodeMap.h"
#include "IValues.h"

#include <cstddef>

namespace GenApi {

template <class T, class B = IBase>
class CPointer {
public:
    CPointer() noexcept = default;
    CPointer(std::nullptr_t) noexcept {}
    template <class U>
    CPointer(U* p) : m_pT(Cast(p)) {}
    // Reads through get(), because the implicit conversion would throw for an empty source; empty
    // thus converts to empty.
    template <class U, class V>
    CPointer(const CPointer<U, V>& other) : m_pT(other.IsValid() ? Cast(other.get()) : nullptr) {}

    template <class U>
    CPointer& operator=(U* p) {
        m_pT = Cast(p);
        return *this;
    }

    // Passing an empty pointer where a T* is expected throws here instead of handing over null;
    // get() gives the unchecked value.
    operator T*() const { return Checked(); }
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }

    bool IsValid() const noexcept { return m_pT != nullptr; }
    // An if test picks this over the conversion to T*, so testing an empty pointer does not throw.
    explicit operator bool() const noexcept { return m_pT != nullptr; }
    T* get() const noexcept { return m_pT; }

    bool operator==(std::nullptr_t) const noexcept { return m_pT == nullptr; }
    bool operator!=(std::nullptr_t) const noexcept { return m_pT != nullptr; }
    bool operator==(const CPointer& other) const noexcept { return m_pT == other.m_pT; }
    bool operator!=(const CPointer& other) const noexcept { return m_pT != other.m_pT; }

private:
    template <class U>
    static T* Cast(U* p) {
        // Faces may be sibling bases of one object, which static_cast cannot cross, so U must be
        // polymorphic.
        return p ? dynamic_cast<T*>(p) : nullptr;
    }
    // Preferred over the template when the type already matches, which saves the run-time lookup.
    static T* Cast(T* p) { return p; }

    T* Checked() const {
        if (!m_pT) throw GenICam::LogicalErrorException("NULL pointer dereferenced", __FILE__, __LINE__);
        return m_pT;
    }

    T* m_pT = nullptr;
};

// Access tests of a smart pointer: false when it holds nothing.
template <class T, class B>
bool IsReadable(const CPointer<T, B>& p) {
    // The validity test must come first, as p-> throws on null; the inner call takes the access
    // mode, not a pointer.
    return p.IsValid() && IsReadable(p->GetAccessMode());
}
template <class T, class B>
bool IsWritable(const CPointer<T, B>& p) {
    return p.IsValid() && IsWritable(p->GetAccessMode());
}
template <class T, class B>
bool IsImplemented(const CPointer<T, B>& p) {
    return p.IsValid() && IsImplemented(p->GetAccessMode());
}
template <class T, class B>
bool IsAvailable(const CPointer<T, B>& p) {
    return p.IsValid() && IsAvailable(p->GetAccessMode());
}

using CBasePtr = CPointer<IBase>;
using CNodePtr = CPointer<INode>;
using CValuePtr = CPointer<IValue>;
using CCategoryPtr = CPointer<ICategory>;
using CBooleanPtr = CPointer<IBoolean>;
using CIntegerPtr = CPointer<IInteger>;
using CStringPtr = CPointer<IString>;
using CRegisterPtr = CPointer<IRegister>;
using CEnumerationPtr = CPointer<IEnumeration>;
using CEnumEntryPtr = CPointer<IEnumEntry>;
using CPortPtr = CPointer<IPort>;
using CCommandPtr = CPointer<ICommand>;
using CFloatPtr = CPointer<IFloat>;
using CSelectorPtr = CPointer<ISelector>;
using CNodeMapPtr = CPointer<INodeMap, INodeMap>;

}  // namespace GenApi
