// Feature walks and value-change callbacks on a small node map: what the
// parameter callback sees during a definitions walk and after changes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Description.h"
#include "MemoryPort.h"
#include "VNResult.h"
#include "parameters/FeatureTraversal.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"
#include "parameters/VORN_NodeCallback.h"
#include "records/FG_HANDLE_INFO.h"

namespace NodeCallback_test {
namespace {

using namespace GenApi;
using vn_test::Description;
using vn_test::IntReg;

// Root > Controls > {Gain, Offset (write-only), Mode, Sel, Empty}; Gain
// and Offset are selected by Sel; entry B of Mode is available while
// BAvail is 1; entry C is not implemented; Empty holds only unimplemented
// features. Outside the tree: WoMode, a write-only enumeration, and
// NoEntries, an enumeration without entries (so not available).
const std::string kNodes =
    "<Category Name=\"Root\"><pFeature>Controls</pFeature></Category>"
    "<Category Name=\"Controls\"><pFeature>Gain</pFeature><pFeature>Offset</pFeature><pFeature>Mode</pFeature>"
    "<pFeature>Sel</pFeature><pFeature>Empty</pFeature></Category>"
    "<Category Name=\"Empty\"><pFeature>Hidden</pFeature></Category>"
    "<Integer Name=\"Sel\"><pSelected>Gain</pSelected><pSelected>Offset</pSelected><pValue>SelReg</pValue>"
    "<Min>0</Min><Max>3</Max></Integer>" +
    IntReg("SelReg", 0) + "<Integer Name=\"Gain\"><pValue>GainReg</pValue><Min>0</Min><Max>100</Max></Integer>" +
    IntReg("GainReg", 4, "<pIndex Offset=\"4\">SelReg</pIndex>") +
    "<Integer Name=\"Offset\"><pValue>OffsetReg</pValue><Min>-5</Min><Max>5</Max></Integer>" +
    IntReg("OffsetReg", 64, "", "WO") + "<Integer Name=\"BAvail\"><pValue>BAvailReg</pValue></Integer>" +
    IntReg("BAvailReg", 80) +
    "<Enumeration Name=\"Mode\"><EnumEntry Name=\"A\"><Value>0</Value></EnumEntry>"
    "<EnumEntry Name=\"B\"><pIsAvailable>BAvail</pIsAvailable><Value>1</Value></EnumEntry>"
    "<EnumEntry Name=\"C\"><pIsImplemented>Never</pIsImplemented><Value>2</Value></EnumEntry>"
    "<pValue>ModeReg</pValue></Enumeration>" +
    IntReg("ModeReg", 84) + "<Integer Name=\"Never\"><Value>0</Value></Integer>" +
    "<Enumeration Name=\"WoMode\"><EnumEntry Name=\"Seven\"><Value>7</Value></EnumEntry>"
    "<EnumEntry Name=\"Eight\"><Value>8</Value></EnumEntry><pValue>WoModeReg</pValue></Enumeration>" +
    IntReg("WoModeReg", 88, "", "WO") + "<Enumeration Name=\"NoEntries\"><pValue>NoEntriesReg</pValue></Enumeration>" +
    IntReg("NoEntriesReg", 92) +
    "<Integer Name=\"Hidden\"><pIsImplemented>Never</pIsImplemented><Value>0</Value></Integer>";

struct Call {
    std::string name;
    int32_t reason;
    int32_t interfaceType;
    int depth;
    const NodeDescriptor* descriptor;
    const NodeDescriptor* parent;
    bool available;
    int64_t intValue;
    int64_t selectorValue;
};

void Record(void* context, const NodeDescriptor* d, int depth) {
    auto& calls = *static_cast<std::vector<Call>*>(context);
    if (d == nullptr) {
        calls.push_back({"<null>", 0, 0, depth, nullptr, nullptr, false, 0, 0});
        return;
    }
    calls.push_back({d->name != nullptr ? d->name : "", d->reason, d->interfaceType, depth, d, d->parent,
                     d->isAvailable != 0, d->intValue, d->selectorValue});
}

class NodeCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        port.memory[80] = 1;  // entry B available
        nodes.primary.reset(new CNodeMapRef("Device"));
        nodes.primary->_LoadXMLFromString(Description(kNodes));
        ASSERT_TRUE(nodes.primary->_Connect(&port, "Device"));
    }

