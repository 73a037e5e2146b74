// Callbacks of changed nodes and of every node that depends on them.

#include "Description.h"
#include "MemoryPort.h"

#include "GenApi.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Callbacks_test {

using namespace GenApi;
using vn_test::Description;
using vn_test::IntReg;

namespace {

// Counts the calls of each node's callbacks, per callback type.
class CallbackCounter {
public:
    // Registers one callback per phase on the node, each capturing its type by value so the two
    // phases are counted apart. The callbacks hold this, so the counter must stay at its address
    // while the node can still fire them.
    void Watch(INode* node) {
        for (ECallbackType type : {cbPostInsideLock, cbPostOutsideLock})
            Register(
                node,
                [this, type](INode* n) {
                    ++counts[{n->GetName(), type}];
                },
                type);
    }
    // Uses find because operator[] would insert an entry and cannot be called in a const method. A
    // callback that has not run counts as 0.
    int Count(const std::string& name, ECallbackType type) const {
        auto it = counts.find({name, type});
        return it == counts.end() ? 0 : it->second;
    }
    // Clears the counts but leaves the callbacks registered, so a test can tell a later change
    // from earlier ones.
    void Reset() { counts.clear(); }

    std::map<std::pair<std::string, ECallbackType>, int> counts;
};

// Builds a small graph with several kinds of dependency: Gain and Offset read registers, Sum adds
// them, Selector selects Selected, and Status is invalidated by Gain. Unrelated has no link to the
// others and shows calls that spread too far.
class Callbacks : public ::testing::Test {
protected:
    void SetUp() override {
        map._LoadXMLFromString(
            Description(IntReg("GainReg", 0) + IntReg("OffsetReg", 4) +
                        "<Integer Name=\"Gain\"><pValue>GainReg</pValue></Integer>"
                        "<Integer Name=\"Offset\"><pValue>OffsetReg</pValue></Integer>"
                        "<IntSwissKnife Name=\"Sum\"><pVariable Name=\"G\">Gain</pVariable>"
                        "<pVariable Name=\"O\">Offset</pVariable><Formula>G + O</Formula></IntSwissKnife>"
                        "<Integer Name=\"Selector\"><Value>0</Value><pSelected>Selected</pSelected></Integer>"
                        "<Integer Name=\"Selected\"><Value>5</Value></Integer>"
                        "<Integer Name=\"Status\"><pInvalidator>Gain</pInvalidator><Value>1</Value></Integer>"
                        "<Integer Name=\"Unrelated\"><Value>1</Value></Integer>"));
        ASSERT_TRUE(map._Connect(&port));
        // OffsetReg is not watched, so its count stays 0 and it cannot be named in
        // ExpectOncePerPhase.
        for (const char* name : {"Gain", "GainReg", "Offset", "Sum", "Selector", "Selected", "Status", "Unrelated"})
            counter.Watch(map._GetNode(name));
    }

    CIntegerPtr Int(const char* name) { return map._GetNode(name); }

    // Expects exact counts since construction or the last Reset, so only one change may come
    // before it.
    void ExpectOncePerPhase(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            EXPECT_EQ(counter.Count(name, cbPostInsideLock), 1) << name;
            EXPECT_EQ(counter.Count(name, cbPostOutsideLock), 1) << name;
        }
    }

    // Declared before the map, so it is destroyed after it.
    vn_test::MemoryPort port;
    CNodeMapRef map{"Device"};
    CallbackCounter counter;
};

TEST_F(Callbacks, WriteReachesEveryDependantOncePerPhase) {
    Int("Gain")->SetValue(3);
    // Through pValue (GainReg to Gain), a formula variable (Sum) and pInvalidator (Status).
    ExpectOncePerPhase({"Gain", "GainReg", "Sum", "Status"});
    EXPECT_EQ(counter.Count("Offset", cbPostInsideLock), 0);
    EXPECT_EQ(counter.Count("Unrelated", cbPostInsideLock), 0);
    EXPECT_EQ(counter.Count("Selected", cbPostInsideLock), 0);
}

TEST_F(Callbacks, SelectorWriteReachesTheSelectedFeatures) {
    Int("Selector")->SetValue(1);
    ExpectOncePerPhase({"Selector", "Selected"});
    EXPECT_EQ(counter.Count("Gain", cbPostInsideLock), 0);
}

TEST_F(Callbacks, InvalidationReachesDependantsAndDropsTheirCaches) {
    Int("Gain")->SetValue(3);
    EXPECT_EQ(Int("Sum")->GetValue(), 3);
    // Changes the memory without telling the map: Sum still gives the cached 3 + 0 until GainReg
    // is invalidated.
    port.memory[0] = 7;
    EXPECT_EQ(Int("Sum")->GetValue(), 3);
    // The write above has already been counted once per phase.
    counter.Reset();
    CNodePtr(map._GetNode("GainReg"))->InvalidateNode();
    ExpectOncePerPhase({"GainReg", "Gain", "Sum", "Status"});
    EXPECT_EQ(Int("Sum")->GetValue(), 7);
}

TEST_F(Callbacks, InvalidatingTheWholeMapCallsEveryNodeOnce) {
    map._InvalidateNodes();
    ExpectOncePerPhase({"Gain", "GainReg", "Offset", "Sum", "Selector", "Selected", "Status", "Unrelated"});
}

