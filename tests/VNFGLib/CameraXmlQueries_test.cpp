// A camera's XML handed to the application: from the copy the open kept
// (cached) and, without one, read from the camera; the sizes each call
// reports and its refusals.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AcquisitionSupport.h"
#include "VNFGLibXml.h"
#include "VNTestProcess.h"

namespace CameraXmlQueries_test {
namespace {

using namespace AcquisitionTest;
using CameraXml = DemoCamera;

// A file that cannot be opened gives an empty string rather than an error, so a caller comparing
// against it must first know that its other side is not empty.
std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Both calls serve the same kept string of N characters but count differently: VNFG_GetXML reports
// N + 1, VNFG_CameraGetXML reports N.
TEST_F(CameraXml, TheCachedXmlIsHandedOverWithItsSizes) {
    const std::string& cached = Camera().xmlContent;
    ASSERT_FALSE(cached.empty()) << "the open keeps the description it read";
    EXPECT_EQ(cached, FileText(kDemoXml));

    char* data = nullptr;
    uint64_t size = 0;
    // Starts at a value other than 0, so the later check for 0 shows that the call wrote it.
    uint8_t zipped = 0xFF;
    ASSERT_EQ(VNFG_GetXML(kCamera, &data, &size, &zipped), FGSTATUS_OK);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, cached.size() + 1) << "with its terminator";
    EXPECT_EQ(data[cached.size()], '\0');
    EXPECT_EQ(std::string(data), cached);
    EXPECT_EQ(zipped, 0);
    // The call allocated this block and the caller owns it; it is released with free, not delete.
    std::free(data);

    uint64_t needed = 0;
    EXPECT_EQ(VNFG_CameraGetXML(kCamera, nullptr, &zipped, &needed), FGSTATUS_OK) << "a size query";
    EXPECT_EQ(needed, cached.size());
    std::vector<char> small(16, 'x');
    // The size goes both ways: capacity in, full size out. Here 16 goes in and the length of the
    // XML comes back with FGSTATUS_OK, so only comparing the sizes tells a caller that nothing was
    // copied.
    uint64_t given = small.size();
    EXPECT_EQ(VNFG_CameraGetXML(kCamera, small.data(), &zipped, &given), FGSTATUS_OK);
    EXPECT_EQ(given, cached.size());
    EXPECT_EQ(std::string(small.data(), small.size()), std::string(16, 'x')) << "a short buffer receives nothing";
    std::vector<char> buffer(cached.size());
    given = buffer.size();
    ASSERT_EQ(VNFG_CameraGetXML(kCamera, buffer.data(), &zipped, &given), FGSTATUS_OK);
    // No terminator was copied, so the length is passed explicitly; reading the buffer as a C
    // string would run past its end.
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), cached);
}

// With the beta setting "VNFGLib.CameraGetXMLDataMethod2802" at 0 (read once
// per process, so this runs in a process of its own) the kept copy is counted
// and copied with its terminator.
using CameraXmlWithTerminator = DemoCamera;

TEST_F(CameraXmlWithTerminator, TheKeptCopyIsCountedAndCopiedWithItsTerminator) {
    VN_TEST_OWN_PROCESS();
    SetSetting<uint32_t>(VNSettings::FT_BETA, "VNFGLib.CameraGetXMLDataMethod2802", 0);
    const std::string& cached = Camera().xmlContent;
    ASSERT_FALSE(cached.empty());
    uint8_t zipped = 0xFF;
    uint64_t needed = 0;
    EXPECT_EQ(VNFG_CameraGetXML(kCamera, nullptr, &zipped, &needed), FGSTATUS_OK) << "a size query";
    EXPECT_EQ(needed, cached.size() + 1);
    std::vector<char> buffer(cached.size() + 1, 'x');
    // States one byte less than the vector really holds, so a copy made despite the short capacity
    // would show in the buffer without overrunning it.
    uint64_t given = cached.size();
    EXPECT_EQ(VNFG_CameraGetXML(kCamera, buffer.data(), &zipped, &given), FGSTATUS_OK);
    EXPECT_EQ(given, cached.size() + 1);
    EXPECT_EQ(buffer[0], 'x') << "a buffer without room for the terminator receives nothing";
    given = buffer.size();
    ASSERT_EQ(VNFG_CameraGetXML(kCamera, buffer.data(), &zipped, &given), FGSTATUS_OK);
    EXPECT_EQ(given, cached.size() + 1);
    EXPECT_EQ(buffer.back(), '\0');
    EXPECT_EQ(std::string(buffer.data()), cached);
    EXPECT_EQ(zipped, 0);
    SetSetting<uint32_t>(VNSettings::FT_BETA, "VNFGLib.CameraGetXMLDataMethod2802", 1);
}

// Without a kept copy the XML is read where the camera's description lies
// (here the file that overrides every camera's own): a short buffer then
// learns the size and gets FGSTATUS_BUFFER_TOO_SMALL.
TEST_F(CameraXml, WithoutACopyTheXmlIsReadFromItsSource) {
    // Must be a copy, not a reference as in the other tests: the next line clears the original,
    // and comparing against an empty string would prove nothing.
    const std::string expected = Camera().xmlContent;
    Camera().xmlContent.clear();
    SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath", kDemoXml);
    uint8_t zipped = 0xFF;
    uint64_t given = 16;
    std::vector<char> small(16);
    ASSERT_EQ(VNFG_CameraGetXML(kCamera, small.data(), &zipped, &given), FGSTATUS_BUFFER_TOO_SMALL);
    ASSERT_GT(given, 16u);
    std::vector<char> buffer(given);
    // With a kept copy the same null buffer is a valid size query; here it is refused, so the size
    // has to come from the short-buffer call above. The next call takes its capacity from the same
    // variable, without a reset.
    EXPECT_EQ(VNFG_CameraGetXML(kCamera, nullptr, &zipped, &given), FGSTATUS_INVALID_VALUE) << "no buffer";
    ASSERT_EQ(VNFG_CameraGetXML(kCamera, buffer.data(), &zipped, &given), FGSTATUS_OK);
    EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);

    char* data = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(VNFG_GetXML(kCamera, &data, &size, &zipped), FGSTATUS_OK);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, expected.size()), expected);
    std::free(data);
    SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath", "");
}

TEST_F(CameraXml, CallsRefuseWhatNamesNoOpenCamera) {
    char* data = nullptr;
    uint64_t size = 0;
    uint8_t zipped = 0;
    EXPECT_EQ(VNFG_GetXML(0x10900, &data, &size, &zipped), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_CameraGetXML(0x30100, nullptr, &zipped, &size), FGSTATUS_UNKNOWN_HANDLE);
    // A null buffer alone is accepted for this open camera, so the refusal here comes from the
    // missing zipped pointer.
    EXPECT_EQ(VNFG_CameraGetXML(kCamera, nullptr, nullptr, &size), FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(VNFG_GetXML(kCamera, nullptr, &size, &zipped), FGSTATUS_INVALID_VALUE);
    // Closing comes last because the two checks above need an open camera. A handle that is known
    // but closed gets its own status, distinct from FGSTATUS_UNKNOWN_HANDLE.
    ASSERT_EQ(VNFG_CameraClose(kCamera), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetXML(kCamera, &data, &size, &zipped), FGSTATUS_CAMERA_NOT_OPENED);
    // Refused calls leave the pointer untouched, so there is nothing to free.
    EXPECT_EQ(data, nullptr);
}

}  // namespace
}  // namespace CameraXmlQueries_test