    VN_RESULT Walk(ParameterCallbackFunc callback = Record) {
        return TraverseGenICamFeatures(grabber, nodes, CNodePtr(nodes._GetNode("Root")), nullptr, callback, &calls, 0,
                                       nullptr, false, nullptr);
    }
    std::vector<Call> CallsOf(const std::string& name) const {
        std::vector<Call> found;
        for (const Call& call : calls)
            if (call.name == name) found.push_back(call);
        return found;
    }

    vn_test::MemoryPort port;
    FG_HANDLE_INFO grabber;
    VN_NODES nodes;
    std::vector<Call> calls;
};

TEST_F(NodeCallbacks, DefinitionsComeCategoryFirstWithEachEnumerationsEntriesAndValue) {
    ASSERT_EQ(Walk(), VN_RESULT_VNFGLibXml_OK);
    std::vector<std::string> seen;
    for (const Call& call : calls)
        seen.push_back(call.name + "/" + std::to_string(call.reason) + "/" + std::to_string(call.depth));
    const std::vector<std::string> expected = {"Root/1/0", "Controls/1/1", "Gain/1/2", "Offset/1/2", "Mode/1/2",
                                               "A/2/2",    "B/2/2",        "Mode/3/2", "Sel/1/2"};
    EXPECT_EQ(seen, expected);
    // Parents are reported before their children; entries point at their
    // enumeration.
    EXPECT_EQ(calls[0].parent, nullptr);
    EXPECT_EQ(calls[2].parent, calls[1].descriptor);
    EXPECT_EQ(calls[5].parent, calls[4].descriptor);
    EXPECT_EQ(calls[5].interfaceType, intfIEnumEntry);
    EXPECT_EQ(calls[4].descriptor->intMax, 2);  // three entries
    // The unimplemented entry has a context without a report.
    EXPECT_NE(nodes.FindNodeContext("EnumEntry_Mode_C"), nullptr);
    // Without a callback the empty category is walked into.
    calls.clear();
    ASSERT_EQ(Walk(nullptr), VN_RESULT_VNFGLibXml_OK);
    EXPECT_TRUE(calls.empty());
}

// A lookup repeated on one thread is answered from the thread's recent
// lookups: never with a context that was cleared, one of another map or one
// of another name.
TEST_F(NodeCallbacks, RepeatedContextLookupsFollowClearsAndTellMapsAndNamesApart) {
    VN_NodeContext& first = nodes.InitNodeContext("Gain");
    EXPECT_EQ(&first, nodes.FindNodeContext("Gain"));
    EXPECT_EQ(&first, nodes.FindNodeContext("Gain"));
    EXPECT_EQ(nullptr, nodes.FindNodeContext("Gai"));
    EXPECT_EQ(nullptr, nodes.FindNodeContext("Gains"));

    auto other = std::make_unique<VN_NODES>();
    EXPECT_EQ(nullptr, other->FindNodeContext("Gain")) << "another map has no context yet";
    VN_NodeContext& others = other->InitNodeContext("Gain");
    EXPECT_EQ(&others, other->FindNodeContext("Gain"));
    EXPECT_EQ(&first, nodes.FindNodeContext("Gain"));

    nodes.ClearNodeContexts();
    EXPECT_EQ(nullptr, nodes.FindNodeContext("Gain")) << "a cleared context is not found again";
    VN_NodeContext& second = nodes.InitNodeContext("Gain");
    EXPECT_EQ(&second, nodes.FindNodeContext("Gain"));

    // A map built where another was: its contexts are its own.
    other.reset();
    other = std::make_unique<VN_NODES>();
    EXPECT_EQ(nullptr, other->FindNodeContext("Gain"));
}

TEST_F(NodeCallbacks, AWriteReportsTheFeatureOnceWithItsNewValue) {
    ASSERT_EQ(Walk(), VN_RESULT_VNFGLibXml_OK);
    calls.clear();
    CIntegerPtr(nodes._GetNode("Gain"))->SetValue(42);
    const std::vector<Call> gain = CallsOf("Gain");
    ASSERT_EQ(gain.size(), 1u);
    EXPECT_EQ(gain[0].reason, NewParameterValue);
    EXPECT_EQ(gain[0].depth, 0);
    EXPECT_EQ(gain[0].intValue, 42);
    EXPECT_EQ(gain[0].descriptor->intMax, 100);
}