TEST_F(Callbacks, CallbackMayWriteAnotherFeatureInsideTheLock) {
    CIntegerPtr offset = Int("Offset");
    // Offset does not feed Gain, so the nested write does not fire this callback again. It takes
    // Offset from 0 to 1, and Sum ends at 3 + 1 = 4. The outside-lock calls for both writes are
    // merged into one.
    Register(
        map._GetNode("Gain"), [&](INode*) { offset->SetValue(offset->GetValue() + 1); }, cbPostInsideLock);
    Int("Gain")->SetValue(3);
    EXPECT_EQ(offset->GetValue(), 1);
    // Sum depends on both: it is called once for each change.
    EXPECT_EQ(counter.Count("Sum", cbPostInsideLock), 2);
    EXPECT_EQ(counter.Count("Sum", cbPostOutsideLock), 1);
    EXPECT_EQ(Int("Sum")->GetValue(), 4);
}

TEST_F(Callbacks, OutsideLockCallbacksRunAfterTheLockIsReleased) {
    // Starts at a value Offset does not hold, so a 0 shows that the reader ran. The join makes its
    // write visible here.
    int64_t seen = -1;
    Register(
        map._GetNode("Gain"),
        [&](INode*) {
            // Another thread can take the lock now; this would never return while
            // the writing thread still held it.
            std::thread reader([&] { seen = Int("Offset")->GetValue(); });
            reader.join();
        },
        cbPostOutsideLock);
    Int("Gain")->SetValue(2);
    EXPECT_EQ(seen, 0);
}

TEST_F(Callbacks, ExceptionsOfCallbacksReachTheWriter) {
    Register(
        map._GetNode("Gain"), [](INode*) { throw GenICam::RuntimeException("refused", "test", 0); }, cbPostInsideLock);
    EXPECT_THROW(Int("Gain")->SetValue(2), GenICam::RuntimeException);
    // The map is usable afterwards and the value was written.
    EXPECT_EQ(Int("Offset")->GetValue(), 0);
    EXPECT_EQ(Int("Gain")->GetValue(), 2);
}

TEST(EntryCallbacks, AvailabilityChangeReachesTheEntryAndItsEnumeration) {
    CNodeMapRef map;
    map._LoadXMLFromString(
        Description("<Integer Name=\"Avail\"><Value>1</Value></Integer>"
                    "<Enumeration Name=\"E\"><EnumEntry Name=\"A\"><Value>0</Value></EnumEntry>"
                    "<EnumEntry Name=\"B\"><pIsAvailable>Avail</pIsAvailable><Value>1</Value></EnumEntry>"
                    "<Value>0</Value></Enumeration>"));
    CallbackCounter counter;
    for (const char* name : {"E", "EnumEntry_E_A", "EnumEntry_E_B"}) counter.Watch(map._GetNode(name));
    CNodePtr b = map._GetNode("EnumEntry_E_B");
    EXPECT_EQ(b->GetAccessMode(), RO);
    // The change travels from Avail through pIsAvailable to entry B and on to its enumeration E,
    // but not to the sibling entry A.
    CIntegerPtr(map._GetNode("Avail"))->SetValue(0);
    EXPECT_EQ(b->GetAccessMode(), NA);
    EXPECT_EQ(counter.Count("EnumEntry_E_B", cbPostInsideLock), 1);
    EXPECT_EQ(counter.Count("E", cbPostInsideLock), 1);
    EXPECT_EQ(counter.Count("EnumEntry_E_A", cbPostInsideLock), 0);
}

// Counts its calls and its destruction through references, so the counters must outlive the
// callback. Destroy deletes the object, so instances have to come from new.
class DestroyCounting : public CNodeCallback {
public:
    DestroyCounting(INode* node, int& calls, int& destroyed)
        : CNodeCallback(node, cbPostInsideLock), m_calls(calls), m_destroyed(destroyed) {}
    void operator()(ECallbackType type) const override {
        if (type == m_CallbackType) ++m_calls;
    }
    void Destroy() override {
        ++m_destroyed;
        delete this;
    }

private:
    int& m_calls;
    int& m_destroyed;
};

// The inner scope ends the map's life before the last check. Two callbacks give 2 calls on the
// first write, and the one left after Deregister adds a third. The destroyed count reaches 1 at
// Deregister and 2 with the map; the refused second Deregister leaves it unchanged.
TEST(CallbackLifetime, DeregisteredAndRemainingCallbacksAreDestroyed) {
    int calls = 0, destroyed = 0;
    {
        CNodeMapRef map;
        map._LoadXMLFromString(Description("<Integer Name=\"A\"><Value>0</Value></Integer>"));
        INode* a = map._GetNode("A");
        const CallbackHandleType first = a->RegisterCallback(new DestroyCounting(a, calls, destroyed));
        a->RegisterCallback(new DestroyCounting(a, calls, destroyed));
        CIntegerPtr(a)->SetValue(1);
        EXPECT_EQ(calls, 2);
        EXPECT_TRUE(Deregister(a, first));
        EXPECT_FALSE(Deregister(a, first));
        EXPECT_EQ(destroyed, 1);
        CIntegerPtr(a)->SetValue(2);
        EXPECT_EQ(calls, 3);
    }
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace Callbacks_test
