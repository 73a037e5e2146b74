// Per-link transceiver reset on the simulated CoaXPress frame grabber: the
// link asked for loses synchronisation until it is restarted; the other
// links keep theirs. The demo board has no such reset and is left alone.

#include <gtest/gtest.h>

#include <memory>

#include "DemoBoardTestSupport.h"
#include "SimCxpLinks.h"
#include "VNHWControllerAccess.h"

namespace LinkReset_test {
namespace {

constexpr uint32_t kStatusRegister = 8;
constexpr uint32_t kRestartRegister = 0x1C;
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
    ASSERT_EQ(0xFFu, SynchronisedLinks());
    for (uint32_t link = 0; link < kLinks; ++link) {
        SCOPED_TRACE(link);
        ASSERT_EQ(HW_OK, VNHW_ResetLink(handle, link));
        EXPECT_EQ(0xFFu & ~(1u << link), SynchronisedLinks());
        ASSERT_EQ(HW_OK, VNHW_ChannelControlWrite(handle, link, kRestartRegister, 1));
        EXPECT_EQ(0xFFu, SynchronisedLinks()) << "a restart brings the link back";
    }
}

}  // namespace
}  // namespace LinkReset_test
