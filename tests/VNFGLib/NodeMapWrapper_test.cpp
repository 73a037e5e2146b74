// The node-map wrapper: lookups with the secondary map first, connecting
// ports, keeping them alive, and a grabber node map reading and writing
// through the grabber port.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Description.h"
#include "PortTestSupport.h"
#include "parameters/VN_NODES.h"
#include "ports/VN_GenApi_Transport.h"

namespace NodeMapWrapper_test {
namespace {

using vn_test::Description;
using vn_test::IntReg;

// A port over 256 bytes of memory.
class MemoryPort : public VN_GenApi_Transport_Abstract {
public:
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    // The address is used directly as an index into the array, so registers of the maps on this
    // port must lie within its 256 bytes; the highest one used here starts at 12.
    void Read(void* buffer, int64_t address, int64_t length) override {
        std::memcpy(buffer, memory + address, static_cast<size_t>(length));
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        std::memcpy(memory + address, buffer, static_cast<size_t>(length));
    }
    void SyncHardwareAndLogicalAddresses() override {}
    uint8_t memory[256] = {};
};

// Loading the description is what gives the reference a node map. The tests below use a bare
// CNodeMapRef, with nothing loaded, to stand for a map that fails when it is asked.
std::unique_ptr<GenApi::CNodeMapRef> Map(const std::string& nodes) {
    std::unique_ptr<GenApi::CNodeMapRef> map(new GenApi::CNodeMapRef("Device"));
    map->_LoadXMLFromString(Description(nodes));
    return map;
}

class NodeMapWrapper : public ::testing::Test {
protected:
    // "Width" is in both maps but at different addresses, 0 in the primary and 8 in the secondary,
    // so the place a write lands tells which map answered.
    void SetUp() override {
        nodes.primary = Map(IntReg("Width", 0) + IntReg("Height", 4));
        nodes.secondary = Map(IntReg("Width", 8) + IntReg("OffsetX", 12));
    }
    VN_NODES nodes;
    std::shared_ptr<VN_GenApi_Transport_Abstract> port = std::make_shared<MemoryPort>();
};

TEST_F(NodeMapWrapper, SecondaryFeaturesTakePrecedence) {
    ASSERT_TRUE(nodes._Connect(port, "Device"));
    GenApi::INode* width = nodes._GetNode("Width");
    ASSERT_NE(nullptr, width);
    EXPECT_EQ(nodes.secondary->_Ptr, width->GetNodeMap());
    EXPECT_EQ(nodes.primary->_Ptr, nodes._GetNode(GenICam::gcstring("Height"))->GetNodeMap());
    EXPECT_EQ(nullptr, nodes._GetNode("Missing"));

    // The registers are little-endian: 640 is 0x280, so byte 8 holds 0x80 and byte 9 holds 0x02.
    // 480 is 0x1E0, giving 0xE0 at byte 4 and 0x01 at byte 5.
    GenApi::CIntegerPtr(width)->SetValue(640);
    GenApi::CIntegerPtr(nodes._GetNode("Height"))->SetValue(480);
    const auto& memory = static_cast<MemoryPort&>(*port).memory;
    EXPECT_EQ(640, memory[8] | memory[9] << 8);
    EXPECT_EQ(480, memory[4] | memory[5] << 8);
}

TEST_F(NodeMapWrapper, LookupsWithoutPrimaryOrWithoutNodeMaps) {
    // A secondary reference with nothing loaded does not stop the lookup: "Width" is then found in
    // the primary map.
    nodes.secondary.reset(new GenApi::CNodeMapRef("Device"));
    EXPECT_NE(nullptr, nodes._GetNode("Width"));
    nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
    EXPECT_THROW(nodes._GetNode("Width"), GenICam::AccessException);
    // A null primary pointer gives a null node, whereas a primary reference with nothing loaded
    // throws, although the secondary is the same in both cases.
    nodes.primary.reset();
    EXPECT_EQ(nullptr, nodes._GetNode("Width"));
}

TEST_F(NodeMapWrapper, PortWithAnUnknownNameIsRefusedAndKept) {
    // The return value and the keeping of the port are separate: a name neither map knows gives
    // false, but the port still enters the set.
    EXPECT_FALSE(nodes._Connect(port, "I2CController"));
    EXPECT_EQ(1u, nodes.ports.count(port));
}

TEST_F(NodeMapWrapper, PortAcceptedByOneMapIsKeptWhenTheOtherThrows) {
    nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
    // The exception from the primary map does not leave _Connect; it turns into false. The
    // secondary map has accepted the port by then or does so afterwards, so the wrapper must hold
    // on to it.
    EXPECT_FALSE(nodes._Connect(port, "Device"));
    EXPECT_EQ(1u, nodes.ports.count(port));
    // Neither map took it.
    VN_NODES empty;
    // With no secondary map and a primary that throws, nothing refers to the port, so it is not
    // kept.
    empty.primary.reset(new GenApi::CNodeMapRef("Device"));
    std::shared_ptr<VN_GenApi_Transport_Abstract> other = std::make_shared<MemoryPort>();
    EXPECT_FALSE(empty._Connect(other, "Device"));
    EXPECT_EQ(0u, empty.ports.count(other));
}

TEST_F(NodeMapWrapper, PortsLiveAsLongAsTheWrapper) {
    // A weak pointer observes the port without adding an owner, so it expires exactly when the
    // last shared pointer goes.
    std::weak_ptr<VN_GenApi_Transport_Abstract> watched = port;
    {
        VN_NODES scoped;
        scoped.primary = Map(IntReg("Width", 0));
        scoped.primaryHistory.reset(new VORN::NodesHistory);
        ASSERT_TRUE(scoped._Connect(port, "Device"));
        // The fixture's own reference is dropped, which leaves the wrapper as the only owner;
        // without this the port would outlive the scope in any case.
        port.reset();
        EXPECT_FALSE(watched.expired());
    }
    EXPECT_TRUE(watched.expired());
}

// ---- a grabber node map over the grabber port --------------------------------------

class GrabberNodeMap : public PortTest::GrabberPortTest {};

TEST_F(GrabberNodeMap, FeaturesReachTheVirtualImageAndBar0) {
    auto grabberPort = MakePort(5, 9);
    // The same port is held twice: as the base type that _Connect takes, and as the concrete type
    // needed for VirtualImage().
    std::shared_ptr<VN_GenApi_Transport_Abstract> port = grabberPort;
    VN_NODES nodes;
    // The address selects the target: 0xC0000100 ends up at offset 0x100 of the virtual image, and
    // 0xA0400100 at offset 0x400100 of BAR 0.
    nodes.primary = Map(IntReg("VirtualFeature", 0xC0000100) + IntReg("HardwareFeature", 0xA0400100) +
                        IntReg("SoftwareCapabilities", 0xC0000000, "", "RO"));
    ASSERT_TRUE(nodes._Connect(port, "Device"));

    GenApi::CIntegerPtr(nodes._GetNode("VirtualFeature"))->SetValue(1234);
    uint32_t image = 0;
    std::memcpy(&image, grabberPort->VirtualImage() + 0x100, 4);
    EXPECT_EQ(1234u, image);

    GenApi::CIntegerPtr(nodes._GetNode("HardwareFeature"))->SetValue(0xBEEF);
    EXPECT_EQ(0xBEEFu, Bar0(0x400100));
    // The register changes behind the node map's back. The second argument of GetValue ignores the
    // cache, so the read must reach the port and cannot return the 0xBEEF written before.
    SetBar0(0x400100, 0xF00D);
    EXPECT_EQ(0xF00D, GenApi::CIntegerPtr(nodes._GetNode("HardwareFeature"))->GetValue(false, true));
    // The 5 is the first argument given to MakePort, read back through a read-only register.
    EXPECT_EQ(5, GenApi::CIntegerPtr(nodes._GetNode("SoftwareCapabilities"))->GetValue());
}

}  // namespace
}  // namespace NodeMapWrapper_test
