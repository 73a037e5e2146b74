#pragma once

// The value-change callback that every feature walk registers on each feature
// node and enumeration entry. GenApi calls it when the node's value or state
// may have changed (a write to it or to a node it depends on, an
// invalidation): it refreshes the feature's descriptor from the node, tells
// the feature's value-change reflectors, and hands the descriptor to the
// application's parameter callback with reason NewParameterValue. For an
// enumeration it also reports each entry whose access mode changed.
//
// The node map owns a registered callback and destroys it (Destroy) when it
// is deregistered or the map goes away. The callback runs on the thread that
// caused the change; exceptions of the GenApi reads that are not guarded, and
// of the application's callback, pass to the operation that caused the change.
//
// The reflectors' steps (scripts among them) run after the node map's lock is
// released, in the callback's outside-lock call: a step takes locks of its
// own (the script runner's), which a thread holding them may hold while it
// waits for the node map. The match and the steps' value are taken under the
// lock, when the change is seen.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "GenApi.h"
#include "NodeDescriptor.h"
#include "VNFGLibExport.h"
#include "parameters/VN_NodeContext.h"

class VNFG_API VORN_NodeCallback : public GenApi::CNodeCallback {
public:
    VORN_NodeCallback(GenApi::INode* node, GenApi::ECallbackType type, VN_NodeContext& context,
                      ParameterCallbackFunc userCallback, void* userContext, std::string name, std::string displayName);
    ~VORN_NodeCallback() override;
    VORN_NodeCallback(const VORN_NodeCallback&) = delete;
    VORN_NodeCallback& operator=(const VORN_NodeCallback&) = delete;

    void operator()(GenApi::ECallbackType type) const override;
    void Destroy() override { delete this; }

    // Live callbacks.
    static std::atomic<uint32_t> m_instanceCounter;

private:
    // Refreshes the descriptor, notes the matched reflectors and calls the
    // application's callback.
    void Refresh(GenApi::ECallbackType type) const;
    // Runs the steps of the changes noted so far.
    void PerformMatchedSteps() const;
    void RefreshEnumeration(GenApi::EAccessMode access) const;
    void RefreshSelectorValue() const;

    VN_NodeContext* m_context;
    ParameterCallbackFunc m_userCallback;
    void* m_userContext;
    GenApi::INode* m_node;
    std::string m_name;
    std::string m_displayName;
    // Changes seen under the node map's lock whose steps have not run yet.
    mutable std::mutex m_matchedLock;
    mutable std::vector<VN_NodeContext::MatchedChange> m_matched;
};
