#pragma once
// The base of every node: names and texts, access mode with its availability
// and lock conditions, visibility, caching state, callbacks, selector links,
// and the numeric view through which other nodes read and write this one.

#include "INode.h"
#include "IValues.h"
#include "Internal/Throw.h"
#include "Internal/XmlDocument.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GenApi {
namespace detail {

class NodeMapImpl;
class Node;
class CategoryNode;
class RegisterAccess;

// A property given either as a literal or as a reference to another node
// (e.g. <Min> or <pMin>).
template <class T>
struct ValueRef {
    bool present = false;
    T literal{};
    // A view of the description's characters, which live as long as the node.
    std::string_view linkName;
    Node* node = nullptr;
};
using IntRef = ValueRef<int64_t>;
using FloatRef = ValueRef<double>;

// A run of nodes kept elsewhere (a node's dependants, in its node map).
struct NodeRun {
    Node* const* first = nullptr;
    Node* const* last = nullptr;
    Node* const* begin() const { return first; }
    Node* const* end() const { return last; }
};

// Combines two access modes into the more restrictive one.
EAccessMode CombineAccess(EAccessMode a, EAccessMode b);

class Node : public virtual INode, public virtual ISelector {
public:
    Node(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name);
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Building: Parse reads the node's own properties, Resolve turns the names
    // of referenced nodes into nodes and records them as inputs.
    virtual void Parse();
    virtual void Resolve();
    // How the node's own value may be cached (registers: <Cachable>); the
    // node's caching mode is the weakest of this and its inputs' modes.
    virtual ECachingMode OwnCachingMode() const { return WriteThrough; }
    // Literal or pointer properties naming nodes whose value this one reads.
    const std::vector<Node*>& Inputs() const { return m_inputs; }
    const std::vector<std::string>& InvalidatorNames() const { return m_invalidatorNames; }
    const std::vector<std::string>& SelectedNames() const { return m_selectedNames; }
    const std::string& Name() const { return m_name; }
    const XmlElement& Element() const { return *m_element; }

    // Engine state, guarded by the node map's lock.
    // The nodes a change of this one concerns, kept by the node map.
    void SetDependants(NodeRun dependants) { m_dependants = dependants; }
    NodeRun Dependants() const { return m_dependants; }
    void AddSelected(Node* n);
    void AddSelecting(Node* n);
    void SetCachingMode(ECachingMode mode) {
        m_cachingMode = mode;
        m_cachable = mode != NoCache;
    }
    ECachingMode CachingMode() const { return m_cachingMode; }
    bool Cachable() const { return m_cachable; }
    void SetFeature() { m_isFeature = true; }
    void DropCache();
    void FireCallbacks(ECallbackType type);
    const std::vector<CNodeCallback*>& Callbacks() const { return m_callbacks; }
    uint64_t visitStamp = 0;
    // The node's position in its node map, for tables indexed by node.
    std::size_t mapIndex = 0;
    bool pendingInside = false;
    bool pendingOutside = false;

    // Access mode without taking the lock.
    EAccessMode Access() const;

