/*
 * Groups feature nodes and derives the group's access and visibility from them, as a category has
 * no value of its own. Parse collects the feature names and Resolve looks them up in the node map,
 * so m_features is usable only after Resolve.
 */
#include "Internal/CategoryNode.h"

#include "Internal/NodeMapImpl.h"

#include <algorithm>

namespace GenApi {
namespace detail {

void CategoryNode::Parse() {
    Node::Parse();
    const std::vector<const XmlElement*> features = Props("pFeature");
    m_featureNames.reserve(features.size());
    for (const XmlElement* e : features) m_featureNames.push_back(e->TrimmedText());
}

void CategoryNode::Resolve() {
    Node::Resolve();
    m_features.reserve(m_featureNames.size());
    for (const std::string& name : m_featureNames) {
        const uint32_t position = m_map.PositionOf(name);
        if (position == NameIndex::kNotFound)
            Fail<GenICam::RuntimeException>("<pFeature> names unknown node '" + name + "'");
        m_features.push_back(m_map.At(position));
        m_map.Graph().AddChild(static_cast<uint32_t>(mapIndex), position);
    }
}

void CategoryNode::GetFeatures(FeatureList_t& Features) {
    Features.clear();
    // A feature without an IValue face is left out silently, so the list can be shorter than
    // m_features.
    for (Node* n : m_features)
        if (IValue* v = dynamic_cast<IValue*>(n)) Features.push_back(v);
}

EAccessMode CategoryNode::BaseAccess() const {
    // Without this line an empty category would fall through the loop and count as not
    // implemented.
    if (m_features.empty()) return RO;
    for (const Node* feature : m_features) {
        try {
            if (feature->Access() != NI) return RO;
        } catch (const GenICam::GenericException&) {
            // A feature whose implementation cannot be told counts as implemented.
            return RO;
        }
    }
    return NI;
}

void CategoryNode::FromString(const gcstring&, bool) { Fail<GenICam::AccessException>("a category has no value"); }

EVisibility CategoryNode::OwnVisibility() const {
    return WithLock(m_map, [&] {
        // Lower enumerators are more visible, so the minimum, starting from Invisible, lets Guru
        // and Expert give Expert. The stamp is stored after the loop: if a feature raises, the
        // next call computes again.
        if (m_visibilityStamp != m_map.VisibilityStamp()) {
            EVisibility visibility = Invisible;
            for (const Node* feature : m_features) visibility = std::min(visibility, feature->GetVisibility());
            m_visibility = visibility;
            m_visibilityStamp = m_map.VisibilityStamp();
        }
        return m_visibility;
    });
}

void PlainNode::FromString(const gcstring& ValueStr, bool Verify) {
    // The access check comes first, so with Verify even an empty text needs a writable node.
    if (Verify) WithLock(m_map, [&] { CheckWritable(); });
    if (!ValueStr.empty())
        Fail<GenICam::InvalidArgumentException>("a <Node> holds no value to set to '" + ValueStr + "'");
}

}  // namespace detail
}  // namespace GenApi
