// The grabber's logical register space and the port over it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "PortTestSupport.h"
#include "ports/DeviceLogicalRegsFG.h"
#include "ports/VN_GenApi_Transport_Logical.h"

namespace LogicalRegs_test {
namespace {

using PortTest::GrabberPortTest;

// Records what a reflector is handed.
class SeenReflector : public AbstractAddressReflector {
public:
    // The caller owns the counter and must keep it alive for as long as the reflector can be
    // called.
    explicit SeenReflector(int& seen) : m_seen(seen) {}
    uint32_t ReflectWrite(const void* buffer, long, long) override {
        // Copies four bytes whatever length is passed, so accesses to a reflected address must be
        // at least four bytes wide.
        std::memcpy(&m_last, buffer, sizeof m_last);
        return ++m_seen, FGSTATUS_OK;
    }
    // Does not count, so a count that rises on a read shows that the read went through
    // ReflectWrite.
    uint32_t ReflectRead(void*, long, long) override { return FGSTATUS_OK; }
    uint32_t m_last = 0;

private:
    int& m_seen;
};

// Builds a new register space of 0x110000 bytes for each test, so no reflector or written value
// carries over. Read32 and Write32 check the returned status themselves.
class LogicalRegs : public GrabberPortTest {
protected:
    void SetUp() override {
        GrabberPortTest::SetUp();
        regs.reset(new DeviceLogicalRegsFG(PortTest::kGrabberHandle, grabber->record(), 0x110000));
    }
    uint32_t Read32(long address, FGSTATUS expected = FGSTATUS_OK) {
        // A marker that survives when the access leaves the buffer alone, which lets a test tell
        // "nothing read" from "read zero".
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(regs->Read(&value, address, 4), expected) << std::hex << address;
        return value;
    }
    void Write32(long address, uint32_t value, FGSTATUS expected = FGSTATUS_OK) {
        EXPECT_EQ(regs->Write(&value, address, 4), expected) << std::hex << address;
    }
    std::unique_ptr<DeviceLogicalRegsFG> regs;
};

TEST_F(LogicalRegs, SpacesReachTheVirtualSpaceAndBar0) {
    // Bits 30-28 pick the space and the low bits the offset: 0xC0000100 is space 4 at 0x100,
    // 0x80000100 space 0 at 0x100, 0xA0000200 space 2 at 0x200.
    Write32(0xC0000100, 0x1234);
    EXPECT_EQ(Read32(0xC0000100), 0x1234u);
    EXPECT_EQ(Read32(0x80000100), 0x1234u);  // the debug space shares the bytes
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(regs->getVirtualRegsSpaceAt(0x100)), 0x1234u);
    Write32(0xA0000200, 0x55AA);
    EXPECT_EQ(Bar0(0x200), 0x55AAu);
    EXPECT_EQ(Read32(0xA0000200), 0x55AAu);
}

TEST_F(LogicalRegs, RefusalsReturnTheirStatusAndTouchNothing) {
    EXPECT_EQ(Read32(0), 0xDEADBEEFu);                                          // address 0: nothing
    EXPECT_EQ(Read32(0x12345678, FGSTATUS_OUT_OF_RANGE_ADDRESS), 0xDEADBEEFu);  // bit 31 clear
    EXPECT_EQ(Read32(0x90000000, FGSTATUS_OUT_OF_RANGE_ADDRESS), 0xDEADBEEFu);  // space 1
    EXPECT_EQ(Read32(0xE0000000, FGSTATUS_UNKNOWN_ERROR), 0xDEADBEEFu);         // external port
    uint64_t wide = 0;
    // Starts inside the space but ends four bytes past it: 0x10FFFC + 8 = 0x110004.
    EXPECT_EQ(regs->Read(&wide, 0xC0000000 + 0x110000 - 4, 8), FGSTATUS_MEMORY_ERROR);
    EXPECT_EQ(regs->Write(&wide, 0xC0000000 + 0x110000 - 4, 8), FGSTATUS_MEMORY_ERROR);
    EXPECT_EQ(regs->Read(&wide, 0xC0000000, -4), FGSTATUS_MEMORY_ERROR);
    Write32(0x12345678, 1, FGSTATUS_OUT_OF_RANGE_ADDRESS);
    Write32(0x90000000, 1, FGSTATUS_OUT_OF_RANGE_ADDRESS);
    Write32(0xE0000000, 1, FGSTATUS_UNKNOWN_ERROR);
    // The refused writes to 0x90000000 and 0xE0000000 carry offset 0, so a wrongly decoded one
    // would have left its 1 here.
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(regs->getVirtualRegsSpaceAt(0)), 0u);
}

