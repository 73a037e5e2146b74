/*
 * Provides what all kinds of nodes share: the common properties, links to other nodes, the access
 * mode, numeric defaults and the public INode calls. Parse stores texts and names, and Resolve
 * looks the names up, for which the named nodes must already be in the map. Links made on the way
 * are recorded as inputs, both here and in the map's graph. Access derives the mode from flags,
 * lock, base access and imposed mode, and the read and write checks rest on it. DropCache clears
 * the cached mode together with the cached value.
 */
#include "Internal/Node.h"

#include "Internal/NodeMapImpl.h"
#include "Internal/NumberText.h"
#include "NodeCallback.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace GenApi {
namespace detail {

// Gives what both modes allow. NI outweighs NA, and NA outweighs the rest; RO with WO leaves
// nothing in common and so gives NA. That pair has to be tested before the single RO and WO tests,
// which would otherwise return RO for it. A mode that matches no test restricts nothing, as RW
// does.
EAccessMode CombineAccess(EAccessMode a, EAccessMode b) {
    if (a == NI || b == NI) return NI;
    if (a == NA || b == NA) return NA;
    if ((a == RO && b == WO) || (a == WO && b == RO)) return NA;
    if (a == RO || b == RO) return RO;
    if (a == WO || b == WO) return WO;
    return RW;
}

Node::Node(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name)
    : m_map(map), m_element(&element), m_inherited(inherited), m_name(std::move(name)) {}

Node::~Node() {
    // The node owns the callbacks registered with it, so those not deregistered by now are
    // destroyed here.
    for (CNodeCallback* cb : m_callbacks) cb->Destroy();
}

std::string Node::Describe(const std::string& message) const {
    std::string text = "Node '" + m_name + "'";
    if (m_element && m_element->line > 0) text += " (line " + std::to_string(m_element->line) + ")";
    return text + ": " + message;
}

// ---------------------------------------------------------------- properties

const XmlElement* Node::Prop(std::string_view name) const {
    if (const XmlElement* e = m_element->Child(name)) return e;
    // A display name belongs to one node: taken from the inherited element, it would be shown for
    // every node that shares that element.
    if (m_inherited && name != "DisplayName") return m_inherited->Child(name);
    return nullptr;
}

std::vector<const XmlElement*> Node::Props(std::string_view name) const {
    std::vector<const XmlElement*> out;
    for (const auto& c : m_element->children)
        if (c->name == name) out.push_back(c);
    // A list comes whole from one element: a single match in the node's own element hides all the
    // inherited ones.
    if (out.empty() && m_inherited)
        for (const auto& c : m_inherited->children)
            if (c->name == name) out.push_back(c);
    return out;
}

std::string Node::PropText(const char* name, const std::string& fallback) const {
    const XmlElement* e = Prop(name);
    return e ? e->TrimmedText() : fallback;
}

// Throws on text that is not an integer, so callers may ignore the result, which is true whenever
// the method returns.
bool Node::ReadIntLiteral(const XmlElement& e, int64_t& out) const {
    if (!ParseInt64(e.TrimmedText(), out))
        Fail<GenICam::RuntimeException>("<" + std::string(e.name) + "> holds no integer: '" + e.TrimmedText() + "'");
    return true;
}

bool Node::ReadFloatLiteral(const XmlElement& e, double& out) const {
    if (!ParseDouble(e.TrimmedText(), out))
        Fail<GenICam::RuntimeException>("<" + std::string(e.name) + "> holds no number: '" + e.TrimmedText() + "'");
    return true;
}

int64_t Node::IntProp(const char* name, int64_t fallback) const {
    const XmlElement* e = Prop(name);
    // The fallback covers a missing property only; one that is present but malformed throws.
    int64_t v = fallback;
    if (e) ReadIntLiteral(*e, v);
    return v;
}

double Node::FloatProp(const char* name, double fallback) const {
    const XmlElement* e = Prop(name);
    double v = fallback;
    if (e) ReadFloatLiteral(*e, v);
    return v;
}

void Node::ParseIntRef(IntRef& ref, const char* literalName, const char* pointerName) const {
    // The pointer wins when both forms are given, and the literal is then not even parsed. With
    // neither, ref.present stays as it was, which the limit methods take as a sign to ask the
    // target.
    if (const XmlElement* p = Prop(pointerName)) {
        ref.present = true;
        ref.linkName = p->TrimmedView();
    } else if (const XmlElement* l = Prop(literalName)) {
        ref.present = true;
        ReadIntLiteral(*l, ref.literal);
    }
}

void Node::ParseFloatRef(FloatRef& ref, const char* literalName, const char* pointerName) const {
    if (const XmlElement* p = Prop(pointerName)) {
        ref.present = true;
        ref.linkName = p->TrimmedView();
    } else if (const XmlElement* l = Prop(literalName)) {
        ref.present = true;
        ReadFloatLiteral(*l, ref.literal);
    }
}

namespace {

// The properties every node reads, found in one pass over an element's
// children (a look at each child's name instead of a search per property).
enum class BaseProperty {
    ToolTip,
    Description,
    DisplayName,
    DocuURL,
    EventID,
    IsDeprecated,
    Streamable,
    PollingTime,
    Visibility,
    ImposedAccessMode,
    IsImplemented,
    IsAvailable,
    IsLocked,
    Error,
    Invalidator,
    Selected,
    Count,
    None = Count
};

BaseProperty BasePropertyOf(std::string_view name) {
    // By length first: most children of a node (<Address>, <pValue>, ...)
    // are told apart without comparing a character.
    struct Candidate {
        const char* name;
        BaseProperty property;
    };
    // Compares name.size() bytes, so every candidate under a case must have exactly that length: a
    // shorter one would be read past its end, and a longer one could match by its beginning alone.
    auto match = [&](std::initializer_list<Candidate> candidates) {
        for (const Candidate& c : candidates)
            if (std::memcmp(name.data(), c.name, name.size()) == 0) return c.property;
        return BaseProperty::None;
    };
    switch (name.size()) {
    case 6: return match({{"pError", BaseProperty::Error}});
    case 7:
        return match({{"ToolTip", BaseProperty::ToolTip},
                      {"DocuURL", BaseProperty::DocuURL},
                      {"EventID", BaseProperty::EventID}});
    case 9: return match({{"pIsLocked", BaseProperty::IsLocked}, {"pSelected", BaseProperty::Selected}});
    case 10: return match({{"Streamable", BaseProperty::Streamable}, {"Visibility", BaseProperty::Visibility}});
    case 11:
        return match({{"Description", BaseProperty::Description},
                      {"DisplayName", BaseProperty::DisplayName},
                      {"PollingTime", BaseProperty::PollingTime}});
    case 12:
        return match({{"IsDeprecated", BaseProperty::IsDeprecated},
                      {"pIsAvailable", BaseProperty::IsAvailable},
                      {"pInvalidator", BaseProperty::Invalidator}});
    case 14: return match({{"pIsImplemented", BaseProperty::IsImplemented}});
    case 17: return match({{"ImposedAccessMode", BaseProperty::ImposedAccessMode}});
    default: return BaseProperty::None;
    }
}

struct BaseProperties {
    // Indexed by BaseProperty, with null for a property not found; Count must stay behind the last
    // real property for the size to fit.
    const XmlElement* first[static_cast<int>(BaseProperty::Count)] = {};
    std::vector<const XmlElement*> invalidators, selected;