    // Numeric view used by nodes that refer to this one.
    virtual bool IsNumeric() const { return false; }
    virtual bool IsFloatValued() const { return false; }
    virtual int64_t ReadInt(bool verify, bool ignoreCache);
    virtual double ReadFloat(bool verify, bool ignoreCache);
    virtual void WriteInt(int64_t value, bool verify);
    virtual void WriteFloat(double value, bool verify);
    virtual int64_t ReadIntMin();
    virtual int64_t ReadIntMax();
    virtual int64_t ReadIntInc();
    virtual double ReadFloatMin();
    virtual double ReadFloatMax();
    virtual double ReadFloatInc();
    // The values an integer with a list increment takes (its own
    // <ValidValueSet> or the one of the node whose value it shows), within
    // its limits when bounded; false for a node without such a list.
    virtual bool HasValidValueList() { return false; }
    virtual bool ValidValueList(int64_autovector_t&, bool) { return false; }
    // Unit and representation that nodes reading this one through <pValue>
    // take when they name none of their own.
    virtual std::string UnitOf() const { return std::string(); }
    virtual ERepresentation RepresentationOf() const { return _UndefinedRepresentation; }
    // The node named by the <pValue> property, null when there is none
    // (found once, when the node is resolved).
    Node* PValueNode() const { return m_pValueNode; }
    // Whether the node's value is cached now (a node that shows another
    // node's value without a cache of its own reports that node's cache).
    virtual bool ValueCached() const { return m_valueValid; }
    // A floating value as a 64-bit integer (rounded to the nearest); a value
    // outside the 64-bit range, or NaN, raises RuntimeException.
    int64_t WholeValue(double value) const;
    // A floating limit as a 64-bit integer limit: an open limit (infinite or
    // the largest double) and the double nearest a 64-bit extreme give that
    // extreme; any other limit beyond the range raises RuntimeException.
    int64_t WholeLimit(double limit) const;
    // INode
    EAccessMode GetAccessMode() const override;
    gcstring GetName(bool FullQualified = false) const override;
    ENameSpace GetNameSpace() const override { return m_nameSpace; }
    EVisibility GetVisibility() const override;
    void InvalidateNode() override;
    bool IsCachable() const override { return m_cachable; }
    ECachingMode GetCachingMode() const override { return m_cachingMode; }
    int64_t GetPollingTime() const override { return m_pollingTime; }
    gcstring GetToolTip() const override { return gcstring(m_toolTip); }
    gcstring GetDescription() const override { return gcstring(m_description); }
    gcstring GetDisplayName() const override {
        return m_hasDisplayName ? gcstring(m_displayName) : DefaultDisplayName();
    }
    gcstring GetDeviceName() const override;
    void GetChildren(NodeList_t& Children) const override;
    void GetParents(NodeList_t& Parents) const override;
    CallbackHandleType RegisterCallback(CNodeCallback* pCallback) override;
    bool DeregisterCallback(CallbackHandleType hCallback) override;
    INodeMap* GetNodeMap() const override;
    gcstring GetEventID() const override { return gcstring(m_eventId); }
    bool IsStreamable() const override { return m_streamable; }
    void GetPropertyNames(gcstring_vector& PropertyNames) const override;
    bool GetProperty(const gcstring& PropertyName, gcstring& ValueStr, gcstring& AttributeStr) const override;
    void ImposeAccessMode(EAccessMode ImposedAccessMode) override;
    void ImposeVisibility(EVisibility ImposedVisibility) override;
    gcstring GetDocuURL() const override { return gcstring(m_docuUrl); }
    bool IsDeprecated() const override { return m_deprecated; }
    bool IsFeature() const override { return m_isFeature; }

    // ISelector
    bool IsSelector() override;
    void GetSelectedFeatures(FeatureList_t& Features) override;
    void GetSelectingFeatures(FeatureList_t& Features) override;

    // Raises an exception of the given type whose text names this node.
    template <class E>
    [[noreturn]] void Fail(const std::string& message) const {
        throw E(Describe(message).c_str(), __FILE__, __LINE__);
    }
    std::string Describe(const std::string& message) const;

    friend class RegisterAccess;
    friend class FormulaSymbols;

protected:
    // The access mode before availability, lock and imposed mode apply.
    virtual EAccessMode BaseAccess() const { return RO; }
    // Whether the computed access mode may be kept until a change is reported.
    virtual bool AccessCachable() const { return m_cachable; }
    // A category stays visible while its <pIsImplemented>, <pIsAvailable> or
    // <pIsLocked> node cannot be read; other nodes then count as not
    // available (or not implemented, where the flag is not implemented).
    virtual bool UnreadableConditionHolds() const { return false; }

    // Property access (the node's element, then the inherited element).
    const XmlElement* Prop(std::string_view name) const;
    std::vector<const XmlElement*> Props(std::string_view name) const;
    std::string PropText(const char* name, const std::string& fallback = std::string()) const;
    bool ReadIntLiteral(const XmlElement& e, int64_t& out) const;
    bool ReadFloatLiteral(const XmlElement& e, double& out) const;
    int64_t IntProp(const char* name, int64_t fallback) const;
    double FloatProp(const char* name, double fallback) const;
    void ParseIntRef(IntRef& ref, const char* literalName, const char* pointerName) const;
    void ParseFloatRef(FloatRef& ref, const char* literalName, const char* pointerName) const;
    template <class T>
    void ParseEnumProp(const char* name, T& out, std::initializer_list<std::pair<const char*, T>> values) const;
    // The same for the property's element, when there is one.
    template <class T>
    void ParseEnumText(const XmlElement* e, const char* name, T& out,
                       std::initializer_list<std::pair<const char*, T>> values) const;

