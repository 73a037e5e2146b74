/*
 * Builds the lock, opening a named semaphore for kind BoostNamed only; otherwise namedMutex()
 * returns null.
 */
#include "VNFlexMutex.h"

VN_FlexMutex::VN_FlexMutex(Impl kind, const char* name) : m_kind(kind), m_name(name != nullptr ? name : "") {
    if (m_kind == BoostNamed) m_named.reset(new VN_BoostNamedMutex(m_name.c_str()));
}

VN_FlexMutex::~VN_FlexMutex() = default;
