// Showing a frame of an open camera.

#include <gtest/gtest.h>

#include <vector>

#include "PixelFormatTestSupport.h"
#include "VNFGImageProc.h"
#include "VNHWLib/ControllerTestSupport.h"
#include "imageproc/CameraFrameDisplay.h"

namespace CameraFrameDisplay_test {
namespace {

using PixelFormatTest::RecordingAccess;

// Runs ShowCameraFrame on a 4x2 frame without a real camera. The fixture's access object supplies
// the pixel format number, the Width and Height values and the decode status, and each test varies
// one of these. The returned status is then compared with the expected one, mostly together with
// the records the call left in the log. The fixture's log collects over a whole test, so its
// counts are totals.
constexpr CAMHANDLE kCamera = 0x10100;

class CameraFrameDisplay : public ::testing::Test {
protected:
    CameraFrameDisplay() { m_access.cameraValues = {{"Width", 4}, {"Height", 2}}; }

    FGSTATUS Show(int numeric) {
        m_access.numeric = numeric;
        return ShowCameraFrame(m_access, m_frame.data(), kCamera, nullptr);
    }

    RecordingAccess m_access;
    // Eight bytes for each of the 4 x 2 pixels, 64 in all, whichever format a test picks.
    std::vector<unsigned char> m_frame = std::vector<unsigned char>(4 * 2 * 8);
    ControllerTest::LogRecords m_log{"VNFGLib"};
};

TEST_F(CameraFrameDisplay, PixelFormatsTheDisplayTakes) {
    for (int numeric : {0x0101, 0x0105, 0x0341, 0x0401, 0x0505, 0x0621, 0x0711, 0x0835, 0x0001})
        EXPECT_EQ(FGSTATUS_OK, Show(numeric)) << std::hex << numeric;
    // One record for each of the nine formats above.
    EXPECT_EQ(9, m_log.Count("Passing control to VN_ShowFrameImage(displayParams)", Poco::Message::PRIO_INFORMATION));
    EXPECT_EQ(9, m_log.Count("Image size (WxH): 4x2", Poco::Message::PRIO_INFORMATION));
}

TEST_F(CameraFrameDisplay, PixelFormatsTheDisplayRefuses) {
    // The number holds the type in its high byte, then a subtype digit and a depth digit. 0x0641
    // is type 6, subtype 4, depth 1 and fails on the subtype, with a status of its own.
    const struct {
        int numeric;
        FGSTATUS status;
        const char* record;
    } rows[] = {
        {0x0103, FGSTATUS_INVALID_VALUE, "Unsupported data width 12"},
        {0x0102, FGSTATUS_INVALID_VALUE, "Unsupported data width 10"},
        {0x0314, FGSTATUS_INVALID_VALUE, "Unsupported data width 14"},
        {0x0100, FGSTATUS_INVALID_VALUE, "Unsupported data width"},
        {0x0106, FGSTATUS_INVALID_VALUE, "Unsupported data width"},  // no such width
        {0x0641, FGSTATUS_CONFIG_NOT_LOADED, "Invalid VIDEO_DATA_SUBTYPE 0x4 in PixelFormat"},
        {0x0901, FGSTATUS_INVALID_VALUE, "Unsupported data type"},
    };
    for (const auto& row : rows) {
        // A fresh log for each row keeps the count at 1; two rows expect the same "Unsupported
        // data width" text.
        ControllerTest::LogRecords log("VNFGLib");
        EXPECT_EQ(row.status, Show(row.numeric)) << std::hex << row.numeric;
        EXPECT_EQ(1, log.Count(row.record, Poco::Message::PRIO_ERROR)) << std::hex << row.numeric;
    }
}

TEST_F(CameraFrameDisplay, UnreadableSizesAndFailedDecodingsAreRefused) {
    m_access.cameraValues.erase("Height");
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, Show(0x0101));
    EXPECT_EQ(1, m_log.Count("Couldn't retrive parameter 'Height'", Poco::Message::PRIO_ERROR));
    m_access.cameraValues.clear();
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, Show(0x0101));
    EXPECT_EQ(1, m_log.Count("Couldn't retrive parameter 'Width'", Poco::Message::PRIO_ERROR));
    // Neither call above got as far as decoding: the sizes are needed first.
    EXPECT_EQ(0, m_access.decodes);

    m_access.cameraValues = {{"Width", 4}, {"Height", 2}};
    // With both sizes back, the decoder's failure is the one left, and its status is returned
    // unchanged.
    m_access.decodeStatus = FGSTATUS_GENICAM_EXCEPTION;
    EXPECT_EQ(FGSTATUS_GENICAM_EXCEPTION, Show(0x0101));
}

// The library's own display cannot size a frame of a camera whose grabber is
// not open.
TEST_F(CameraFrameDisplay, TheLibraryCallRefusesWhatItCannotRead) {
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, VN_ShowFrameImage(m_frame.data(), kCamera, nullptr));
}

}  // namespace
}  // namespace CameraFrameDisplay_test
