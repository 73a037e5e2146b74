/*
 * Keeps two views of one node map, the owning m_map and the public raw _Ptr, which each method
 * here changes together. Loading builds a map in a local, fills it from a parsed document and only
 * then hands it to Adopt. The forwarding calls go through Checked(), which raises an exception
 * instead of touching an empty reference.
 */
#include "NodeMapRef.h"

#include "GCException.h"
#include "Internal/NodeMapImpl.h"
#include "Internal/Throw.h"
#include "Internal/XmlDocument.h"

namespace GenApi {

using detail::NodeMapImpl;
using detail::XmlDocument;

CNodeMapRef::CNodeMapRef(const gcstring& DeviceName) : m_deviceName(DeviceName) {}

CNodeMapRef::CNodeMapRef(const CNodeMapRef& other)
    : _Ptr(other._Ptr), m_deviceName(other.m_deviceName), m_map(other.m_map) {}

CNodeMapRef& CNodeMapRef::operator=(const CNodeMapRef& other) {
    if (this != &other) {
        m_deviceName = other.m_deviceName;
        m_map = other.m_map;
        _Ptr = other._Ptr;
    }
    return *this;
}

CNodeMapRef::~CNodeMapRef() = default;

// The raw pointer is taken from m_map after the move, since the parameter is empty by then.
void CNodeMapRef::Adopt(std::shared_ptr<INodeMap> map) {
    m_map = std::move(map);
    _Ptr = m_map.get();
}

void CNodeMapRef::_LoadXMLFromString(const gcstring& XmlText) {
    if (m_map) VN_GENAPI_THROW(RuntimeException, "Node map already created");
    auto map = std::make_shared<NodeMapImpl>(m_deviceName);
    // A parse error leaves through here before Adopt, so the reference stays empty and can be
    // loaded again.
    map->Load(XmlDocument::FromText(XmlText));
    Adopt(std::move(map));
}

void CNodeMapRef::_LoadXMLFromZIPData(const void* pZipData, size_t ZipSize) {
    if (m_map) VN_GENAPI_THROW(RuntimeException, "Node map already created");
    auto map = std::make_shared<NodeMapImpl>(m_deviceName);
    map->Load(XmlDocument::FromZip(pZipData, ZipSize));
    Adopt(std::move(map));
}

void CNodeMapRef::_Destroy() {
    m_map.reset();
    _Ptr = nullptr;
}

INodeMap& CNodeMapRef::Checked() const {
    if (!m_map) VN_GENAPI_THROW(AccessException, "Feature not present (reference not valid)");
    return *m_map;
}

void CNodeMapRef::_GetNodes(NodeList_t& Nodes) const { Checked().GetNodes(Nodes); }
INode* CNodeMapRef::_GetNode(const gcstring& Name) const { return Checked().GetNode(Name); }
void CNodeMapRef::_InvalidateNodes() const { Checked().InvalidateNodes(); }
bool CNodeMapRef::_Connect(IPort* pPort, const gcstring& PortName) const { return Checked().Connect(pPort, PortName); }
bool CNodeMapRef::_Connect(IPort* pPort) const { return Checked().Connect(pPort); }
// Works on an empty reference too, so it avoids Checked() and falls back to the constructor's
// name.
gcstring CNodeMapRef::_GetDeviceName() const { return m_map ? m_map->GetDeviceName() : m_deviceName; }

}  // namespace GenApi
