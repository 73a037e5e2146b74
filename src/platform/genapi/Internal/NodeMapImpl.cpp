/*
 * Builds the node map from a parsed description, then serves lookups, port connections and change
 * propagation. Loading makes and parses the nodes, resolves their references, refuses cycles, and
 * then links dependants and derives caching modes; the later passes address nodes by their
 * position in m_nodes. At run time a change spreads from NotifyChanged over the dependants into
 * m_pending, and Leave drains that list when the outermost lock holder goes. One recursive mutex
 * guards this run-time state, so callbacks may call back into the map.
 */
#include "Internal/NodeMapImpl.h"

#include "Internal/CategoryNode.h"
#include "Internal/EnumEntryNode.h"
#include "Internal/EnumerationNode.h"
#include "Internal/Node.h"
#include "Internal/NodeFactory.h"
#include "Internal/PortNode.h"
#include "Internal/RegisterAccess.h"
#include "Internal/Throw.h"
#include "NodeCallback.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

namespace GenApi {
namespace detail {

NodeMapImpl::NodeMapImpl(std::string deviceName) : m_deviceName(std::move(deviceName)) {}

NodeMapImpl::~NodeMapImpl() = default;

// ---------------------------------------------------------------- building

void NodeMapImpl::Load(std::unique_ptr<XmlDocument> document) {
    const XmlElement& root = document->Root();
    if (root.name != "RegisterDescription")
        VN_GENAPI_THROW(RuntimeException,
                        "Not a GenICam register description: the root element is <" + std::string(root.name) + ">");
    // Only the ownership moves; the document stays where it is in memory, so `root` remains valid
    // below.
    m_document = std::move(document);
    const std::size_t count = CountNodes(root);
    m_nodes.reserve(count);
    m_byName.Reserve(count);
    Collect(root);
    // What the dependants need of a node is noted while it is fresh in the
    // caches; the dependants are linked after the cycle check.
    LinkNotes notes;
    // A separate pass after Collect, so that a name can be looked up even if its node stands later
    // in the description.
    for (uint32_t i = 0; i < m_nodes.size(); ++i) {
        At(i)->Resolve();
        NoteForLinking(i, notes);
    }
    // Has to come before the next three calls, which read the grouped runs. The cycle check goes
    // first, so a cycle is reported ahead of an unknown invalidator or selected name.
    m_graph.Seal();
    const std::vector<uint32_t> order = CheckCycles();
    const std::vector<uint32_t> firstDependant = LinkDependants(notes);
    const std::vector<ECachingMode> modes = ComputeCachable(order);
    // One visit of each node, in the order they lie in memory.
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        // These runs point straight into m_dependants, which must not change from here on. With
        // firstDependant {0, 2, 2, 5}, node 0 gets two dependants, node 1 none and node 2 three.
        m_nodes[i]->SetDependants(
            NodeRun{m_dependants.data() + firstDependant[i], m_dependants.data() + firstDependant[i + 1]});
        m_nodes[i]->SetCachingMode(modes[i]);
    }
    // Frees the edge lists, which only the passes above need.
    m_graph = NodeGraph();
    MarkFeatures();
}

static std::string NameOf(const XmlElement& element) {
    // A missing and an empty name are refused alike; the message gives tag and line, as there is
    // no name to show.
    const std::string_view* name = element.Attribute("Name");
    if (!name || name->empty())
        VN_GENAPI_THROW(RuntimeException,
                        "<" + std::string(element.name) + "> without a Name attribute (line " +
                            std::to_string(element.line) + ")");
    return std::string(*name);
}

// The number of nodes Collect makes of the element's children.
std::size_t NodeMapImpl::CountNodes(const XmlElement& parent) {
    std::size_t count = 0;
    for (const XmlElement* e : parent.children) {
        if (e->name == "Group") {
            count += CountNodes(*e);
        } else if (e->name == "StructReg" || e->name == "Enumeration") {
            // An enumeration counts itself and its entries, a <StructReg> only its entries: with
            // three entries each they add 4 and 3. The branches must mirror Collect for the
            // reserved sizes to fit.
            count += e->name == "Enumeration" ? 1 : 0;
            for (const XmlElement* entry : e->children)
                if (entry->name == "StructEntry" || entry->name == "EnumEntry") ++count;
        } else {
            ++count;
        }
    }
    return count;
}

void NodeMapImpl::Collect(const XmlElement& parent) {
    for (const auto& child : parent.children) {
        const XmlElement& e = *child;
        if (e.name == "Group") {
            // A group makes no node; its children join the map as if they stood in the parent, in
            // document order.
            Collect(e);
        } else if (e.name == "StructReg") {
            // The <StructReg> itself becomes no node. It lives on as the `inherited` element of
            // its entries, and its other children are passed over here.
            for (const auto& entry : e.children)
                if (entry->name == "StructEntry") AddNode(CreateNode(*this, *entry, &e, NameOf(*entry)));
        } else if (e.name == "Enumeration") {
            CollectEnumeration(e);
        } else {
            const std::string name = NameOf(e);
            NodePtr node = CreateNode(*this, e, nullptr, name);
            if (!node)
                VN_GENAPI_THROW(RuntimeException, "Node '" + name + "' (line " + std::to_string(e.line) +
                                                      "): unknown node type <" + std::string(e.name) + ">");
            AddNode(std::move(node));
        }
    }
}

void NodeMapImpl::CollectEnumeration(const XmlElement& element) {
    const std::string name = NameOf(element);
    auto enumeration = CreateNode(*this, element, nullptr, name);
    // Taken before the pointer is moved away; the node itself stays in place, so `raw` can still
    // receive the entries. The cast relies on CreateNode making an EnumerationNode for this tag.
    auto* raw = static_cast<EnumerationNode*>(enumeration.get());
    AddNode(std::move(enumeration));
    for (const auto& child : element.children) {
        if (child->name != "EnumEntry") continue;
        const std::string symbolic = NameOf(*child);
        // The enumeration's name is part of the entry's: entry "High" of "Gain" becomes
        // "EnumEntry_Gain_High". Two enumerations can thus use the same symbolic name without
        // clashing in m_byName.
        NodePtr entry = m_storage.Make<EnumEntryNode>(*this, *child, "EnumEntry_" + name + "_" + symbolic, symbolic);
        raw->AddEntry(static_cast<EnumEntryNode*>(entry.get()));
        AddNode(std::move(entry));
    }
}

void NodeMapImpl::AddNode(NodePtr node) {
    // The position the node will have after the push_back at the end. Until then m_byName already
    // knows the name while At() has no node for it, so nothing in between may add another node or
    // fetch this one by position.
    node->mapIndex = m_nodes.size();
    if (!m_byName.Insert(node->Name(), static_cast<uint32_t>(node->mapIndex)))
        VN_GENAPI_THROW(RuntimeException, "Node '" + node->Name() + "' (line " + std::to_string(node->Element().line) +
                                              ") is defined twice");
    // Parsed while its element is fresh in the caches: a node reads only its
    // own element, and a pass of its own over a description of tens of
    // thousands of nodes would fetch every element from memory again.
    node->Parse();
    m_graph.AddNode(node->IsNumeric(), node->OwnCachingMode());
    m_nodes.push_back(std::move(node));
}

std::vector<uint32_t> NodeMapImpl::CheckCycles() const {
    // Over value references and category contents; a node met again while
    // it is still on the path closes a cycle.
    std::vector<uint32_t> order, cycle;
    if (!m_graph.FinishOrder(order, cycle)) {
        std::string path;
        // The last element repeats the first and is appended without an arrow: {A, B, A} reads "A
        // -> B -> A".
        for (std::size_t i = 0; i + 1 < cycle.size(); ++i) path += At(cycle[i])->Name() + " -> ";
        path += At(cycle.back())->Name();
        At(cycle.back())->Fail<GenICam::RuntimeException>("reference cycle " + path);
    }
    return order;
}

void NodeMapImpl::NoteForLinking(uint32_t i, LinkNotes& notes) {
    Node* n = At(i);
    if (Node* target = n->PValueNode()) notes.shownBy.emplace_back(target, n);
    if (!n->InvalidatorNames().empty() || !n->SelectedNames().empty()) notes.named.push_back(i);
    // One vector reused for each node, to spare an allocation per call.
    std::vector<Node*>& sources = notes.scratch;
    sources.clear();
    n->NotifySources(sources);
    for (Node* s : sources) notes.sources.push_back(LinkNotes::Pair{i, static_cast<uint32_t>(s->mapIndex)});
    const RegisterAccess* reg = n->RegisterInfo();
    // Registers whose address is not fixed cannot be grouped by address. After a first failure no
    // more addresses are gathered, because LinkDependants throws before it would use them.
    if (!reg || !reg->HasFixedAddress() || notes.failure) return;
    try {
        notes.byAddress.push_back(LinkNotes::AtAddress{reg->Port(), reg->Address(), i});
    } catch (...) {
        // Raised when the dependants are linked, after the faults of the
        // nodes before this one.
        notes.failure = std::current_exception();
        notes.failed = i;
    }
}

std::vector<uint32_t> NodeMapImpl::LinkDependants(LinkNotes& notes) {
    // (node, dependant) pairs by position, in the order they are found; a
    // node's dependants are then its pairs' dependants in that order, each
    // once, without the node itself.
    struct Pair {
        uint32_t node;
        uint32_t dependant;
    };
    std::vector<Pair> pairs;
    // A starting size only: invalidators, selections and registers sharing an address add further
    // pairs.
    pairs.reserve(m_graph.InputCount() + notes.sources.size() + notes.byAddress.size());
    std::vector<Node*> selectors;
    // Both lists were noted in ascending node order, so one cursor each keeps step with the loop
    // and no search is needed.
    auto named = notes.named.begin();
    auto source = notes.sources.begin();
    for (uint32_t i = 0; i < m_nodes.size(); ++i) {
        for (uint32_t input : m_graph.Inputs(i)) pairs.push_back(Pair{input, i});
        if (named != notes.named.end() && *named == i) {
            ++named;
            LinkNamed(i, selectors, [&](uint32_t node, uint32_t dependant) { pairs.push_back(Pair{node, dependant}); });
        }
        for (; source != notes.sources.end() && source->node == i; ++source)
            pairs.push_back(Pair{source->other, i});
        if (notes.failure && notes.failed == i) std::rethrow_exception(notes.failure);
    }
    // Registers at one address are one register: a write through one of them
    // concerns the others.
    using AtAddress = LinkNotes::AtAddress;
    std::vector<AtAddress>& byAddress = notes.byAddress;
    // std::less gives a total order even for pointers to unrelated objects, which a plain < does
    // not promise.
    auto before = [](const AtAddress& x, const AtAddress& y) {
        return std::less<PortNode*>()(x.port, y.port) || (x.port == y.port && x.address < y.address);
    };
    std::stable_sort(byAddress.begin(), byAddress.end(), before);
    // Each group is paired with itself in full: three registers at one address give nine pairs.
    // The three that pair a register with itself drop out below.
    for (auto first = byAddress.begin(); first != byAddress.end();) {
        auto last = std::upper_bound(first, byAddress.end(), *first, before);
        for (auto a = first; a != last; ++a)
            for (auto b = first; b != last; ++b) pairs.push_back(Pair{a->node, b->node});
        first = last;
    }
    // Needs the selectors gathered by the loop above and their names already checked there.
    FollowSelectionThroughValues(std::move(notes.shownBy), selectors);

    // The pairs grouped by node, in the order found (a stable sort by
    // counting), then each node's first pair with each dependant.
    const std::size_t count = m_nodes.size();
    // For three nodes, the pairs (0,2), (2,1), (0,1) give first = {0, 2, 2, 3} and grouped = {2,
    // 1, 1}: node 0 has 2 and 1, node 1 nothing, node 2 has 1.
    std::vector<uint32_t> first(count + 1, 0);
    for (const Pair& p : pairs) ++first[p.node + 1];
    for (std::size_t i = 0; i < count; ++i) first[i + 1] += first[i];
    std::vector<uint32_t> grouped(pairs.size());
    {
        std::vector<uint32_t> next(first.begin(), first.end() - 1);
        for (const Pair& p : pairs) grouped[next[p.node]++] = p.dependant;
    }
    // Holds for each dependant the last node it was kept for, so nothing needs clearing between
    // nodes. The start value equals no position. A run {2, 1, 2} of node 0 keeps 2 and 1.
    std::vector<uint32_t> seenFor(count, NameIndex::kNotFound);
    m_dependants.clear();
    m_dependants.reserve(pairs.size());
    std::vector<uint32_t> kept(count + 1, 0);
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t k = first[i]; k < first[i + 1]; ++k) {
            const uint32_t d = grouped[k];
            if (d == i || seenFor[d] == i) continue;
            seenFor[d] = i;
            m_dependants.push_back(At(d));
        }
        kept[i + 1] = static_cast<uint32_t>(m_dependants.size());
    }
    // May move the array, so it has to happen before Load takes pointers into it.
    m_dependants.shrink_to_fit();
    return kept;
}

