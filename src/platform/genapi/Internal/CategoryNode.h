#pragma once
// <Category>: a group of features (<pFeature>), read-only, and not implemented
// when none of its features is. It is as visible as its most visible feature;
// without features it is invisible.

#include "Internal/Node.h"

namespace GenApi {
namespace detail {

class CategoryNode : public ValueNode<ICategory> {
public:
    using ValueNode::ValueNode;

    void Parse() override;
    void Resolve() override;
    CategoryNode* AsCategory() override { return this; }
    const std::vector<Node*>& Features() const { return m_features; }

    // ICategory
    void GetFeatures(FeatureList_t& Features) override;
    // The category's name.
    gcstring ToString(bool = false, bool = false) override { return m_name; }
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfICategory; }

protected:
    EAccessMode BaseAccess() const override;
    // Follows its features' implementation, which it does not depend on for
    // a value: computed each time.
    bool AccessCachable() const override { return false; }
    bool UnreadableConditionHolds() const override { return true; }
    EVisibility OwnVisibility() const override;

private:
    std::vector<std::string> m_featureNames;
    std::vector<Node*> m_features;
    // Computed once per visibility stamp of the node map: features shared by
    // several categories are not visited again.
    mutable EVisibility m_visibility = Invisible;
    mutable uint64_t m_visibilityStamp = 0;
};

// <Node>: a value node that holds no value, used as an invalidation or
// grouping point. Its text is empty; writing an empty text does nothing.
class PlainNode : public ValueNode<IValue> {
public:
    using ValueNode::ValueNode;
    gcstring ToString(bool = false, bool = false) override { return gcstring(); }
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIValue; }

protected:
    EAccessMode BaseAccess() const override { return RW; }
};

}  // namespace detail
}  // namespace GenApi
