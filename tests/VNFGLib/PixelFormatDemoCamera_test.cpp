// The pixel-format calls of an open camera through the library's own feature
// calls: the demo grabber (no service) with its first demo camera, whose
// PixelFormat enumeration holds CoaXPress codes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FGLibTestSupport.h"
#include "VNFGLib.h"
#include "VNFGLibCamera.h"
#include "VNFGLibParameters.h"
#include "VNHWLib/ControllerTestSupport.h"

namespace PixelFormatDemoCamera_test {
namespace {

using namespace FGLibTest;

// The grabber description's PixelIFTransformEnable entry "mono12".
constexpr int64_t kMono12TransformEntry = 16973825;

class PixelFormatDemoCamera : public ::testing::Test {
protected:
    void SetUp() override {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath", "");
        unsigned ids[8] = {};
        ASSERT_GE(VNFG_Scan(ids, 8), 1);
        m_grabber = VNFG_OpenEx(0, nullptr);
        ASSERT_EQ(m_grabber, 0x10000u);
        CAMHANDLE cameras[16] = {};
        int count = 16;
        ASSERT_EQ(VNFG_CameraScan(m_grabber, cameras, &count), FGSTATUS_OK);
        ASSERT_GE(count, 1);
        m_camera = cameras[0];
        const std::string xml = std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml";
        ASSERT_EQ(VNFG_CameraOpen2(m_camera, xml.c_str()), FGSTATUS_OK);
    }
    void TearDown() override { VNFG_Close(m_grabber); }

    void SetCameraFormat(int64_t code) {
        ASSERT_EQ(VNFG_SetCameraValueInt(m_camera, "PixelFormat", code), FGSTATUS_OK);
    }

    FGHANDLE m_grabber = 0;
    CAMHANDLE m_camera = 0;
};

TEST_F(PixelFormatDemoCamera, DecodesTheCamerasPixelFormat) {
    const struct {
        int64_t code;
        uint8_t width, type;
    } rows[] = {{0x0101, DATA_WIDTH_8BIT, DATA_TYPE_MONO},
                {0x0103, DATA_WIDTH_12BIT, DATA_TYPE_MONO},
                {0x0401, DATA_WIDTH_8BIT, DATA_TYPE_RGB}};
    for (const auto& row : rows) {
        SetCameraFormat(row.code);
        _VIDEO_PIXELIF pif{};
        int numeric = -1, cameraValue = -1;
        ASSERT_EQ(VNFG_DecodePixelFormat(m_camera, &pif, &numeric, &cameraValue), FGSTATUS_OK);
        EXPECT_EQ(numeric, row.code);
        EXPECT_EQ(cameraValue, row.code);
        EXPECT_EQ(pif.data_width, row.width) << std::hex << row.code;
        EXPECT_EQ(pif.data_type, row.type) << std::hex << row.code;
    }
    EXPECT_EQ(VNFG_DecodePixelFormat(m_grabber, nullptr, nullptr, nullptr), FGSTATUS_UNKNOWN_HANDLE);
    ASSERT_EQ(VNFG_CameraClose(m_camera), FGSTATUS_OK);
    EXPECT_EQ(VNFG_DecodePixelFormat(m_camera, nullptr, nullptr, nullptr), FGSTATUS_CAMERA_NOT_OPENED);
}

// The frame is sized by the camera's Width and Height (1280 x 720 in the
// demo table); only 8- and 16-bit samples can be shown.
TEST_F(PixelFormatDemoCamera, ShowsFramesOfEightAndSixteenBitFormatsOnly) {
    std::vector<unsigned char> frame(1280 * 720 * 4 * 2);
    const struct {
        int64_t code;
        FGSTATUS status;
        const char* record;
        Poco::Message::Priority priority;
    } rows[] = {
        {0x0101, FGSTATUS_OK, "Image size (WxH): 1280x720", Poco::Message::PRIO_INFORMATION},
        {0x0105, FGSTATUS_OK, "Passing control to VN_ShowFrameImage(displayParams)", Poco::Message::PRIO_INFORMATION},
        {0x0501, FGSTATUS_OK, "Passing control to VN_ShowFrameImage(displayParams)", Poco::Message::PRIO_INFORMATION},
        {0x0103, FGSTATUS_INVALID_VALUE, "Unsupported data width 12", Poco::Message::PRIO_ERROR}};
    for (const auto& row : rows) {
        SetCameraFormat(row.code);
        ControllerTest::LogRecords log("VNFGLib");
        EXPECT_EQ(VN_ShowFrameImage(frame.data(), m_camera, nullptr), row.status) << std::hex << row.code;
        EXPECT_EQ(log.Count(row.record, row.priority), 1) << row.record;
    }
}

// Mono12Packed names the entry mono12 by value; Mono12p is a value the list
// lacks, so the camera's own format (Mono12) decides; YUV 4:2:2 has no entry.
TEST_F(PixelFormatDemoCamera, SetsTheGrabbersTransformationMask) {
    SetCameraFormat(0x0103);
    ASSERT_EQ(SetGrabberPixelFormatEnableMask(m_camera, 0x010C0006), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(m_camera, "PixelIFTransformEnable"), kMono12TransformEntry);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(m_camera, "PixelFormat"), 0) << "Normal";

    ASSERT_EQ(VNFG_SetGrabberValueEnum_ByValueName(m_camera, "PixelIFTransformEnable", "mono8"), FGSTATUS_OK);
    ASSERT_EQ(SetGrabberPixelFormatEnableMask(m_camera, 0x010C0047), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(m_camera, "PixelIFTransformEnable"), kMono12TransformEntry);

    EXPECT_NE(SetGrabberPixelFormatEnableMask(m_camera, 0x02100032), FGSTATUS_OK);
}

}  // namespace
}  // namespace PixelFormatDemoCamera_test
