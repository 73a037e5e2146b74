// Descriptions that cannot be built give a GenICam exception that names the
// problem, and leave the node-map reference empty.

#include "DemoCameraXml.h"
#include "Description.h"
#include "MemoryPort.h"

#include "GenApi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace GenApi;
using vn_test::Description;
using vn_test::IntReg;

namespace {

std::string NestedGroups(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<Group Comment=\"g\">";
        close += "</Group>";
    }
    return Description(open + "<Integer Name=\"A\"><Value>1</Value></Integer>" + close);
}

std::string LongChain(int length) {
    std::string nodes = "<Integer Name=\"N0\"><Value>1</Value></Integer>";
    for (int i = 1; i < length; ++i)
        nodes +=
            "<Integer Name=\"N" + std::to_string(i) + "\"><pValue>N" + std::to_string(i - 1) + "</pValue></Integer>";
    return Description(nodes);
}

struct BadDescription {
    const char* label;
    std::string xml;
    const char* expected;  // part of the exception's description
};

class LoadErrors : public ::testing::TestWithParam<BadDescription> {};

TEST_P(LoadErrors, RaiseANamedErrorAndLeaveTheReferenceEmpty) {
    CNodeMapRef map("Device");
    try {
        map._LoadXMLFromString(GetParam().xml);
        FAIL() << "loaded";
    } catch (const GenICam::GenericException& e) {
        EXPECT_NE(std::string(e.GetDescription()).find(GetParam().expected), std::string::npos) << e.GetDescription();
    }
    EXPECT_EQ(map._Ptr, nullptr);
    EXPECT_THROW(map._GetNode("X"), GenICam::AccessException);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadErrors,
    ::testing::Values(
        BadDescription{"Malformed", "<RegisterDescription><Integer Name=\"A\"></RegisterDescription>", "line"},
        BadDescription{"Empty", "", "Malformed XML"},
        BadDescription{"WrongRoot", "<Camera/>", "root element is <Camera>"},
        BadDescription{"UnknownType", Description("<Widget Name=\"W\"/>"), "unknown node type <Widget>"},
        BadDescription{"MissingName", Description("<Integer><Value>1</Value></Integer>"), "without a Name"},
        BadDescription{"Duplicate",
                       Description("<Integer Name=\"A\"><Value>1</Value></Integer>"
                                   "<Integer Name=\"A\"><Value>2</Value></Integer>"),
                       "'A' (line 3) is defined twice"},
        BadDescription{"UnknownReference", Description("<Integer Name=\"A\"><pValue>Nowhere</pValue></Integer>"),
                       "Node 'A' (line 3): <pValue> names unknown node 'Nowhere'"},
        BadDescription{"UnknownInvalidator",
                       Description("<Integer Name=\"A\"><pInvalidator>Q</pInvalidator><Value>1</Value></Integer>"),
                       "<pInvalidator> names unknown node 'Q'"},
        BadDescription{"ValueCycle",
                       Description("<Integer Name=\"A\"><pValue>B</pValue></Integer>"
                                   "<Integer Name=\"B\"><pMax>A</pMax><Value>1</Value></Integer>"),
                       "reference cycle"},
        BadDescription{"SelfReference", Description("<Integer Name=\"A\"><pValue>A</pValue></Integer>"),
                       "reference cycle A -> A"},
        BadDescription{"CategoryCycle",
                       Description("<Category Name=\"Root\"><pFeature>C</pFeature></Category>"
                                   "<Category Name=\"C\"><pFeature>Root</pFeature></Category>"),
                       "reference cycle"},
        BadDescription{"NotANumber", Description("<Integer Name=\"A\"><Value>ten</Value></Integer>"),
                       "<Value> holds no integer: 'ten'"},
        BadDescription{"NoValue", Description("<Integer Name=\"A\"><Min>0</Min></Integer>"), "has no <Value>"},
        BadDescription{"PortIsNoPort",
                       Description("<Integer Name=\"P\"><Value>0</Value></Integer>"
                                   "<IntReg Name=\"R\"><Address>0</Address><Length>4</Length>"
                                   "<pPort>P</pPort></IntReg>"),
                       "<pPort> names 'P', which is no port"},
        BadDescription{"RegisterWithoutLength",
                       Description("<IntReg Name=\"R\"><Address>0</Address><pPort>Device</pPort></IntReg>"),
                       "register has no <Length>"},
        BadDescription{"BitsOutsideRegister",
                       Description("<MaskedIntReg Name=\"M\"><Address>0</Address><Length>1</Length>"
                                   "<pPort>Device</pPort><Bit>9</Bit></MaskedIntReg>"),
                       "bit number outside the register"},
        BadDescription{"FormulaSyntax",
                       Description("<IntSwissKnife Name=\"K\"><Formula>1 + * 2</Formula></IntSwissKnife>"), "Node 'K'"},
        BadDescription{"FormulaUnknownSymbol",
                       Description("<IntSwissKnife Name=\"K\"><Formula>X + 1</Formula></IntSwissKnife>"),
                       "unknown symbol 'X'"},
        BadDescription{"NestedTooDeep", NestedGroups(300), "nests elements deeper than 256 levels"},
        BadDescription{"ChainTooLong", LongChain(600), "references nest deeper than 512 nodes"},
        BadDescription{"BadEnumValue",
                       Description("<Integer Name=\"A\"><Value>1</Value><Visibility>Everyone</Visibility></Integer>"),
                       "invalid value 'Everyone' of <Visibility>"}),
    [](const auto& info) { return std::string(info.param.label); });