TEST_F(NodeCallbacks, ASelectorChangeRefreshesTheSelectedFeaturesAndCategoriesStaySilent) {
    ASSERT_EQ(Walk(), VN_RESULT_VNFGLibXml_OK);
    calls.clear();
    CIntegerPtr(nodes._GetNode("Sel"))->SetValue(2);
    const std::vector<Call> gain = CallsOf("Gain");
    ASSERT_FALSE(gain.empty());
    EXPECT_EQ(gain.back().selectorValue, 2);
    // A write-only feature reports its minimum as its value.
    const std::vector<Call> offset = CallsOf("Offset");
    ASSERT_FALSE(offset.empty());
    EXPECT_EQ(offset.back().intValue, -5);
    nodes._Invalidate();
    for (const Call& call : calls) EXPECT_NE(call.interfaceType, intfICategory) << call.name;
}

TEST_F(NodeCallbacks, AnEntryThatBecomesUnavailableIsReportedOnce) {
    ASSERT_EQ(Walk(), VN_RESULT_VNFGLibXml_OK);
    calls.clear();
    CIntegerPtr(nodes._GetNode("BAvail"))->SetValue(0);
    std::vector<Call> entry = CallsOf("B");
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_EQ(entry[0].reason, NewParameterValue);
    EXPECT_FALSE(entry[0].available);
    // A refresh without a change reports the entry no more.
    nodes._GetNode("Mode")->InvalidateNode();
    EXPECT_EQ(CallsOf("B").size(), 1u);
    EXPECT_FALSE(CallsOf("Mode").empty());
}

TEST_F(NodeCallbacks, ACallbackActsOnlyOnCallsOfItsOwnType) {
    INode* node = nodes._GetNode("Gain");
    VN_NodeContext& context = nodes.InitNodeContext("Gain");
    context.descriptor.interfaceType = intfIInteger;
    VORN_NodeCallback callback(node, cbPostOutsideLock, context, Record, &calls, "Gain", "Gain");
    callback(cbPostInsideLock);
    EXPECT_TRUE(calls.empty());
    callback(cbPostOutsideLock);
    EXPECT_EQ(calls.size(), 1u);
    // A node shadowed by a filter map is ignored.
    context.skippedNode = node;
    callback(cbPostOutsideLock);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(NodeCallbacks, AnUnreadableEnumerationReportsItsFirstEntryOrKeepsItsValueWithoutEntries) {
    const struct {
        const char* name;
        int64_t expected;
    } cases[] = {{"WoMode", 7}, {"NoEntries", 99}};
    for (const auto& c : cases) {
        VN_NodeContext& context = nodes.InitNodeContext(c.name);
        context.descriptor.interfaceType = intfIEnumeration;
        context.descriptor.intValue = 99;
        VORN_NodeCallback callback(nodes._GetNode(c.name), cbPostInsideLock, context, Record, &calls, c.name, c.name);
        calls.clear();
        callback(cbPostInsideLock);
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_EQ(calls.back().descriptor, &context.descriptor) << c.name;
        EXPECT_EQ(calls.back().intValue, c.expected) << c.name;
    }
}

TEST_F(NodeCallbacks, ANewWalkReplacesTheCallbackObjects) {
    ASSERT_EQ(Walk(nullptr), VN_RESULT_VNFGLibXml_OK);
    const uint32_t live = VORN_NodeCallback::m_instanceCounter;
    CIntegerPtr(nodes._GetNode("Gain"))->SetValue(7);
    EXPECT_TRUE(calls.empty());  // the open walk's objects report to nobody
    ASSERT_EQ(Walk(), VN_RESULT_VNFGLibXml_OK);
    EXPECT_EQ(VORN_NodeCallback::m_instanceCounter, live);
    calls.clear();
    CIntegerPtr(nodes._GetNode("Gain"))->SetValue(8);
    EXPECT_EQ(CallsOf("Gain").size(), 1u);
}

}  // namespace
}  // namespace NodeCallback_test
