// Power over CoaXPress: the power mask on the demo board's register, the
// devices that may not switch power, and the service's answer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "FGLibTestSupport.h"
#include "VNFGLib.h"
#include "VNHWRegisters.h"
#include "cameras/PowerOverCoaXPress.h"
#include "device/VNFG_DemoGrabberCxp.h"
#include "records/FG_HANDLE_INFO.h"

namespace PowerOverCoaXPress_test {
namespace {

using namespace FGLibTest;

// The demo grabber allowed to switch power, so that the mask functions work
// on the simulated board's register.
class PoweredDemo : public VNFG_DemoGrabberCxp {
public:
    // Keeps the base class's slot bits and adds the one for the method overridden below.
    uint64_t OverriddenSlots() const override {
        return VNFG_DemoGrabberCxp::OverriddenSlots() | SlotBit(Slot_should_pocxp_control);
    }
    bool should_pocxp_control() const override { return true; }
};

class PowerMask : public ::testing::Test {
protected:
    void SetUp() override {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        unsigned ids[8] = {};
        ASSERT_GE(VNFG_Scan(ids, 8), 1);
        m_grabber = VNFG_OpenEx(0, nullptr);
        // Handle 0x10000 stands for grabber index 0, which Record() and the mask calls in these
        // tests rely on.
        ASSERT_EQ(m_grabber, 0x10000u);
    }
    void TearDown() override {
        // Puts the opened device back before the close, so the grabber is closed with the device
        // it was opened with. The substitute then sits in `m_original` and is destroyed with the
        // fixture, after the close.
        if (m_original) Record().device.swap(m_original);
        VNFG_Close(m_grabber);
    }
    FG_HANDLE_INFO& Record() { return *FG_HANDLE_PTRS[0]; }
    // Swaps in a device that may switch power, initialised with the same hardware handle and
    // capabilities. Init comes before the move because it reads the capabilities from the device
    // still in the record; if it fails, the record is unchanged.
    void AllowPowerControl() {
        std::unique_ptr<VNFG_Device> powered(new PoweredDemo);
        ASSERT_EQ(powered->Init(0, Record().hwHandle, Record().device->Capabilities()), 0u);
        m_original = std::move(Record().device);
        Record().device = std::move(powered);
    }
    // Reads the board directly, not through the functions under test, so the expectations do not
    // depend on pocxp_read.
    uint32_t Register() {
        uint32_t value = 0;
        VNHW_RegisterRead(Record().hwHandle, kPoCXPPowerMaskRegister, &value, 1);
        return value;
    }
    void SetRegister(uint32_t value) { VNHW_RegisterWrite(Record().hwHandle, kPoCXPPowerMaskRegister, &value, 1); }

    FGHANDLE m_grabber = 0;
    std::unique_ptr<VNFG_Device> m_original;
};

TEST_F(PowerMask, AFourLinkBoardWritesOnlyItsFourBitsAndReportsTheChange) {
    AllowPowerControl();
    Record().maxAvailableLinks = 4;
    SetRegister(0xABCDEF00);
    // The mask is both input and output, which is why it is set again before each call. With four
    // links 0xF5 is cut to 0x05; the register's low bits were 0, so the reported change is also
    // 0x05.
    uint8_t mask = 0xF5;
    ASSERT_EQ(pocxp_control(0, mask), FGSTATUS_OK);
    EXPECT_EQ(Register(), 0xABCDEF05u) << "bits 4 to 31 kept";
    EXPECT_EQ(mask, 0x05) << "the bits that changed";
    mask = 0xF5;
    ASSERT_EQ(pocxp_control(0, mask), FGSTATUS_OK);
    EXPECT_EQ(mask, 0) << "the same mask changes nothing";

    // With eight links the whole low byte is written. It goes from 0x05 to 0x81, and the reported
    // change is their exclusive or, 0x84: bit 2 went off, bit 7 went on and bit 0 stayed on.
    Record().maxAvailableLinks = 8;
    mask = 0x81;
    ASSERT_EQ(pocxp_control(0, mask), FGSTATUS_OK);
    EXPECT_EQ(Register(), 0xABCDEF81u);
    EXPECT_EQ(mask, 0x84);
}

TEST_F(PowerMask, ADeviceThatMayNotSwitchPowerTouchesNoRegister) {
    SetRegister(0x12345678);
    uint8_t mask = 0xFF;
    ASSERT_EQ(pocxp_control(0, mask), FGSTATUS_OK) << "the demo grabber leaves power to others";
    // A zero mask reports that nothing changed, although the call itself returns OK.
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(Register(), 0x12345678u);
    uint8_t read = 0;
    ASSERT_EQ(pocxp_read(0, &read), FGSTATUS_OK);
    // The register's low byte is 0x78 here, so neither expected value can have come from it; the
    // answer depends on the link count alone.
    EXPECT_EQ(read, Record().maxAvailableLinks <= 4 ? 0xF : 0xFF) << "a virtual device reads as all on";
}

// Without a CoaXPress device the calls still return OK but treat the mask differently: control
// clears 0x3 to 0, while read leaves the caller's 0x3 in place.
TEST(PowerOverCoaXPress, OtherDevicesAndTheServicesAnswer) {
    ScopedGrabberRecord noDevice;
    uint8_t mask = 0x3;
    EXPECT_EQ(pocxp_control(0, mask), FGSTATUS_OK);
    EXPECT_EQ(mask, 0);
    mask = 0x3;
    EXPECT_EQ(pocxp_read(0, &mask), FGSTATUS_OK);
    EXPECT_EQ(mask, 0x3) << "not a CoaXPress grabber: nothing read";
    EXPECT_EQ(pocxp_change_value(0, mask, true), FGSTATUS_OK);

    // The text holds one character per link. A status is given only when all of them agree: "AAAA"
    // gives 0, while the mixture "A0A0" gives -1, as does an unknown character.
    const struct {
        const char* text;
        int status;
    } table[] = {{"AAAA", 0}, {"0000", 1}, {"TT", 2}, {"A0A0", -1}, {"----", -1}, {"", -1}};
    for (const auto& row : table)
        EXPECT_EQ(PoCXPOverallStatus(row.text, static_cast<uint32_t>(std::strlen(row.text))), row.status) << row.text;
}

}  // namespace
}  // namespace PowerOverCoaXPress_test