// Unknown names raise an exception on the node that holds them, before any link for that name is
// made.
template <class AddPair>
void NodeMapImpl::LinkNamed(uint32_t i, std::vector<Node*>& selectors, AddPair addPair) {
    Node* n = At(i);
    for (const std::string& name : n->InvalidatorNames()) {
        const uint32_t source = PositionOf(name);
        if (source == NameIndex::kNotFound)
            n->Fail<GenICam::RuntimeException>("<pInvalidator> names unknown node '" + name + "'");
        // A feature that shows another node's value through <pValue>
        // keeps no value of its own worth refreshing: the invalidation
        // reaches down to the node that holds the value.
        std::size_t steps = 0;
        // If A shows B, B shows C and X invalidates A, the pairs are (X,A), (X,B) and (X,C). The
        // step count bounds the walk by the number of nodes.
        for (Node* target = n; target && steps++ < m_nodes.size(); target = target->PValueNode())
            addPair(source, static_cast<uint32_t>(target->mapIndex));
    }
    if (!n->SelectedNames().empty()) selectors.push_back(n);
    for (const std::string& name : n->SelectedNames()) {
        const uint32_t position = PositionOf(name);
        if (position == NameIndex::kNotFound)
            n->Fail<GenICam::RuntimeException>("<pSelected> names unknown node '" + name + "'");
        Node* selected = At(position);
        // Selector and selected node each learn of the other, and the pair makes the selected node
        // a dependant, so a change of the selector drops its cache too.
        n->AddSelected(selected);
        selected->AddSelecting(n);
        addPair(i, position);
    }
}

