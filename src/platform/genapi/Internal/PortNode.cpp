/*
 * Forwards reads and writes to the connected IPort and raises AccessException while there is none.
 * Read and Write take the map lock around Transfer, which register code calls directly with the
 * lock already held.
 */
#include "Internal/PortNode.h"

#include "Internal/NodeMapImpl.h"

namespace GenApi {
namespace detail {

EAccessMode PortNode::BaseAccess() const { return m_port ? m_port->GetAccessMode() : NA; }

// The buffer's constness picks the overload: a mutable one reads, a const one writes.
void PortNode::Transfer(void* buffer, int64_t address, int64_t length) {
    if (!m_port) Fail<GenICam::AccessException>("port is not connected");
    m_port->Read(buffer, address, length);
}

void PortNode::Transfer(const void* buffer, int64_t address, int64_t length) {
    if (!m_port) Fail<GenICam::AccessException>("port is not connected");
    m_port->Write(buffer, address, length);
}

void PortNode::Read(void* pBuffer, int64_t Address, int64_t Length) {
    MapLock lock(m_map);
    Transfer(pBuffer, Address, Length);
    lock.Done();
}

void PortNode::Write(const void* pBuffer, int64_t Address, int64_t Length) {
    MapLock lock(m_map);
    Transfer(pBuffer, Address, Length);
    Changed();
    lock.Done();
}

}  // namespace detail
}  // namespace GenApi
