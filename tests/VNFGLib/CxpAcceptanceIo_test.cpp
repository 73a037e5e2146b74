// The acceptance test's I/O line check on the simulated CoaXPress grabber: the lines its description
// offers (Line0 to Line15) are driven through the grabber's line features against the board's
// loop-back fixture; the pairs whose first line the description does not offer pass untested.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CxpGrabberTestSupport.h"
#include "blocks/SimIoLineBlock.h"
#include "VNFGLibATP.h"

namespace CxpAcceptanceIo_test {
namespace {

using namespace CxpGrabberTest;

class CxpAcceptanceIo : public CxpGrabber {
protected:
    void SetUp() override {
        CxpGrabber::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        lines = SimIoLineBlockOf(Sim());
        ASSERT_TRUE(lines);
    }

    std::shared_ptr<SimIoLineBlock> lines;
};

TEST_F(CxpAcceptanceIo, BrokenLinesFailTheirPair) {
    uint64_t mask = 0;
    EXPECT_EQ(FGSTATUS_UNKNOWN_ERROR, VNFG_ATP_io_check(kGrabber, &mask)) << "no fixture: the inputs stay low";
    EXPECT_EQ(1ull << 12 | 1ull << 13, mask);

    struct Case {
        std::vector<uint32_t> broken;
        FGSTATUS status;
        uint64_t mask;
    };
    const Case cases[] = {
        {{}, FGSTATUS_OK, 0},
        {{13}, FGSTATUS_UNKNOWN_ERROR, 1ull << 13},
        {{14}, FGSTATUS_UNKNOWN_ERROR, 1ull << 12},
        {{12, 15}, FGSTATUS_UNKNOWN_ERROR, 1ull << 12 | 1ull << 13},
        {{0, 8, 21}, FGSTATUS_OK, 0},  // their pairs start on lines the grabber does not offer
    };
    for (const Case& c : cases) {
        lines->PlugLoopbackFixture();
        for (uint32_t line : c.broken) lines->BreakLine(line);
        mask = ~0ull;
        const std::string broken = ::testing::PrintToString(c.broken);
        EXPECT_EQ(c.status, VNFG_ATP_io_check(kGrabber, &mask)) << broken;
        EXPECT_EQ(c.mask, mask) << broken;
    }
}

TEST_F(CxpAcceptanceIo, RefusesHandlesOfNoOpenGrabber) {
    lines->PlugLoopbackFixture();
    uint64_t mask = 0x55;
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNFG_ATP_io_check(0, &mask));
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNFG_ATP_io_check(0xFFFFFFFF, &mask));
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNFG_ATP_io_check(0x20000, &mask));
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNFG_ATP_TESSARO_io_check(0x20000, 0x20100, &mask));
    EXPECT_EQ(0x55u, mask) << "left as it was";
    EXPECT_EQ(FGSTATUS_OK, VNFG_ATP_io_check(kGrabber, nullptr)) << "the mask is optional";
}

}  // namespace
}  // namespace CxpAcceptanceIo_test
