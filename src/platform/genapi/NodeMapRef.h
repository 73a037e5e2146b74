#pragma once
// A reference to a node map built from a GenICam XML description. Copies share
// the node map; it is destroyed with the last reference. Every access through a
// reference that holds no node map raises the AccessException
// "Feature not present (reference not valid)".

#include "INodeMap.h"

#include <cstddef>
#include <memory>

namespace GenApi {

class CNodeMapRef {
public:
    explicit CNodeMapRef(const gcstring& DeviceName = "Device");
    CNodeMapRef(const CNodeMapRef& other);
    CNodeMapRef& operator=(const CNodeMapRef& other);
    virtual ~CNodeMapRef();

    // Builds the node map from plain XML text or from a zip archive holding
    // one XML document. Fails with "Node map already created" when the
    // reference already holds one; a failed load leaves the reference empty.
    void _LoadXMLFromString(const gcstring& XmlText);
    void _LoadXMLFromZIPData(const void* pZipData, size_t ZipSize);

    // Lets go of the node map (destroyed when no other reference holds it).
    void _Destroy();
    void _Release() { _Destroy(); }

    void _GetNodes(NodeList_t& Nodes) const;
    virtual INode* _GetNode(const gcstring& Name) const;
    void _InvalidateNodes() const;
    bool _Connect(IPort* pPort, const gcstring& PortName) const;
    bool _Connect(IPort* pPort) const;
    gcstring _GetDeviceName() const;

    // The node map, null while the reference holds none.
    INodeMap* _Ptr = nullptr;

private:
    INodeMap& Checked() const;
    void Adopt(std::shared_ptr<INodeMap> map);

    gcstring m_deviceName;
    std::shared_ptr<INodeMap> m_map;
};

}  // namespace GenApi
