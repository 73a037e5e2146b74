// The frame-display call of applications.

#include <gtest/gtest.h>

#include <vector>

#include "FrameDisplay.h"

namespace FrameDisplay_test {
namespace {

// Builds display records by hand and checks the title made from them and the status returned for
// showing them. One record is reused through a test, so a check depends on the fields set before
// it. The second test expects a status for a bad record, not a crash.
TEST(FrameDisplay, TheTitleDescribesTheFrameAndTheUsersName) {
    std::vector<uint16_t> frame(6);
    VN_ShowFrameImage_DisplayParams p;
    p.pData = frame.data();
    p.nWidth = 3;
    p.nHeight = 2;
    p.nDepth = 2;
    p.nChannels = 1;
    EXPECT_EQ("VN_ShowFrameImage WxHxDxC: 3x2x2x1, User's image name: ", FrameDisplayTitle(p));
    EXPECT_EQ(FGSTATUS_OK, VN_ShowFrameImage(p));

    // The caller's record begins with the name; its own fields follow.
    struct Caller : VN_ShowFrameImage_UserParams {
        int own = 5;
    } caller;
    caller.pszImageName = "left camera";
    p.pUserParams = &caller;
    EXPECT_EQ("VN_ShowFrameImage WxHxDxC: 3x2x2x1, User's image name: left camera", FrameDisplayTitle(p));
    EXPECT_EQ(FGSTATUS_OK, VN_ShowFrameImage(p));
    // A null name gives the same title as having no user record at all.
    caller.pszImageName = nullptr;
    EXPECT_EQ("VN_ShowFrameImage WxHxDxC: 3x2x2x1, User's image name: ", FrameDisplayTitle(p));

    // The depth is taken modulo 8.
    p.nDepth = 10;
    // 10 modulo 8 is 2, the depth already used above for these six 16-bit samples.
    EXPECT_EQ(FGSTATUS_OK, VN_ShowFrameImage(p));
}

TEST(FrameDisplay, AFrameThatCannotBeWrappedIsRefused) {
    VN_ShowFrameImage_DisplayParams p;
    p.nWidth = 3;
    p.nHeight = 2;
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, VN_ShowFrameImage(p));  // no data
    uint8_t pixel = 0;
    p.pData = &pixel;
    p.nChannels = 0;
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, VN_ShowFrameImage(p));
}

}  // namespace
}  // namespace FrameDisplay_test