    // Takes the element's properties that are not found yet; a repeated
    // property keeps its first element, and a list (<pInvalidator>,
    // <pSelected>) comes from one element only.
    void Take(const XmlElement& element, bool withDisplayName) {
        // Noted before the loop, because only entries of an earlier element may block the list.
        // Tested inside the loop, the first pInvalidator would shut out the second one of the same
        // element.
        const bool hadInvalidators = !invalidators.empty(), hadSelected = !selected.empty();
        for (const XmlElement* c : element.children) {
            const BaseProperty p = BasePropertyOf(c->name);
            if (p == BaseProperty::None || (p == BaseProperty::DisplayName && !withDisplayName)) continue;
            if (p == BaseProperty::Invalidator) {
                if (!hadInvalidators) invalidators.push_back(c);
            } else if (p == BaseProperty::Selected) {
                if (!hadSelected) selected.push_back(c);
            } else if (!first[static_cast<int>(p)]) {
                first[static_cast<int>(p)] = c;
            }
        }
    }
    const XmlElement* operator[](BaseProperty p) const { return first[static_cast<int>(p)]; }
};

std::string_view ViewOf(const XmlElement* e) { return e ? e->TrimmedView() : std::string_view(); }

}  // namespace

void Node::Parse() {
    BaseProperties props;
    // The node's own element goes first, since Take only fills gaps: what it gives overrides the
    // inherited element.
    props.Take(*m_element, true);
    if (m_inherited) props.Take(*m_inherited, false);
    m_toolTip = ViewOf(props[BaseProperty::ToolTip]);
    m_description = ViewOf(props[BaseProperty::Description]);
    m_hasDisplayName = props[BaseProperty::DisplayName] != nullptr;
    m_displayName = ViewOf(props[BaseProperty::DisplayName]);
    m_docuUrl = ViewOf(props[BaseProperty::DocuURL]);
    m_eventId = ViewOf(props[BaseProperty::EventID]);
    // Only the exact text Yes counts; a missing property or another spelling gives false.
    m_deprecated = ViewOf(props[BaseProperty::IsDeprecated]) == "Yes";
    m_streamable = ViewOf(props[BaseProperty::Streamable]) == "Yes";
    if (const XmlElement* polling = props[BaseProperty::PollingTime]) ReadIntLiteral(*polling, m_pollingTime);
    // Read from the node's own element alone. Any value but Standard means Custom, and without the
    // attribute the member keeps its initial value.
    if (const std::string_view* ns = m_element->Attribute("NameSpace"))
        m_nameSpace = *ns == "Standard" ? Standard : Custom;
    ParseEnumText<EVisibility>(props[BaseProperty::Visibility], "Visibility", m_visibility,
                               {{"Beginner", Beginner}, {"Expert", Expert}, {"Guru", Guru}, {"Invisible", Invisible}});
    ParseEnumText<EAccessMode>(props[BaseProperty::ImposedAccessMode], "ImposedAccessMode", m_imposedAccess,
                               {{"RW", RW}, {"RO", RO}, {"WO", WO}, {"NA", NA}, {"NI", NI}});
    m_isImplementedName = ViewOf(props[BaseProperty::IsImplemented]);
    m_isAvailableName = ViewOf(props[BaseProperty::IsAvailable]);
    m_isLockedName = ViewOf(props[BaseProperty::IsLocked]);
    m_errorName = ViewOf(props[BaseProperty::Error]);
    // Kept for Resolve, which then needs not search the element again.
    m_pValueName = ViewOf(m_element->Child("pValue"));
    for (const XmlElement* e : props.invalidators) m_invalidatorNames.push_back(e->TrimmedText());
    for (const XmlElement* e : props.selected) m_selectedNames.push_back(e->TrimmedText());
}

void Node::Resolve() {
    // Looked up but not linked: this adds no input and raises no error for an unknown name. A kind
    // that reads through pValue links it itself, as IntegerNode does in its own Resolve.
    if (!m_pValueName.empty()) m_pValueNode = m_map.Find(m_pValueName);
    if (!m_isImplementedName.empty()) m_isImplemented = LinkNumeric(m_isImplementedName, "pIsImplemented");
    if (!m_isAvailableName.empty()) m_isAvailable = LinkNumeric(m_isAvailableName, "pIsAvailable");
    if (!m_isLockedName.empty()) m_isLocked = LinkNumeric(m_isLockedName, "pIsLocked");
    if (!m_errorName.empty()) {
        // Read after writes only: not an input, so that it neither weakens
        // this node's caching nor invalidates it.
        m_error = m_map.Find(m_errorName);
        if (!m_error) Fail<GenICam::RuntimeException>("<pError> names unknown node '" + std::string(m_errorName) + "'");
        // Checked while loading, because CheckWriteError later calls ReadInt on this node, which
        // throws for a node without an integer value.
        if (!m_error->IsNumeric())
            Fail<GenICam::RuntimeException>("<pError> names node '" + std::string(m_errorName) +
                                            "', which has no numeric value");
    }
}

uint32_t Node::LinkPosition(std::string_view name, const char* property) {
    const uint32_t position = m_map.PositionOf(name);
    if (position == NameIndex::kNotFound)
        Fail<GenICam::RuntimeException>(std::string("<") + property + "> names unknown node '" + std::string(name) +
                                        "'");
    Node* n = m_map.At(position);
    // A node named by several properties, such as the same one for pMin and pMax, becomes one
    // input and one edge of the graph.
    if (std::find(m_inputs.begin(), m_inputs.end(), n) == m_inputs.end()) {
        m_inputs.push_back(n);
        // The edge joins positions in the map, so mapIndex has to be set before Resolve runs.
        m_map.Graph().AddInput(static_cast<uint32_t>(mapIndex), position);
    }
    return position;
}

Node* Node::Link(std::string_view name, const char* property) { return m_map.At(LinkPosition(name, property)); }

Node* Node::LinkNumeric(std::string_view name, const char* property) {
    // Told by the graph, which keeps it beside the other nodes': the named
    // node itself may lie anywhere in memory.
    const uint32_t position = LinkPosition(name, property);
    if (!m_map.Graph().Numeric(position))
        Fail<GenICam::RuntimeException>(std::string("<") + property + "> names node '" + std::string(name) +
                                        "', which has no numeric value");
    return m_map.At(position);
}

// ---------------------------------------------------------------- engine state

void Node::AddSelected(Node* n) {
    // Keeps the order of first addition and lets each node in once, so that a selector naming a
    // feature twice still lists it once.
    if (std::find(m_selected.begin(), m_selected.end(), n) == m_selected.end()) m_selected.push_back(n);
}

void Node::AddSelecting(Node* n) {
    if (std::find(m_selecting.begin(), m_selecting.end(), n) == m_selecting.end()) m_selecting.push_back(n);
}

void Node::DropCache() {
    // Both go together, because the access mode rests on other nodes' values just as the value
    // does.
    m_valueValid = false;
    m_accessValid = false;
}

void Node::FireCallbacks(ECallbackType type) {
    if (m_callbacks.empty()) return;
    // Looping over a copy keeps the iteration valid when a callback changes the list. One added
    // during the run is first called at the next firing; one removed is only compared by address
    // and not called, as it may no longer exist.
    const std::vector<CNodeCallback*> snapshot = m_callbacks;
    for (CNodeCallback* cb : snapshot) {
        // A callback may deregister others (or itself) while the list runs.
        if (std::find(m_callbacks.begin(), m_callbacks.end(), cb) != m_callbacks.end()) (*cb)(type);
    }
}

void Node::Changed() { m_map.NotifyChanged(this); }

void Node::CheckWriteError(bool verify) {
    // Unverified writes skip the check, and an error node that cannot be read is passed over
    // without failing the write.
    if (!verify || !m_error || !IsReadable(m_error->Access())) return;
    // Read past the cache, since a cached code could stem from an earlier write.
    const int64_t code = m_error->ReadInt(false, true);
    if (code == 0) return;
    // The entry's texts: its symbolic name, display name, description and
    // tooltip, those that are given and differ.
    std::string text = "error code " + std::to_string(code);
    // Only an enumeration can put the code into words; for another numeric node, or a code without
    // an entry, the number itself remains as the text.
    if (auto* errors = dynamic_cast<IEnumeration*>(m_error)) {
        if (IEnumEntry* entry = errors->GetEntry(code)) {
            INode* node = entry->GetNode();
            text = entry->GetSymbolic();
            const std::string display = node->GetDisplayName();
            // An entry Busy with display name Device busy, description Try later and no tooltip
            // gives: Busy (Device busy): Try later. A display name equal to the node's name or to
            // the symbolic name would only repeat it and is left out.
            if (display != node->GetName() && display != text) text += " (" + display + ")";
            std::string detail = node->GetDescription();
            const std::string tip = node->GetToolTip();
            if (!tip.empty() && tip != detail) detail += (detail.empty() ? "" : "; ") + tip;
            if (!detail.empty()) text += ": " + detail;
        }
    }
    Fail<GenICam::RuntimeException>("the write was answered with error '" + text + "' by '" + m_error->Name() + "'");
}

// Tells after a write whether this node may cache what its target now holds: this node must allow
// caching, and the target must have a valid cached value and be readable.
bool Node::TargetKeepsValue(const Node& target) const {
    return Cachable() && target.ValueCached() && IsReadable(target.Access());
}

// ---------------------------------------------------------------- access mode

bool Node::ConditionHolds(Node* condition) const {
    // The value is read only when that is allowed; for an unreadable condition the node's own
    // UnreadableConditionHolds decides.
    if (!IsReadable(condition->Access())) return UnreadableConditionHolds();
    return condition->ReadInt(false, false) != 0;
}

// Implementation is read from the value of the <pIsImplemented> node,
// whatever that node's own availability: a node that is merely not available
// still tells whether this one is implemented. While it is not available, an
// implemented node is not available either. A flag that is not implemented
// leaves this node not implemented; one that cannot be read at all (write-only,
// or unavailable and failing to read) leaves it unavailable.
EAccessMode Node::ImplementedAccess() const {
    const EAccessMode flag = m_isImplemented->Access();
    if (IsReadable(flag)) return m_isImplemented->ReadInt(false, false) != 0 ? RW : NI;
    if (flag == NA) {
        // Starts at 1, so that a failed read leaves the answer open and does not count as not
        // implemented.
        int64_t value = 1;
        try {
            // Makes CheckReadable let nodes in mode NA through; without it the read below would
            // throw at once. It lasts only for this block, so that other reads stay strict.
            UnavailableReads reads(m_map);
            value = m_isImplemented->ReadInt(false, false);
        } catch (const GenICam::GenericException&) {
        }
        if (value == 0) return NI;
    }
    if (UnreadableConditionHolds()) return RW;
    return flag == NI ? NI : NA;
}

// A lock that cannot be read leaves a node that could be written unavailable:
// whether it may be written is not known.
EAccessMode Node::LockedAccess(EAccessMode mode) const {
    if (!IsReadable(m_isLocked->Access())) return UnreadableConditionHolds() ? mode : NA;
    if (m_isLocked->ReadInt(false, false) == 0) return mode;
    // A locked RW node can still be read and becomes RO, while a write-only node has nothing left
    // and becomes NA. ComputeAccess calls this for writable modes only.
    return mode == RW ? RO : NA;
}

// The order matters. Implementation comes first, so that a node that is neither implemented nor
// available reports NI. BaseAccess, which may ask further nodes, is consulted only after both
// flags have let the node through. The imposed mode comes last and can only narrow: RW imposed on
// an RO node leaves RO.
EAccessMode Node::ComputeAccess() const {
    if (m_isImplemented) {
        const EAccessMode implemented = ImplementedAccess();
        if (implemented != RW) return implemented;
    }
    if (m_isAvailable && !ConditionHolds(m_isAvailable)) return NA;
    EAccessMode mode = BaseAccess();
    // A mode that cannot be written is not affected by a lock, so the lock node is then not read
    // at all.
    if (m_isLocked && IsWritable(mode)) mode = LockedAccess(mode);
    return CombineAccess(mode, m_imposedAccess);
}

EAccessMode Node::Access() const {
    if (m_accessValid) return m_access;
    // Stops a cycle, as when a node's pIsAvailable leads back to the node itself, which would
    // otherwise recurse without end.
    if (m_computingAccess) Fail<GenICam::LogicalErrorException>("access mode depends on itself");
    m_computingAccess = true;
    EAccessMode mode;
    try {
        mode = ComputeAccess();
    } catch (...) {
        // Must be cleared on failure too, or a single failed read would make each later call
        // report a cycle.
        m_computingAccess = false;
        throw;
    }
    m_computingAccess = false;
    // A mode that may not be cached is worked out anew at every call, including the repeated calls
    // within one read or write.
    if (AccessCachable()) {
        m_access = mode;
        m_accessValid = true;
    }
    return mode;
}

// Access for callers from outside: it takes the map's lock first, while code that already works
// inside the map calls Access directly.
EAccessMode Node::GetAccessMode() const {
    MapLock lock(m_map);
    EAccessMode mode = Access();
    lock.Done();
    return mode;
}

void Node::CheckReadable() const {
    if (IsReadable(Access())) return;
    // Only while ImplementedAccess reads a flag that is not available. NI and WO still fail, even
    // then.
    if (m_map.ReadsUnavailable() && Access() == NA) return;
    Fail<GenICam::AccessException>("node is not readable");
}

void Node::CheckWritable() const {
    if (!IsWritable(Access())) Fail<GenICam::AccessException>("node is not writable");
}

void Node::ImposeAccessMode(EAccessMode ImposedAccessMode) {
    MapLock lock(m_map);
    m_imposedAccess = ImposedAccessMode;
    // Needed because the cached mode still reflects the former imposed mode, and so may the modes
    // of nodes that take theirs from this one.
    Changed();
    lock.Done();
}

void Node::ImposeVisibility(EVisibility ImposedVisibility) {
    MapLock lock(m_map);
    m_imposedVisibility = ImposedVisibility;
    m_map.VisibilityChanged();
    lock.Done();
}

// The visibility levels rise from Beginner to Invisible, so the larger one is the more hidden. An
// imposed level can therefore hide a node further but not reveal it: Beginner imposed on a Guru
// node leaves Guru.
EVisibility Node::GetVisibility() const {
    const EVisibility own = OwnVisibility();
    if (m_imposedVisibility == _UndefinedVisibility) return own;
    return std::max(own, m_imposedVisibility);
}

// ---------------------------------------------------------------- numeric view

int64_t Node::ReadInt(bool, bool) { Fail<GenICam::LogicalErrorException>("node has no integer value"); }

// Exact up to 2**53 in magnitude; beyond that the nearest double is given, so that
// 9007199254740993 reads as 9007199254740992.
double Node::ReadFloat(bool verify, bool ignoreCache) { return static_cast<double>(ReadInt(verify, ignoreCache)); }

void Node::WriteInt(int64_t, bool) { Fail<GenICam::LogicalErrorException>("node has no integer value to write"); }

void Node::WriteFloat(double value, bool verify) {
    // The negated form also refuses NaN, for which every comparison is false. The lower bound
    // -2**63 is itself an int64_t, while 2**63 is one more than the largest and so is excluded.
    if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18))
        Fail<GenICam::OutOfRangeException>("value does not fit a 64-bit integer");
    WriteInt(static_cast<int64_t>(std::llround(value)), verify);
}

