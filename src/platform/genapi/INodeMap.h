#pragma once
// The node map face: the nodes built from one device description.

#include "INode.h"
#include "IPort.h"

namespace GenApi {

struct INodeMap {
    virtual void GetNodes(NodeList_t& Nodes) const = 0;
    // Null when the node map has no node of that name. A name may be
    // qualified by its name space: "Std::Name" or "Cust::Name".
    virtual INode* GetNode(const gcstring& Name) const = 0;
    virtual void InvalidateNodes() const = 0;
    // False when the description has no port of that name.
    virtual bool Connect(IPort* pPort, const gcstring& PortName) const = 0;
    virtual bool Connect(IPort* pPort) const = 0;
    virtual gcstring GetDeviceName() = 0;
    virtual uint64_t GetNumNodes() const = 0;

protected:
    virtual ~INodeMap() = default;
};

}  // namespace GenApi
