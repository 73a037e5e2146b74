// The demo camera description, loaded as a camera node map on a memory port.

#include "DemoCameraXml.h"
#include "MemoryPort.h"
#include "ZipText.h"

#include "GenApi.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace DemoCamera_test {

using namespace GenApi;

namespace {

// Runs every test of the suite twice: the parameter chooses whether the same XML reaches the map
// as plain text or packed in a ZIP archive, and the expectations must hold for both.
class DemoCamera : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            const std::string zip = vn_test::ZipText(vn_test::DemoCameraXml(), "DemoCamera.xml");
            // The archive string ends with this branch, so the map must have finished with its
            // bytes when the call returns.
            map._LoadXMLFromZIPData(zip.data(), zip.size());
        } else {
            map._LoadXMLFromString(vn_test::DemoCameraXml());
        }
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // connected port.
        ASSERT_TRUE(map._Connect(&port, "Device"));
    }

    // Returns the names in the order GetFeatures delivers them, which lets a caller check order as
    // well as content. The argument must name a category node, because the pointer is used without
    // a check.
    std::vector<std::string> FeatureNames(const char* category) {
        CCategoryPtr c = map._GetNode(category);
        FeatureList_t features;
        c->GetFeatures(features);
        std::vector<std::string> names;
        for (IValue* v : features) names.push_back(v->GetNode()->GetName());
        return names;
    }

    // Declared before the map, so it is destroyed after it, and the map's pointer to the port
    // stays valid for the map's whole life.
    vn_test::MemoryPort port;
    CNodeMapRef map{"Device"};
};

TEST_P(DemoCamera, RootHoldsTheSixCategoriesInOrder) {
    EXPECT_EQ(FeatureNames("Root"),
              (std::vector<std::string>{"DeviceControl", "ImageFormatControl", "AcquisitionControl",
                                        "TransportLayerControl", "Support", "CXP"}));
    CNodePtr root = map._GetNode("Root");
    EXPECT_EQ(root->GetPrincipalInterfaceType(), intfICategory);
    EXPECT_EQ(root->GetAccessMode(), RO);
}

TEST_P(DemoCamera, TLParamsLockedExistsOutsideEveryCategory) {
    CNodePtr locked = map._GetNode("TLParamsLocked");
    ASSERT_TRUE(locked.IsValid());
    EXPECT_FALSE(locked->IsFeature());
    EXPECT_EQ(locked->GetVisibility(), Invisible);
    EXPECT_TRUE(CNodePtr(map._GetNode("Width"))->IsFeature());
}

TEST_P(DemoCamera, HasEveryNamedNodeAndEntry) {
    NodeList_t nodes;
    // Enumeration entries count as nodes too, so the total is 76 + 35 + 3 + 1 + 30 = 145. Adding a
    // feature or a single entry to the description changes it.
    map._GetNodes(nodes);
    // 76 named nodes, 35 pixel formats, 3 acquisition modes, 1 tap geometry
    // and twice 15 link configurations.
    EXPECT_EQ(nodes.size(), 76u + 35u + 3u + 1u + 30u);
    for (const char* name : {"WidthReg", "DeviceResetReg", "pFrameRateReg", "pLineRateReg", "Device",
                             "EnumEntry_LinkConfig_x2_CXP_3", "EnumEntry_PixelFormat_RGBA16"})
        EXPECT_NE(map._GetNode(name), nullptr) << name;
}

TEST_P(DemoCamera, AcquisitionCommandsWriteTheirValuesToOneRegister) {
    CCommandPtr start = map._GetNode("AcquisitionStart");
    CCommandPtr stop = map._GetNode("AcquisitionStop");
    start->Execute();
    EXPECT_EQ(port.lastWriteAddress, 0x601C);
    EXPECT_EQ(port.Get32BE(0x601C), 1u);
    // The register still holds the 1 that start wrote, so the command counts as running. Once stop
    // has put 0 into the same register, start reports done.
    EXPECT_FALSE(start->IsDone());
    stop->Execute();
    EXPECT_EQ(port.lastWriteAddress, 0x601C);
    EXPECT_EQ(port.Get32BE(0x601C), 0u);
    EXPECT_TRUE(start->IsDone());
}

TEST_P(DemoCamera, DeviceResetWritesTheLinkResetRegister) {
    CCommandPtr reset = map._GetNode("DeviceReset");
    EXPECT_EQ(CNodePtr(reset->GetNode())->GetAccessMode(), WO);
    reset->Execute();
    EXPECT_EQ(port.Get32BE(0x4000), 1u);
    // LinkReset looks at the register that DeviceReset writes. It can read back the 1, which the
    // write-only command cannot, and clear it again.
    CIntegerPtr linkReset = map._GetNode("LinkReset");
    EXPECT_EQ(linkReset->GetValue(), 1);
    linkReset->SetValue(0);
    EXPECT_EQ(port.Get32BE(0x4000), 0u);
}

TEST_P(DemoCamera, EnumerationWritesTheEncodedValue) {
    CEnumerationPtr linkConfig = map._GetNode("LinkConfig");
    linkConfig->FromString("x4_CXP_6");
    EXPECT_EQ(port.Get32BE(0x4014), 0x00040048u);
    EXPECT_EQ(port.lastWriteAddress, 0x4014);
    EXPECT_EQ(linkConfig->ToString(), "x4_CXP_6");
    // Changes the memory without going through the map, so the new entry shows up only if
    // LinkConfig reads the port again instead of reusing the value written above.
    port.Set32BE(0x4014, 0x00020038);
    EXPECT_EQ(linkConfig->GetCurrentEntry()->GetSymbolic(), "x2_CXP_3");
}