// Meant for values, where anything outside the range is an error, unlike WholeLimit, which maps
// open limits to the extremes.
int64_t Node::WholeValue(double value) const {
    // 2**63 is exact in a double; every double below it in magnitude converts.
    if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18))
        Fail<GenICam::RuntimeException>("value " + FormatDouble(value) + " is outside the 64-bit integer range");
    return static_cast<int64_t>(std::llround(value));
}

int64_t Node::WholeLimit(double limit) const {
    constexpr double kEdge = 9.2233720368547758e18;  // 2**63, the nearest double to both extremes
    // The largest int64_t, 2**63 - 1, becomes 2**63 when turned into a double, so a limit of
    // exactly that size is taken as the extreme and not as an overflow.
    if (limit >= DBL_MAX || limit == kEdge) return std::numeric_limits<int64_t>::max();
    if (limit <= -DBL_MAX || limit == -kEdge) return std::numeric_limits<int64_t>::min();
    // Reached by limits that are neither open nor within the range, such as 1e300, and by NaN,
    // which fails every comparison.
    if (!(limit > -kEdge && limit < kEdge))
        Fail<GenICam::RuntimeException>("limit " + FormatDouble(limit) + " is outside the 64-bit integer range");
    // The cast drops any fraction; IntegerNode applies ceil or floor beforehand, so that none is
    // left and the limit is rounded inwards.
    return static_cast<int64_t>(limit);
}