void NodeMapImpl::FollowSelectionThroughValues(std::vector<std::pair<Node*, Node*>> shownBy,
                                               const std::vector<Node*>& selectors) {
    // A selector selects a node and every feature that shows that node's
    // value through <pValue>, directly or over several steps.
    // Pairs of (shown node, feature), grouped by the shown node with the
    // features in map order.
    if (shownBy.empty()) return;
    // Compares the shown node alone, so the stable sort keeps features of one node in map order
    // and the search below can leave the second half null.
    auto byTarget = [](const std::pair<Node*, Node*>& x, const std::pair<Node*, Node*>& y) {
        return std::less<Node*>()(x.first, y.first);
    };
    std::stable_sort(shownBy.begin(), shownBy.end(), byTarget);
    std::vector<Node*> todo;
    for (Node* selector : selectors) {
        todo.clear();
        // Find gives no null here, since LinkNamed has already failed on unknown names.
        for (const std::string& name : selector->SelectedNames()) todo.push_back(Find(name));
        // The list grows during the loop, hence the index instead of an iterator. If the selector
        // names A, B shows A and C shows B, it goes from {A} to {A, B} to {A, B, C}.
        for (std::size_t i = 0; i < todo.size(); ++i) {
            const auto shown = std::equal_range(shownBy.begin(), shownBy.end(), std::pair<Node*, Node*>(todo[i], nullptr), byTarget);
            for (auto it = shown.first; it != shown.second; ++it) {
                Node* feature = it->second;
                // Skipping known features avoids double links and lets the loop end.
                if (feature == selector || std::find(todo.begin(), todo.end(), feature) != todo.end()) continue;
                selector->AddSelected(feature);
                feature->AddSelecting(selector);
                todo.push_back(feature);
            }
        }
    }
}

