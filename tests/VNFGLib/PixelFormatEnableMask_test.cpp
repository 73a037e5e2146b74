// The grabber's pixel-format transformation mask for a camera pixel format.

#include <gtest/gtest.h>

#include "PixelFormatTestSupport.h"
#include "VNFGPixelFormat.h"
#include "VNHWLib/ControllerTestSupport.h"
#include "imageproc/PixelFormatEnableMask.h"

namespace PixelFormatEnableMask_test {
namespace {

using PixelFormatTest::RecordingAccess;
using Writes = std::vector<std::string>;

// By the handle layout this is camera 0 of grabber 0. The tests with a RecordingAccess only hand
// it through.
constexpr CAMHANDLE kCamera = 0x10100;

// The list row of 0x010C0006 is named mono12Packed, and its name cut after the depth, mono12,
// selects the entry. PixelFormat is then written as the number 0, after the mask.
TEST(PixelFormatEnableMask, SelectsTheEntryOfTheFormatsDepthName) {
    RecordingAccess access;
    EXPECT_EQ(FGSTATUS_OK, SetPixelFormatEnableMask(access, kCamera, 0x010C0006));  // Mono12Packed
    EXPECT_EQ((Writes{"PixelIFTransformEnable=mono12", "PixelFormat=#0"}), access.writes);
    // A value with a row of its own must not cost a decoding of the camera's format.
    EXPECT_EQ(0, access.decodes);
}

// Mono12p is a value the list does not hold: the camera's format decides.
TEST(PixelFormatEnableMask, AnUnknownValueFallsBackToTheCamerasFormat) {
    RecordingAccess access;
    // The code the fake camera decodes to; 0x0103 is named mono12, hence the same entry as for
    // Mono12Packed.
    access.numeric = 0x0103;
    EXPECT_EQ(FGSTATUS_OK, SetPixelFormatEnableMask(access, kCamera, 0x010C0047));
    EXPECT_EQ(1, access.decodes);
    EXPECT_EQ((Writes{"PixelIFTransformEnable=mono12", "PixelFormat=#0"}), access.writes);
}

// The name is found but the grabber has no such entry. The failed selection is followed by a
// clearing write, and PixelFormat stays untouched.
TEST(PixelFormatEnableMask, AFormatWithoutEntryEndsWithTheMaskCleared) {
    RecordingAccess access;
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, SetPixelFormatEnableMask(access, kCamera, 0x02100032));  // YUV422_8
    EXPECT_EQ((Writes{"PixelIFTransformEnable=yuv422_8", "PixelIFTransformEnable=#0"}), access.writes);
}

TEST(PixelFormatEnableMask, ACameraFormatWithoutNameClearsTheMask) {
    ControllerTest::LogRecords log("VNFGLib");
    RecordingAccess access;
    // Neither the requested 0x7FFFFFFF nor this decoded value has a name, so the mask is cleared.
    // That still counts as success, and the warning shows the camera's value, not the requested
    // one.
    access.numeric = static_cast<int>(0x81000001);
    EXPECT_EQ(FGSTATUS_OK, SetPixelFormatEnableMask(access, kCamera, 0x7FFFFFFF));
    EXPECT_EQ((Writes{"PixelIFTransformEnable=#0", "PixelFormat=#0"}), access.writes);
    EXPECT_EQ(1, log.Count("No suitabe transformation was found for requested PixelFormat: 0x81000001",
                           Poco::Message::PRIO_WARNING));
}

TEST(PixelFormatEnableMask, AFailedDecodingIsReturned) {
    ControllerTest::LogRecords log("VNFGLib");
    RecordingAccess access;
    // The mask is cleared before the decoding status is returned, and PixelFormat is not written.
    access.decodeStatus = FGSTATUS_CAMERA_NOT_OPENED;
    EXPECT_EQ(FGSTATUS_CAMERA_NOT_OPENED, SetPixelFormatEnableMask(access, kCamera, 0x7FFFFFFF));
    EXPECT_EQ((Writes{"PixelIFTransformEnable=#0"}), access.writes);
    EXPECT_EQ(1,
              log.Count("Unable to decode Camera PixelFormat and set it to Frame Grabber", Poco::Message::PRIO_ERROR));
}

// The library's own mask reports that it could not be set for a camera whose
// grabber is not open.
TEST(PixelFormatEnableMask, TheLibraryCallNeverPretendsSuccess) {
    EXPECT_NE(FGSTATUS_OK, SetGrabberPixelFormatEnableMask(kCamera, 0x010C0006));
}

}  // namespace
}  // namespace PixelFormatEnableMask_test