int64_t Node::ReadIntMin() { return std::numeric_limits<int64_t>::min(); }
int64_t Node::ReadIntMax() { return std::numeric_limits<int64_t>::max(); }
int64_t Node::ReadIntInc() { return 1; }
// The defaults say that there is no limit: WholeLimit reads the two DBL_MAX values as an open
// range, and an increment of 0.0 means none.
double Node::ReadFloatMin() { return -DBL_MAX; }
double Node::ReadFloatMax() { return DBL_MAX; }
double Node::ReadFloatInc() { return 0.0; }

// ---------------------------------------------------------------- INode

gcstring Node::GetName(bool FullQualified) const {
    if (!FullQualified) return m_name;
    // A node Gain becomes Std::Gain in the standard name space and Cust::Gain in any other.
    return (m_nameSpace == Standard ? "Std::" : "Cust::") + m_name;
}

void Node::InvalidateNode() {
    MapLock lock(m_map);
    Changed();
    lock.Done();
}

gcstring Node::GetDeviceName() const { return m_map.DeviceName(); }

void Node::GetChildren(NodeList_t& Children) const {
    Children.clear();
    // These are the nodes linked during Resolve; the pError node is looked up without a link and
    // so does not appear through that property.
    for (Node* n : m_inputs) Children.push_back(n);
}

