// What every register port shares: known addresses, virtual variables,
// reflector installation, the hardware layer's face and the forced values.

#include <gtest/gtest.h>

#include <memory>

#include "ControllerTestSupport.h"
#include "FGLibTestSupport.h"
#include "ports/VN_GenApi_Transport_Abstract.h"

namespace TransportBase_test {
namespace {

// The smallest port that can be instantiated: the accesses do nothing, so the tests see only what
// the base class does. Two forwarding methods open its reflector lookups to the tests.
class PlainPort : public VN_GenApi_Transport_Abstract {
public:
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void*, int64_t, int64_t) override {}
    void Write(const void*, int64_t, int64_t) override {}
    void SyncHardwareAndLogicalAddresses() override {}

    // Writes and reads have separate lookups, and a reflector can be found by one and not by the
    // other.
    AbstractAddressReflector* WriteReflector(int64_t address) const { return WriteReflectorAt(address); }
    AbstractAddressReflector* ReadReflector(int64_t address) const { return ReflectorAt(address); }
};

// Counts destructions in an integer of the caller, which must outlive every reflector that refers
// to it.
class CountedReflector : public AbstractAddressReflector {
public:
    explicit CountedReflector(int& destroyed) : m_destroyed(destroyed) {}
    ~CountedReflector() override { ++m_destroyed; }
    uint32_t ReflectWrite(const void*, long, long) override { return FGSTATUS_OK; }
    uint32_t ReflectRead(void*, long, long) override { return FGSTATUS_OK; }

private:
    int& m_destroyed;
};

TEST(TransportBase, KnownAddressesKeepTheLastRegistration) {
    PlainPort port;
    IHardwareLogicalRegs& face = port;
    // The start value shows that a failed lookup leaves the output untouched.
    int64_t address = 0x77;
    EXPECT_EQ(HW_NOT_FOUND, face.VNHW_GetKnownAddress("DeviceLinkCommandTimeout", &address));
    EXPECT_EQ(0x77, address);
    EXPECT_EQ(HW_OK, face.VNHW_RegisterKnownAddress("DeviceLinkCommandTimeout", 0xA0400018));
    EXPECT_EQ(HW_OK, face.VNHW_RegisterKnownAddress("DeviceLinkCommandTimeout", 0xA0400020));
    EXPECT_EQ(HW_OK, face.VNHW_GetKnownAddress("DeviceLinkCommandTimeout", &address));
    EXPECT_EQ(0xA0400020, address);
    // Names are compared with case, so the lower-case spelling is not found.
    EXPECT_EQ(HW_NOT_FOUND, face.VNHW_GetKnownAddress("devicelinkcommandtimeout", &address));
}

TEST(TransportBase, VirtualVariablesTakeAnInitialValueOnlyWhenCreated) {
    PlainPort port;
    IVirtualVariables& variables = port;
    unsigned int initial = 7;
    // Reading an unknown name creates the variable with the marker 0xBAADF00D. The Init call that
    // follows finds it existing and ignores the 7.
    EXPECT_EQ(0xBAADF00Du, variables["Counter"].value);
    EXPECT_EQ(0xBAADF00Du, variables.Init("Counter", &initial).value);
    VirtualVariable& fresh = variables.Init("Fresh", &initial);
    EXPECT_EQ(7u, fresh.value);
    EXPECT_EQ("Fresh", fresh.name);
    // Init returns a reference to the stored variable, so this assignment is visible through the
    // next lookup by name.
    fresh.value = 9;
    EXPECT_EQ(9u, variables["Fresh"].value);
    EXPECT_EQ(0xBAADF00Du, variables.Init("NoValue", nullptr).value);
}

TEST(TransportBase, OneSharedReflectorPerAddressAndOwnedOnesReplace) {
    ControllerTest::LogRecords log("GenApi_Transport");
    // Declared outside the inner block so that it can be read after the port and its reflectors
    // are gone.
    int destroyed = 0;
    {
        PlainPort port;
        auto first = std::make_shared<CountedReflector>(destroyed);
        EXPECT_EQ(FGSTATUS_OK, port.InstallAddressReflector(0x10, first));
        // The refused reflector has no other owner and is destroyed at the end of this statement,
        // which brings the count to 1.
        EXPECT_EQ(FGSTATUS_INVALID_VALUE,
                  port.InstallAddressReflector(0x10, std::make_shared<CountedReflector>(destroyed)));
        EXPECT_EQ(first.get(), port.ReadReflector(0x10));
        EXPECT_EQ(1, log.Count("Cannot install 2-nd reflector for the address 0x10", Poco::Message::PRIO_ERROR));
        EXPECT_EQ(1, log.Count("Exit, Returning error FGSTATUS_INVALID_VALUE (0x3007)", Poco::Message::PRIO_ERROR));

        auto* owned = new CountedReflector(destroyed);
        auto* replacement = new CountedReflector(destroyed);
        EXPECT_EQ(FGSTATUS_OK, port.InstallAddressReflector(0x20, owned));
        // Installing the same pointer again must not delete it. The count stays at 1, which comes
        // from the refused shared reflector.
        EXPECT_EQ(FGSTATUS_OK, port.InstallAddressReflector(0x20, owned));
        EXPECT_EQ(1, destroyed);
        // A different pointer makes the port delete the earlier one, so the count rises to 2 and
        // the old pointer must not be used again.
        EXPECT_EQ(FGSTATUS_OK, port.InstallAddressReflector(0x20, replacement));
        EXPECT_EQ(2, destroyed);
        EXPECT_EQ(replacement, port.WriteReflector(0x20));
        // A reflector installed through a raw pointer serves writes only, unlike the shared one,
        // which the read lookup finds.
        EXPECT_EQ(nullptr, port.ReadReflector(0x20));
    }
    // The port destroyed the owned reflector and released the shared one.
    EXPECT_EQ(4, destroyed);
}

TEST(TransportBase, BaseHardwareFaceDoesNotImplementAccesses) {
    PlainPort port;
    IHardwareLogicalRegs& face = port;
    uint32_t value = 0x1234;
    EXPECT_EQ(HW_OPERATION_NOTIMPLEMENTED, face.VNHW_Read(&value, 0xC0000000, 4));
    EXPECT_EQ(HW_OPERATION_NOTIMPLEMENTED, face.VNHW_Write(&value, 0xC0000000, 4));
    // Neither call touches the caller's buffer.
    EXPECT_EQ(0x1234u, value);
}

// The settings are read when a port is constructed. They are set back to 0 before the checks, so
// the first port must have kept its own copy, while a port built afterwards sees 0.
TEST(TransportBase, ForcedCapabilitiesComeFromSettings) {
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_CONF, "ForcedSystemControllerCapabilities", 0x80000001);
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_CONF, "ForcedIOControllerCapabilities", 0x20);
    PlainPort port;
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_CONF, "ForcedSystemControllerCapabilities", 0);
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_CONF, "ForcedIOControllerCapabilities", 0);
    EXPECT_EQ(0x80000001u, port.ForcedRegisters().SystemControllerCapabilities);
    EXPECT_EQ(0x20u, port.ForcedRegisters().IOControllerCapabilities);
    EXPECT_EQ(0u, PlainPort().ForcedRegisters().IOControllerCapabilities);
}

TEST(TransportBase, CapabilityRecordIsLogged) {
    // The log capture has to exist before the record is built, because constructing the record is
    // what writes the line.
    ControllerTest::LogRecords log("GenApi_Transport");
    FG_GENIAPI_TRANSPORT_CAPABILITIES capabilities(0x2000000000000000, 0x11);
    EXPECT_EQ(1,
              log.Count("SW_Capabilities: 0x2000000000000000, DBCapabilities: 0x11", Poco::Message::PRIO_INFORMATION));
}

}  // namespace
}  // namespace TransportBase_test