    // Resolution helpers: the named node, recorded as an input.
    Node* Link(std::string_view name, const char* property);
    Node* LinkNumeric(std::string_view name, const char* property);
    // The same, giving the named node's position in the node map.
    uint32_t LinkPosition(std::string_view name, const char* property);
    template <class T>
    void ResolveRef(ValueRef<T>& ref, const char* property) {
        if (!ref.linkName.empty()) ref.node = LinkNumeric(ref.linkName, property);
    }
    int64_t RefInt(const IntRef& ref) const { return ref.node ? ref.node->ReadInt(false, false) : ref.literal; }
    double RefFloat(const FloatRef& ref) const { return ref.node ? ref.node->ReadFloat(false, false) : ref.literal; }

    void CheckReadable() const;
    void CheckWritable() const;
    // Reports a change of this node's value to the node map.
    void Changed();
    // After a verified write: raises RuntimeException with the texts of the
    // error entry when the node's <pError> node reports an error (a value
    // other than 0). An unverified write does not ask the error node.
    void CheckWriteError(bool verify);
    // After a write through the target: whether the written value can be
    // kept as this node's cache, taken from the target's cache.
    bool TargetKeepsValue(const Node& target) const;
    // The visibility before an imposed visibility applies.
    virtual EVisibility OwnVisibility() const { return m_visibility; }
    // The display name of a node without <DisplayName>: its name.
    virtual std::string DefaultDisplayName() const { return m_name; }

    NodeMapImpl& m_map;
    const XmlElement* m_element;
    const XmlElement* m_inherited;
    std::string m_name;
    bool m_valueValid = false;
    std::vector<Node*> m_inputs;

public:
    // Nodes whose changes concern this node without being read for its value
    // (an enumeration's entries).
    virtual void NotifySources(std::vector<Node*>&) const {}
    // This node as a category, null for other nodes.
    virtual CategoryNode* AsCategory() { return nullptr; }
    // The register behind a register node, null for other nodes.
    virtual const RegisterAccess* RegisterInfo() const { return nullptr; }

private:
    bool ConditionHolds(Node* condition) const;
    // RW when <pIsImplemented> says implemented and nothing more, else NI or NA.
    EAccessMode ImplementedAccess() const;
    // The mode a writable node keeps under its <pIsLocked> node.
    EAccessMode LockedAccess(EAccessMode mode) const;
    EAccessMode ComputeAccess() const;

    ENameSpace m_nameSpace = Custom;
    // Texts and names of the description are views of the document's
    // characters, which live as long as the node map.
    std::string_view m_toolTip, m_description, m_displayName, m_docuUrl, m_eventId;
    // Without <DisplayName> the display name is the default one.
    bool m_hasDisplayName = false;
    EVisibility m_visibility = Beginner;
    EVisibility m_imposedVisibility = _UndefinedVisibility;
    EAccessMode m_imposedAccess = RW;
    int64_t m_pollingTime = -1;
    bool m_deprecated = false;
    bool m_streamable = false;
    bool m_isFeature = false;
    bool m_cachable = true;
    ECachingMode m_cachingMode = WriteThrough;
    std::string_view m_isImplementedName, m_isAvailableName, m_isLockedName, m_errorName, m_pValueName;
    Node* m_isImplemented = nullptr;
    Node* m_isAvailable = nullptr;
    Node* m_isLocked = nullptr;
    Node* m_error = nullptr;
    Node* m_pValueNode = nullptr;
    std::vector<std::string> m_invalidatorNames;
    std::vector<std::string> m_selectedNames;
    NodeRun m_dependants;
    std::vector<Node*> m_selected;
    std::vector<Node*> m_selecting;
    std::vector<CNodeCallback*> m_callbacks;
    mutable EAccessMode m_access = NI;
    mutable bool m_accessValid = false;
    mutable bool m_computingAccess = false;
};

template <class T>
void Node::ParseEnumProp(const char* name, T& out, std::initializer_list<std::pair<const char*, T>> values) const {
    ParseEnumText(Prop(name), name, out, values);
}

template <class T>
void Node::ParseEnumText(const XmlElement* e, const char* name, T& out,
                         std::initializer_list<std::pair<const char*, T>> values) const {
    if (!e) return;
    const std::string text = e->TrimmedText();
    for (const auto& v : values) {
        if (text == v.first) {
            out = v.second;
            return;
        }
    }
    Fail<GenICam::RuntimeException>("invalid value '" + text + "' of <" + name + ">");
}

// The value faces' common part: the node behind the face and its cache state.
template <class Face>
class ValueNode : public Node, public Face {
public:
    using Node::Node;
    INode* GetNode() override { return this; }
    bool IsValueCacheValid() const override { return ValueCached(); }
};

}  // namespace detail
}  // namespace GenApi