// Nodes record their inputs but not who uses them, so every node of the map is searched for this
// one. The cost grows with the whole map, which makes this unsuitable for frequent calls.
void Node::GetParents(NodeList_t& Parents) const {
    Parents.clear();
    NodeList_t all;
    m_map.GetNodes(all);
    for (INode* i : all) {
        const Node* n = dynamic_cast<const Node*>(i);
        if (!n) continue;
        if (std::find(n->m_inputs.begin(), n->m_inputs.end(), this) != n->m_inputs.end()) Parents.push_back(i);
    }
}

CallbackHandleType Node::RegisterCallback(CNodeCallback* pCallback) {
    if (!pCallback) Fail<GenICam::InvalidArgumentException>("null callback");
    MapLock lock(m_map);
    m_callbacks.push_back(pCallback);
    lock.Done();
    // The handle is the callback's address, and DeregisterCallback finds the entry by comparing
    // it. From here on the node owns the object.
    return reinterpret_cast<CallbackHandleType>(pCallback);
}

bool Node::DeregisterCallback(CallbackHandleType hCallback) {
    MapLock lock(m_map);
    // The handle is only compared and not followed, so an unknown or outdated one just returns
    // false.
    auto it = std::find(m_callbacks.begin(), m_callbacks.end(), reinterpret_cast<CNodeCallback*>(hCallback));
    if (it == m_callbacks.end()) {
        lock.Done();
        return false;
    }
    CNodeCallback* cb = *it;
    m_callbacks.erase(it);
    lock.Done();
    // Destroyed after the lock's work is done and the entry is gone from the list, so that a
    // callback run can no longer find it.
    cb->Destroy();
    return true;
}

