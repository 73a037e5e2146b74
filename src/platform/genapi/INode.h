#pragma once
// The node face shared by every node of a node map.

#include "IBase.h"

namespace GenApi {

struct INodeMap;
class CNodeCallback;

struct INode : virtual IBase {
    virtual gcstring GetName(bool FullQualified = false) const = 0;
    virtual ENameSpace GetNameSpace() const = 0;
    virtual EVisibility GetVisibility() const = 0;
    // Drops the cached value of the node and of every node that depends on it,
    // then runs their callbacks.
    virtual void InvalidateNode() = 0;
    virtual bool IsCachable() const = 0;
    virtual ECachingMode GetCachingMode() const = 0;
    virtual int64_t GetPollingTime() const = 0;
    virtual gcstring GetToolTip() const = 0;
    virtual gcstring GetDescription() const = 0;
    virtual gcstring GetDisplayName() const = 0;
    virtual gcstring GetDeviceName() const = 0;
    // Nodes this node refers to, and nodes that refer to it.
    virtual void GetChildren(NodeList_t& Children) const = 0;
    virtual void GetParents(NodeList_t& Parents) const = 0;
    // The node map owns a registered callback: it is destroyed (Destroy) when
    // deregistered or when the node map goes away.
    virtual CallbackHandleType RegisterCallback(CNodeCallback* pCallback) = 0;
    virtual bool DeregisterCallback(CallbackHandleType hCallback) = 0;
    virtual INodeMap* GetNodeMap() const = 0;
    virtual gcstring GetEventID() const = 0;
    virtual bool IsStreamable() const = 0;
    virtual void GetPropertyNames(gcstring_vector& PropertyNames) const = 0;
    // The text of a property as written in the XML ("pValue", "CommandValue",
    // "Endianess", "Extension", ...); false when the node has no such property.
    virtual bool GetProperty(const gcstring& PropertyName, gcstring& ValueStr, gcstring& AttributeStr) const = 0;
    virtual void ImposeAccessMode(EAccessMode ImposedAccessMode) = 0;
    virtual void ImposeVisibility(EVisibility ImposedVisibility) = 0;
    virtual gcstring GetDocuURL() const = 0;
    virtual bool IsDeprecated() const = 0;
    virtual EInterfaceType GetPrincipalInterfaceType() const = 0;
    // True when the node can be reached from the "Root" category.
    virtual bool IsFeature() const = 0;
};

}  // namespace GenApi