namespace {
// NoCache is weaker than WriteAround, which is weaker than WriteThrough.
ECachingMode WeakerCaching(ECachingMode a, ECachingMode b) {
    // A value other than the two named counts as the weakest; on a tie the first argument is
    // returned.
    auto strength = [](ECachingMode m) { return m == WriteThrough ? 2 : m == WriteAround ? 1 : 0; };
    return strength(a) <= strength(b) ? a : b;
}
}  // namespace

std::vector<ECachingMode> NodeMapImpl::ComputeCachable(const std::vector<uint32_t>& order) const {
    // Inputs come before their users in `order`. Reads recurse along
    // references, so overlong chains are refused here.
    constexpr int kMaxChain = 512;
    std::vector<ECachingMode> modes(m_nodes.size());
    std::vector<int> depth(m_nodes.size(), 0);
    for (uint32_t n : order) {
        ECachingMode mode = m_graph.OwnCaching(n);
        // The weakest input decides: a WriteThrough node reading a NoCache one becomes NoCache.
        // Category children are left out, as they do not feed the node's value.
        for (uint32_t input : m_graph.Inputs(n)) mode = WeakerCaching(mode, modes[input]);
        int d = 1;
        // Depth does include category children. A node without successors has depth 1, so a chain
        // of 512 nodes passes and one of 513 is refused.
        for (uint32_t next : m_graph.Successors(n)) d = std::max(d, depth[next] + 1);
        if (d > kMaxChain)
            At(n)->Fail<GenICam::RuntimeException>("references nest deeper than " + std::to_string(kMaxChain) +
                                                   " nodes");
        depth[n] = d;
        modes[n] = mode;
    }
    return modes;
}