TEST_P(DemoCamera, PixelFormatIsCachedWriteThrough) {
    CEnumerationPtr pixelFormat = map._GetNode("PixelFormat");
    pixelFormat->FromString("BayerRG12");
    EXPECT_EQ(port.Get32BE(0x6008), 0x323u);
    // Taken after the write. The count must stay the same across GetIntValue, which proves that
    // the value came from the cache the write filled.
    const int reads = port.reads;
    EXPECT_EQ(pixelFormat->GetIntValue(), 0x323);
    EXPECT_EQ(port.reads, reads);
    StringList_t symbolics;
    pixelFormat->GetSymbolics(symbolics);
    EXPECT_EQ(symbolics.size(), 35u);
}

TEST_P(DemoCamera, FeaturesKeepTheirKindsAndLimits) {
    EXPECT_EQ(CIntegerPtr(map._GetNode("Standard"))->GetRepresentation(), HexNumber);
    EXPECT_EQ(CIntegerPtr(map._GetNode("AcquisitionFrameCount"))->GetMin(), 1);
    EXPECT_EQ(CIntegerPtr(map._GetNode("Width"))->GetMax(), 0xFFFFFFFF);
    EXPECT_EQ(CFloatPtr(map._GetNode("AcquisitionFrameRate"))->GetUnit(), "Hz");
    EXPECT_EQ(CNodePtr(map._GetNode("DeviceTapGeometry"))->GetAccessMode(), RO);
    EXPECT_EQ(CNodePtr(map._GetNode("DeviceReset"))->GetVisibility(), Guru);
    EXPECT_EQ(CNodePtr(map._GetNode("Image1StreamID"))->GetAccessMode(), RO);
    EXPECT_EQ(CIntegerPtr(map._GetNode("Image1StreamID"))->GetValue(), 1);
}

TEST_P(DemoCamera, ValuesTravelThroughTheirRegisters) {
    CIntegerPtr width = map._GetNode("Width");
    width->SetValue(1920);
    EXPECT_EQ(port.Get32BE(0x6000), 1920u);
    CFloatPtr rate = map._GetNode("AcquisitionFrameRate");
    // 25.5 has an exact binary form, so it survives the trip through a floating-point register
    // without rounding.
    rate->SetValue(25.5);
    EXPECT_DOUBLE_EQ(rate->GetValue(), 25.5);
    const char vendor[] = "VORN";
    // Copies the four letters without the literal's terminating null, so the string's end depends
    // on what the memory already holds after them.
    std::copy(vendor, vendor + 4, port.memory.begin() + 0x2000);
    EXPECT_EQ(CStringPtr(map._GetNode("DeviceVendorName"))->GetValue(), "VORN");
    EXPECT_THROW(CStringPtr(map._GetNode("DeviceVendorName"))->SetValue("x"), GenICam::AccessException);
}

TEST_P(DemoCamera, ValueRegistersGiveTheirAddressThroughTheRegisterFace) {
    // The way feature addresses are found: the node named by pValue, seen as
    // a register.
    for (const auto& expected :
         {std::make_pair("Width", 0x6000), std::make_pair("PixelFormat", 0x6008),
          std::make_pair("AcquisitionStop", 0x601C), std::make_pair("AcquisitionLineRate", 0x6028)}) {
        gcstring valueName, attribute;
        // Fills valueName with the name of the node behind the feature. That name is then looked
        // up in the map and must convert to a register pointer.
        ASSERT_TRUE(CNodePtr(map._GetNode(expected.first))->GetProperty("pValue", valueName, attribute));
        CRegisterPtr reg = map._GetNode(valueName);
        ASSERT_TRUE(reg.IsValid()) << valueName;
        EXPECT_EQ(reg->GetAddress(), expected.second);
        EXPECT_EQ(reg->GetLength(), 4);
        gcstring endianess;
        ASSERT_TRUE(CNodePtr(reg->GetNode())->GetProperty("Endianess", endianess, attribute));
        EXPECT_EQ(endianess, "BigEndian");
    }
    CRegisterPtr id = map._GetNode("DeviceID");
    EXPECT_EQ(id->GetAddress(), 0x20B0);
    EXPECT_EQ(id->GetLength(), 16);
    // Get hands out raw bytes in memory order, with no conversion to the host's byte order. The
    // big-endian 0x01020304 is stored as 1, 2, 3, 4, so the first byte is 1 and the last is 4.
    port.Set32BE(0x6000, 0x01020304);
    uint8_t bytes[4] = {};
    CRegisterPtr(map._GetNode("WidthReg"))->Get(bytes, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
}

// The generator turns the flag into a readable suffix, so a failure shows which way of loading it
// belongs to.
INSTANTIATE_TEST_SUITE_P(PlainAndZipped, DemoCamera, ::testing::Values(false, true),
                         [](const auto& tested) { return tested.param ? "Zipped" : "Plain"; });

}  // namespace
}  // namespace DemoCamera_test
