#pragma once
// A <Port> node: the named connection point through which register nodes read
// and write the device. The application connects its IPort object to it.

#include "IPort.h"
#include "Internal/Node.h"

namespace GenApi {
namespace detail {

class PortNode : public Node, public IPort {
public:
    using Node::Node;

    void Connect(IPort* port) { m_port = port; }
    bool IsConnected() const { return m_port != nullptr; }
    // Register transfers (lock held by the caller).
    void Transfer(void* buffer, int64_t address, int64_t length);
    void Transfer(const void* buffer, int64_t address, int64_t length);

    // IPort
    void Read(void* pBuffer, int64_t Address, int64_t Length) override;
    void Write(const void* pBuffer, int64_t Address, int64_t Length) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIPort; }

protected:
    EAccessMode BaseAccess() const override;

private:
    IPort* m_port = nullptr;
};

}  // namespace detail
}  // namespace GenApi
