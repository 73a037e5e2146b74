#pragma once
// <Category>: a group of features (<pFeature>), read-only.

#include "Internal/Node.h"

namespace GenApi {
namespace detail {

class CategoryNode : public ValueNode<ICategory> {
public:
    using ValueNode::ValueNode;

    void Parse() override;
    void Resolve() override;
    void StructuralChildren(std::vector<Node*>& out) const override;
    const std::vector<Node*>& Features() const { return m_features; }

    // ICategory
    void GetFeatures(FeatureList_t& Features) override;
    // The category's name.
    gcstring ToString(bool = false, bool = false) override { return m_name; }
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfICategory; }

protected:
    bool UnreadableConditionHolds() const override { return true; }

private:
    std::vector<std::string> m_featureNames;
    std::vector<Node*> m_features;
};

// <Node>: a node without a value, used as an invalidation or grouping point.
class PlainNode : public Node {
public:
    using Node::Node;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIBase; }
};

}  // namespace detail
}  // namespace GenApi