void NodeMapImpl::MarkFeatures() {
    Node* found = Find("Root");
    CategoryNode* root = found ? found->AsCategory() : nullptr;
    if (!root) return;
    std::vector<CategoryNode*> todo{root};
    // Marked before its contents are visited, as are the nodes below; a category listed in two
    // places is therefore expanded once. Without a category named "Root" no node is marked.
    root->SetFeature();
    while (!todo.empty()) {
        CategoryNode* c = todo.back();
        todo.pop_back();
        for (Node* f : c->Features()) {
            if (f->IsFeature()) continue;
            f->SetFeature();
            if (CategoryNode* sub = f->AsCategory()) todo.push_back(sub);
        }
    }
}

// ---------------------------------------------------------------- lookup

Node* NodeMapImpl::Find(std::string_view name) const {
    const uint32_t position = m_byName.Find(name);
    return position == NameIndex::kNotFound ? nullptr : At(position);
}

void NodeMapImpl::GetNodes(NodeList_t& Nodes) const {
    Nodes.clear();
    Nodes.reserve(m_nodes.size());
    // The list gets plain pointers in map order; the map keeps ownership.
    for (const auto& n : m_nodes) Nodes.push_back(n.get());
}

INode* NodeMapImpl::GetNode(const gcstring& Name) const {
    if (Node* node = Find(Name)) return node;
    // A name qualified by its name space ("Std::Width", "Cust::Mode") finds
    // the node of that name in that name space only.
    static const std::pair<const char*, ENameSpace> kQualifiers[] = {{"Std::", Standard}, {"Cust::", Custom}};
    for (const auto& qualifier : kQualifiers) {
        const std::size_t length = std::char_traits<char>::length(qualifier.first);
        if (Name.compare(0, length, qualifier.first) != 0) continue;
        // "Cust::Mode" loses its 6 leading characters and "Mode" is looked up.
        Node* node = Find(std::string_view(Name).substr(length));
        return node && node->GetNameSpace() == qualifier.second ? node : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------- ports

bool NodeMapImpl::Connect(IPort* pPort, const gcstring& PortName) const {
    // An unknown name and a node that is no port both end as null here and return false.
    auto* port = dynamic_cast<PortNode*>(Find(PortName));
    if (!port) return false;
    auto& self = const_cast<NodeMapImpl&>(*this);
    MapLock lock(self);
    port->Connect(pPort);
    // Cached values may stem from the previous port, so they go under the same lock that covers
    // the switch. This step queues no callbacks.
    DropAllCaches();
    lock.Done();
    return true;
}

bool NodeMapImpl::Connect(IPort* pPort) const { return Connect(pPort, "Device"); }

void NodeMapImpl::DropAllCaches() const {
    for (const auto& n : m_nodes) n->DropCache();
}

// ---------------------------------------------------------------- changes

void NodeMapImpl::InvalidateNodes() const {
    auto& self = const_cast<NodeMapImpl&>(*this);
    MapLock lock(self);
    // Visits the whole map, so following dependants is unnecessary. The pendingInside flag keeps a
    // node from entering m_pending twice.
    for (const auto& n : m_nodes) {
        n->DropCache();
        if (!n->pendingInside) {
            n->pendingInside = true;
            self.m_pending.push_back(n.get());
        }
    }
    lock.Done();
}

void NodeMapImpl::NotifyChanged(Node* node) {
    // The caller must hold the lock, as the stamp, m_queue and m_pending are shared. A fresh stamp
    // makes the marks of earlier walks stale without clearing them, and it ends the walk where
    // dependants are mutual, as with registers at one address.
    const uint64_t stamp = ++m_visitStamp;
    m_queue.clear();
    m_queue.push_back(node);
    node->visitStamp = stamp;
    for (std::size_t i = 0; i < m_queue.size(); ++i) {
        Node* n = m_queue[i];
        n->DropCache();
        if (!n->pendingInside) {
            n->pendingInside = true;
            m_pending.push_back(n);
        }
        for (Node* d : n->Dependants()) {
            if (d->visitStamp != stamp) {
                d->visitStamp = stamp;
                m_queue.push_back(d);
            }
        }
    }
}

void NodeMapImpl::Enter() {
    m_mutex.lock();
    // Counted only once the mutex is held, which is what protects the counter.
    ++m_depth;
}

void NodeMapImpl::Leave(bool mayThrow) {
    // An inner holder leaves pending changes to the outermost one, so callbacks do not run in the
    // middle of an operation.
    if (m_depth > 1 || m_pending.empty()) {
        --m_depth;
        m_mutex.unlock();
        return;
    }
    // Outermost holder with changes: run the inside-lock callbacks until no
    // callback causes further changes, then the outside-lock ones.
    std::vector<Node*> outside;
    // Resets the flags along with the lists: a node whose flag stayed set would not be queued
    // again on its next change.
    auto release = [&] {
        for (Node* n : m_pending) n->pendingInside = false;
        m_pending.clear();
        for (Node* n : outside) n->pendingOutside = false;
        --m_depth;
        m_mutex.unlock();
    };
    try {
        while (!m_pending.empty()) {
            std::vector<Node*> batch;
            // The batch is detached and its flags cleared before callbacks run, so a callback that
            // changes a node queues it for another round. m_depth is still 1 here, so locks taken
            // inside callbacks count as inner ones and do not start draining themselves.
            batch.swap(m_pending);
            for (Node* n : batch) n->pendingInside = false;
            for (Node* n : batch) {
                // Noted once however many rounds it appears in, so the outside-lock callbacks run
                // once per node.
                if (!n->pendingOutside) {
                    n->pendingOutside = true;
                    outside.push_back(n);
                }
                n->FireCallbacks(cbPostInsideLock);
            }
        }
    } catch (...) {
        // A failing inside-lock callback also cancels the remaining ones and the outside-lock
        // round.
        release();
        if (mayThrow) throw;
        return;
    }
    release();
    for (Node* n : outside) {
        std::vector<CNodeCallback*> callbacks;
        {
            // The list is copied under the lock and run without it, so registrations changed
            // meanwhile do not disturb the iteration.
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            callbacks = n->Callbacks();
        }
        for (CNodeCallback* cb : callbacks) {
            try {
                (*cb)(cbPostOutsideLock);
            } catch (...) {
                // With mayThrow the first exception ends the round; otherwise it is dropped and
                // the next callback still runs.
                if (mayThrow) throw;
            }
        }
    }
}

}  // namespace detail
}  // namespace GenApi