TEST_F(LogicalRegs, ReflectorsSeeReadsAndWritesOfTheirAddressAndTheFirstStays) {
    int first = 0, second = 0;
    auto* reflector = new SeenReflector(first);
    EXPECT_EQ(regs->InstallAddressReflector(0xC0001000, reflector), FGSTATUS_OK);
    // Installing a second reflector at a taken address still reports success, so the status does
    // not tell that the first one stays in charge.
    EXPECT_EQ(regs->InstallAddressReflector(0xC0001000, new SeenReflector(second)), FGSTATUS_OK);
    Write32(0xC0001000, 7);
    EXPECT_EQ(Read32(0xC0001000), 7u);
    Read32(0xC0001004);
    // One write and one read of 0xC0001000; the read at 0xC0001004 adds nothing because the match
    // is by exact address.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(reflector->m_last, 7u);
}

// A reflector that refuses what it is handed.
class RefusingReflector : public AbstractAddressReflector {
public:
    // The two codes differ so that the status of a failed access tells which method was asked.
    uint32_t ReflectWrite(const void*, long, long) override { return 0x201E; }
    uint32_t ReflectRead(void*, long, long) override { return 0x201D; }
};

TEST_F(LogicalRegs, AFailingReflectorFailsTheAccess) {
    EXPECT_EQ(regs->InstallAddressReflector(0xC0001100, new RefusingReflector), FGSTATUS_OK);
    Write32(0xC0001100, 9, static_cast<FGSTATUS>(0x201E));
    // A read also reports ReflectWrite's 0x201E, and the 9 shows that the refused write had
    // already been stored.
    EXPECT_EQ(Read32(0xC0001100, static_cast<FGSTATUS>(0x201E)), 9u) << "the space itself was reached";
}

TEST_F(LogicalRegs, SpeedControlAndFilterRegistersActOnTheBoard) {
    auto channel = std::make_shared<PortTest::RecordingSpeedChannel>(1);
    // Channel 0 goes in first so that the recorded channel sits at index 1, the one selected
    // through 0xC0002020.
    Record().speedConfigChannels.push_back(std::make_shared<PortTest::RecordingSpeedChannel>(0));
    Record().speedConfigChannels.push_back(channel);
    Write32(0xC0002020, 1);
    Write32(0xC0002024, 5);
    EXPECT_EQ(Read32(0xC0002028), 0x105u);
    Write32(0xC0002028, 0x42);
    ASSERT_EQ(channel->writes.size(), 1u);
    EXPECT_EQ(channel->writes[0].value, 0x42u);

    UseBoard(kDemoPid, 1);  // Camera Link HS: camera 1's filter entry 17
    Write32(0xC0020050, 17);
    // A bit set beforehand shows that enabling the entry changes only its own bit: 0x8000 | 0x2 =
    // 0x8002.
    SetBar0(0x409104, 0x8000);
    Write32(0xC0020054, 1);
    EXPECT_EQ(Bar0(0x409104), 0x8002u);
    EXPECT_EQ(Read32(0xC0020054), 1u);
}

TEST_F(LogicalRegs, ThePortPassesAccessesWithoutThrowing) {
    VN_GenApi_Transport_Logical port(*regs);
    uint32_t value = 0x77;
    port.Write(&value, 0xC0000300, 4);
    value = 0;
    port.Read(&value, 0xC0000300, 4);
    EXPECT_EQ(value, 0x77u);
    // The space answers this address with FGSTATUS_OUT_OF_RANGE_ADDRESS; the port does not turn
    // that status into an exception.
    EXPECT_NO_THROW(port.Read(&value, 0x12345678, 4));
    EXPECT_EQ(port.GetAccessMode(), GenApi::RW);
}

}  // namespace
}  // namespace LogicalRegs_test