// Cut or damaged descriptions load or fail with a GenICam exception, and
// nothing else: no crash, no other exception type.
TEST(LoadErrors, DamagedDescriptionsFailCleanly) {
    const std::string good = vn_test::DemoCameraXml();
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
    const char garbage[] = {'<', '>', '/', '"', 'x', '0', '&', ' '};
    for (int round = 0; round < 60; ++round) {
        std::string damaged = good;
        if (round % 2 == 0) {
            damaged.resize(position(random));
        } else {
            for (int k = 0; k < 3; ++k) damaged[position(random)] = garbage[position(random) % sizeof garbage];
        }
        CNodeMapRef map;
        try {
            map._LoadXMLFromString(damaged);
        } catch (const GenICam::GenericException&) {
            EXPECT_EQ(map._Ptr, nullptr);
            continue;
        }
        // What loads can be used.
        vn_test::MemoryPort port;
        map._Connect(&port);
        NodeList_t nodes;
        map._GetNodes(nodes);
        for (INode* node : nodes) {
            try {
                if (CValuePtr value = node; value.IsValid() && IsReadable(node) && !CCommandPtr(node).IsValid())
                    value->ToString();
            } catch (const GenICam::GenericException&) {
            }
        }
    }
}

TEST(LoadErrors, ZipDataThatIsNoArchive) {
    CNodeMapRef map;
    const std::string junk = "this is not a zip archive at all";
    EXPECT_THROW(map._LoadXMLFromZIPData(junk.data(), junk.size()), GenICam::GenericException);
    EXPECT_THROW(map._LoadXMLFromZIPData(nullptr, 0), GenICam::InvalidArgumentException);
    EXPECT_EQ(map._Ptr, nullptr);
}

TEST(LoadErrors, SecondLoadIntoOneReferenceFails) {
    CNodeMapRef map;
    map._LoadXMLFromString(Description("<Integer Name=\"A\"><Value>1</Value></Integer>"));
    try {
        map._LoadXMLFromString(Description(""));
        FAIL();
    } catch (const GenICam::GenericException& e) {
        EXPECT_STREQ(e.GetDescription(), "Node map already created");
    }
    EXPECT_NE(map._GetNode("A"), nullptr);
}

TEST(LoadErrors, EmptyReferenceRaisesReferenceNotValid) {
    CNodeMapRef map;
    try {
        NodeList_t nodes;
        map._GetNodes(nodes);
        FAIL();
    } catch (const GenICam::AccessException& e) {
        EXPECT_STREQ(e.GetDescription(), "Feature not present (reference not valid)");
        EXPECT_NE(std::string(e.what()).find("AccessException"), std::string::npos);
    }
    EXPECT_EQ(map._GetDeviceName(), "Device");
}

TEST(LoadErrors, DivisionByZeroInAFormulaIsAnException) {
    CNodeMapRef map;
    map._LoadXMLFromString(
        Description("<Integer Name=\"Zero\"><Value>0</Value></Integer>"
                    "<IntSwissKnife Name=\"K\"><pVariable Name=\"Z\">Zero</pVariable>"
                    "<Formula>10 / Z</Formula></IntSwissKnife>"));
    CIntegerPtr k = map._GetNode("K");
    try {
        k->GetValue();
        FAIL();
    } catch (const GenICam::GenericException& e) {
        EXPECT_NE(std::string(e.GetDescription()).find("Node 'K'"), std::string::npos) << e.GetDescription();
    }
}

}  // namespace
