// Per-link transceiver reset on the simulated CoaXPress frame grabber: a link
// held in reset has no synchronisation and locks again when released; the
// reset call pulses only the link asked for. The demo board has no such reset
// and is left alone.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DemoBoardTestSupport.h"
#include "cxp/SimHostIPCore.h"
#include "VNHWRegisters.h"
#include "cxp/SimCxpLinks.h"
#include "VNHWControllerAccess.h"

namespace LinkReset_test {
namespace {

constexpr uint32_t kStatusRegister = 8;
constexpr uint32_t kResetRegister = 0x401010;
constexpr uint32_t kLinks = 8;
constexpr uint32_t kCxpFrameGrabberPid = 0xFACE0400;

class LinkResetTest : public DemoBoardTest {
protected:
    // Bit n set when link n reads synchronised.
    uint32_t SynchronisedLinks() {
        uint32_t mask = 0;
        for (uint32_t link = 0; link < kLinks; ++link) {
            uint32_t status = 0;
            EXPECT_EQ(HW_OK, VNHW_ChannelControlRead(handle, link, kStatusRegister, &status));
            if ((status & 0x3) == 0x3) mask |= 1u << link;
        }
        return mask;
    }
};

TEST_F(LinkResetTest, DemoBoardLinksAreNotReset) {
    ASSERT_EQ(HW_OK, Open());
    auto links = SimCxpLinksOf(Sim());
    for (uint32_t link = 0; link < kLinks; ++link) links->Connect(link, std::make_shared<SimCxpCamera>(1), 0);
    ASSERT_EQ(HW_OK, VNHW_ResetLink(handle, 3));
    EXPECT_EQ(0xFFu, SynchronisedLinks());
}

TEST_F(LinkResetTest, OnlyTheResetLinkLosesSynchronisationOnEveryLink) {
    VNHW_DEVICES_INFO[kSlot].DevicePid = kCxpFrameGrabberPid;
    ASSERT_EQ(HW_OK, Open());
    auto links = SimCxpLinksOf(Sim());
    for (uint32_t link = 0; link < kLinks; ++link) links->Connect(link, std::make_shared<SimCxpCamera>(1), 0);
    auto core = SimHostIPCoreOf(Sim());
    ASSERT_NE(nullptr, core);
    ASSERT_EQ(0xFFu, SynchronisedLinks());
    for (uint32_t link = 0; link < kLinks; ++link) {
        SCOPED_TRACE(link);
        uint32_t held = ~(1u << link);
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite(handle, kResetRegister, &held, 1));
        EXPECT_EQ(0xFFu & ~(1u << link), SynchronisedLinks()) << "held in reset";
        uint32_t released = 0xFFFFFFFF;
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite(handle, kResetRegister, &released, 1));
        EXPECT_EQ(0xFFu, SynchronisedLinks()) << "a released link locks again without a restart";

        std::vector<uint32_t> before(kLinks);
        for (uint32_t k = 0; k < kLinks; ++k) before[k] = core->ResetCount(k);
        ASSERT_EQ(HW_OK, VNHW_ResetLink(handle, link));
        for (uint32_t k = 0; k < kLinks; ++k)
            EXPECT_EQ(before[k] + (k == link ? 1 : 0), core->ResetCount(k)) << "the reset pulses link " << link;
        EXPECT_EQ(0xFFu, SynchronisedLinks()) << "and leaves every link synchronised";
    }
}

}  // namespace
}  // namespace LinkReset_test