INodeMap* Node::GetNodeMap() const { return &m_map; }

void Node::GetPropertyNames(gcstring_vector& PropertyNames) const {
    PropertyNames.assign(1, "Name");
    // Lists the names in the node's own element only, each once, whereas GetProperty also finds
    // inherited properties.
    for (const auto& c : m_element->children)
        if (std::find(PropertyNames.begin(), PropertyNames.end(), c->name) == PropertyNames.end())
            PropertyNames.emplace_back(c->name);
}

bool Node::GetProperty(const gcstring& PropertyName, gcstring& ValueStr, gcstring& AttributeStr) const {
    if (PropertyName == "Name") {
        ValueStr = m_name;
        AttributeStr.clear();
        return true;
    }
    std::vector<const XmlElement*> found = Props(PropertyName);
    if (found.empty()) return false;
    ValueStr.clear();
    AttributeStr.clear();
    // Repeated properties are joined with tabs: two pSelected elements A and B give A, a tab and
    // B. Attributes of all the elements are joined likewise, each as name=value.
    for (const XmlElement* e : found) {
        if (!ValueStr.empty()) ValueStr += '\t';
        // An Extension keeps its text as it stands, with the surrounding white space; other
        // properties are trimmed.
        ValueStr += PropertyName == "Extension" ? e->text : e->TrimmedText();
        for (const auto& a : e->attributes) {
            if (!AttributeStr.empty()) AttributeStr += '\t';
            AttributeStr.append(a.first).append("=").append(a.second);
        }
    }
    return true;
}

// ---------------------------------------------------------------- ISelector

bool Node::IsSelector() { return !m_selected.empty(); }

void Node::GetSelectedFeatures(FeatureList_t& Features) {
    Features.clear();
    // Nodes without the IValue interface are left out, so the list can be shorter than m_selected,
    // and even empty while IsSelector gives true.
    for (Node* n : m_selected)
        if (IValue* v = dynamic_cast<IValue*>(n)) Features.push_back(v);
}

void Node::GetSelectingFeatures(FeatureList_t& Features) {
    Features.clear();
    for (Node* n : m_selecting)
        if (IValue* v = dynamic_cast<IValue*>(n)) Features.push_back(v);
}

}  // namespace detail
}  // namespace GenApi
