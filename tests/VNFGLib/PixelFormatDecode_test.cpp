// Decoding a camera's PixelFormat enumeration into the library's pixel code.

#include <gtest/gtest.h>

#include "FGLibTestSupport.h"
#include "PixelFormatTestSupport.h"
#include "VNFGPixelFormat.h"
#include "VNHWLib/ControllerTestSupport.h"
#include "imageproc/PixelFormatDecode.h"
#include "records/CameraHandleCheck.h"
#include "records/Handles.h"

namespace PixelFormatDecode_test {
namespace {

using FGLibTest::ScopedGrabberRecord;
using PixelFormatTest::PixelFormatCamera;

struct DecodeCase {
    uint32_t cameraValue;
    int numeric;
    bool errorRecord;
};

TEST(PixelFormatDecode, NameFirstThenValueThenTheCamerasOwnValue) {
    const DecodeCase cases[] = {
        {0x010A0046, 0x0102, false},                       // "Mono10p" matches the CoaXPress row by name
        {0x0210001F, 0x0621, false},                       // "YUV422_8_UYVY" matches no lower-case name, but its value
        {0x0324, 0x0324, false},                           // a vendor's name for the CoaXPress Bayer RG 14-bit code
        {0x01080001, 0x0101, false},                       // "Mono8" is the CoaXPress row's name
        {0x81000001, static_cast<int>(0x81000001), true},  // the camera's own format
        {0x7777, 0x7777, false},                           // a value without entry: no symbolic name to look up
    };
    PixelFormatCamera camera;
    for (const DecodeCase& c : cases) {
        ControllerTest::LogRecords log("VNFGLib");
        camera.SetValue(c.cameraValue);
        _VIDEO_PIXELIF pif{};
        int numeric = -1, cameraValue = -1;
        EXPECT_EQ(0, VNLIB_DecodePixelFormat(camera.Node(), &pif, &numeric, &cameraValue));
        EXPECT_EQ(c.numeric, numeric) << std::hex << c.cameraValue;
        EXPECT_EQ(static_cast<int>(c.cameraValue), cameraValue);
        EXPECT_EQ(c.numeric & 0xFFFF, VNLIB_PixelIf_2_PixelFormatNumeric(&pif));
        EXPECT_EQ(c.errorRecord ? 1 : 0, log.Count("is not a known pixel format", Poco::Message::PRIO_ERROR))
            << std::hex << c.cameraValue;
    }
    // Mono10p as a pixel interface; the outputs are optional.
    camera.SetValue(0x010A0046);
    _VIDEO_PIXELIF pif{};
    EXPECT_EQ(0, VNLIB_DecodePixelFormat(camera.Node(), &pif, nullptr, nullptr));
    EXPECT_EQ(DATA_WIDTH_10BIT, pif.data_width);
    EXPECT_EQ(0, pif.data_subtype);
    EXPECT_EQ(DATA_TYPE_MONO, pif.data_type);
}

TEST(PixelFormatDecode, ACamerasOwnFormatPassesThroughAsSuccess) {
    PixelFormatCamera camera;
    camera.SetValue(0x81000001);
    _VIDEO_PIXELIF pif{};
    int numeric = 0;
    EXPECT_EQ(FGSTATUS_OK, DecodeCameraPixelFormat(camera.map._Ptr, &pif, &numeric, nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<int>(0x81000001), numeric);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&pif);
    EXPECT_EQ(0x01, bytes[0]);
    EXPECT_EQ(0x00, bytes[1]);
}

TEST(PixelFormatDecode, NodeMapsWithoutAPixelFormatEnumerationAreRefused) {
    int numeric = 0;
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, DecodeCameraPixelFormat(nullptr, nullptr, &numeric, nullptr, nullptr, nullptr));
    GenApi::CNodeMapRef integerOnly;
    integerOnly._LoadXMLFromString(vn_test::Description("<Integer Name=\"PixelFormat\"><Value>1</Value></Integer>"));
    EXPECT_EQ(FGSTATUS_INVALID_VALUE,
              DecodeCameraPixelFormat(integerOnly._Ptr, nullptr, &numeric, nullptr, nullptr, nullptr));
    GenApi::CNodeMapRef none;
    none._LoadXMLFromString(vn_test::Description("<Integer Name=\"Width\"><Value>1</Value></Integer>"));
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, DecodeCameraPixelFormat(none._Ptr, nullptr, &numeric, nullptr, nullptr, nullptr));
}

// A register that cannot be read raises a GenICam exception, kept as the
// grabber's last error.
TEST(PixelFormatDecode, GenICamExceptionsBecomeTheLastError) {
    PixelFormatCamera camera;
    camera.port.memory.resize(2);
    camera.map._InvalidateNodes();
    std::string lastError, lastErrorFull;
    EXPECT_EQ(FGSTATUS_GENICAM_EXCEPTION,
              DecodeCameraPixelFormat(camera.map._Ptr, nullptr, nullptr, nullptr, &lastError, &lastErrorFull));
    EXPECT_NE(std::string::npos, lastError.find("address outside the test memory")) << lastError;
    EXPECT_NE(std::string::npos, lastErrorFull.find(lastError)) << lastErrorFull;
}

TEST(CameraHandleCheck, RefusesWhatNamesNoOpenConnectedCamera) {
    ScopedGrabberRecord grabber(0, 4);
    FG_CAMERA_INTERNAL_INFO& camera = grabber.record().cameras[1];
    camera.cameraHandle = MakeCameraHandle(0, 1);
    CheckedCamera checked;
    const struct {
        uint32_t handle;
        bool opened;
        uint32_t connectionLost;
        FGSTATUS status;
    } rows[] = {
        {0, true, 0, FGSTATUS_UNKNOWN_HANDLE},
        {0xFFFFFFFF, true, 0, FGSTATUS_UNKNOWN_HANDLE},
        {0x10000, true, 0, FGSTATUS_UNKNOWN_HANDLE},  // the grabber itself
        {0x10500, true, 0, FGSTATUS_UNKNOWN_HANDLE},  // camera 4 of a grabber with 4
        {0x10100, true, 0, FGSTATUS_UNKNOWN_HANDLE},  // a record without camera
        {0x20200, true, 0, FGSTATUS_UNKNOWN_HANDLE},  // a grabber that is not open
        {0x10200, false, 0, FGSTATUS_CAMERA_NOT_OPENED},
        {0x10200, true, 1, FGSTATUS_CAMERA_NOT_CONNECTED},
        {0x10201, true, 0, FGSTATUS_OK},  // a stream handle of the camera
    };
    for (const auto& row : rows) {
        camera.opened = row.opened;
        camera.connectionLost = row.connectionLost;
        EXPECT_EQ(row.status, CheckOpenCamera(row.handle, &checked)) << std::hex << row.handle;
    }
    EXPECT_EQ(&camera, checked.camera);
    EXPECT_EQ(1u, checked.cameraIndex);
    // An open camera without node map has no PixelFormat to decode.
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, VNFG_DecodePixelFormat(0x10200, nullptr, nullptr, nullptr));
    camera.opened = false;
    EXPECT_EQ(FGSTATUS_CAMERA_NOT_OPENED, VNFG_DecodePixelFormat(0x10200, nullptr, nullptr, nullptr));
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNFG_DecodePixelFormat(0x10500, nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace PixelFormatDecode_test
