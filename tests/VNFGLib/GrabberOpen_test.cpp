// Grabber open and close on the simulated demo board.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "OpenGrabberSupport.h"
#include "VNHWOpenClose.h"
#include "VNHWRegisters.h"
#include "VNTestFolder.h"
#include "grabber/GrabberInformation.h"
#include "parameters/ParameterApplyFilter.h"
#include "VNFGLibProjectOpen.h"
#include "device/VNFG_Device.h"

namespace GrabberOpen_test {
namespace {

using namespace FGLibTest;

bool NoGrabberRecord() {
    for (unsigned i = 0; i < VN_MAX_GRABBERS; ++i)
        if (FG_HANDLE_PTRS[i]) return false;
    return true;
}

// True when the hardware layer has board 0 closed: a fresh open of it works.
bool BoardClosed() {
    VNHWHANDLE board = INVALID_VNHWHANDLE;
    if (VNHW_Open(0, &board, false, 0) != HW_OK) return false;
    VNHW_Close(board);
    return true;
}


std::string Text(FGHANDLE handle, const char* name) {
    char text[256] = {};
    uint32_t size = sizeof text;
    EXPECT_EQ(VNFG_GetGrabberValueStringCopy(handle, name, text, &size), FGSTATUS_OK) << name;
    return text;
}

TEST(GrabberOpenRefusal, IndicesOutsideTheTableLeaveNoRecord) {
    PrepareServiceLessScan();
    EXPECT_EQ(VNFG_OpenEx(8, nullptr), INVALID_FGHANDLE);
    EXPECT_EQ(VNFG_OpenEx(-2, nullptr), INVALID_FGHANDLE);
    EXPECT_EQ(VNFG_OpenEx(1, nullptr), INVALID_FGHANDLE);  // the scan found one board
    EXPECT_TRUE(NoGrabberRecord());
}

TEST(GrabberOpenRefusal, ARejectedDescriptionUndoesTheOpenAndARetryStartsAfresh) {
    PrepareServiceLessScan();
    TakeCorruptedXmlDump(".xml");  // what an earlier case of the process left
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "XML_Parameters.SimulateCorruptedXML", 1);
    EXPECT_EQ(VNFG_OpenEx(0, nullptr), INVALID_FGHANDLE);
    EXPECT_EQ(TakeCorruptedXmlDump(".xml"), "") << "the grabber's description file is not copied";
    EXPECT_TRUE(NoGrabberRecord());
    EXPECT_TRUE(BoardClosed());

    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "XML_Parameters.SimulateCorruptedXML", 0);
    EXPECT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
}

TEST(GrabberOpenRefusal, AProjectFileThatFailsFailsTheOpenAndLeavesNothing) {
    PrepareServiceLessScan();
    EXPECT_EQ(VNFG_OpenEx(0, "/nonexistent/project.fgprj"), INVALID_FGHANDLE);
    EXPECT_TRUE(NoGrabberRecord());
    EXPECT_TRUE(BoardClosed());
}

// A project file refused once the grabber is open: the open fails and leaves
// its reason, naming the file, under the handle it would have returned; the
// next open of the index forgets it.
TEST(GrabberOpenRefusal, AProjectFileRefusedAtOpenLeavesItsReasonUnderTheGrabbersHandle) {
    PrepareServiceLessScan();
    const std::string folder = VNTest::FreshFolder();
    ASSERT_FALSE(folder.empty());
    // Deeper than the JSON reader goes: it gives up with an exception.
    const std::string deep = R"({"Schema version": 2, "Parameters": {"Grabber": [)" + std::string(5000, '[') +
                             std::string(5000, ']') + "]}}";
    const struct {
        const char* name;
        const char* text;  // null: no file
        const char* reason;
    } cases[] = {
        {"deep.fgprj", deep.c_str(), "the text cannot be read as JSON: Exceeded stackLimit in readValue()."},
        {"wrong-type.fgprj", R"({"Schema version": 2, "Parameters": {"Grabber": [{"CameraDiscoveryDelay": "250"}]}})",
         R"(line 1, column 75: the value of "CameraDiscoveryDelay" is of a JSON type it cannot take)"},
        {"no-parameters.fgprj", R"({"Schema version": 2})", R"(No required "Parameters" value in values file)"},
        {"no-grabber.fgprj", R"({"Schema version": 2, "Parameters": {}})",
         R"("Grabber" in "Parameters" is not an array)"},
        {"missing.fgprj", nullptr, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        if (c.text != nullptr) std::ofstream(path) << c.text;
        EXPECT_EQ(VNFG_OpenEx(0, path.c_str()), INVALID_FGHANDLE);
        EXPECT_TRUE(NoGrabberRecord());
        EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(kGrabber),
                  "Failed to load project file " + path + ": " + c.reason);
        // Only the grabber's own handle answers for the failed open.
        EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(kGrabber | 0x100), "Unknown frame grabber handle");
        EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(INVALID_FGHANDLE), "Unknown frame grabber handle");
    }
    ASSERT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
    EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(kGrabber), "");
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(kGrabber), "Unknown frame grabber handle");
}

// A program that read the project file opens the grabber with that text:
// it is applied in place of the file (changed since), and refused with the
// file's name.
TEST(GrabberOpenRefusal, TheProjectTextGivenIsAppliedInPlaceOfTheFile) {
    PrepareServiceLessScan();
    const std::string folder = VNTest::FreshFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/read.fgprj";
    std::ofstream(path) << R"({"Schema version": 2, "Parameters": {"Grabber": [{"CameraDiscoveryDelay": 250}]}})";
    const std::string read = R"({"Schema version": 2, "Parameters": {"Grabber": [{"CameraDiscoveryDelay": 400}]}})";
    ASSERT_EQ(OpenGrabberWithProjectText(0, path, read), kGrabber);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CameraDiscoveryDelay"), 400);
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
    const struct {
        const char* text;
        const char* reason;
    } refused[] = {{"{", ": line 1, column 2: "}, {"", ": the file is empty"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OpenGrabberWithProjectText(0, path, c.text), INVALID_FGHANDLE);
        EXPECT_TRUE(NoGrabberRecord());
        const std::string reason = VNFG_GetGrabberLastErrorDescription(kGrabber);
        EXPECT_EQ(reason.rfind("Failed to load project file " + path + c.reason, 0), 0u) << reason;
    }
}

TEST(GrabberOpenIndex, MinusOneInitialisesAndOpensTheFirstBoardWithoutAScan) {
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
    // As in a process that has not scanned the boards.
    for (unsigned i = 0; i < VN_MAX_GRABBERS; ++i) DEVICES_INFO[i] = INVALID_DEVICE_ID;
    EXPECT_EQ(VNFG_OpenEx(-1, nullptr), kGrabber);
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
}

using GrabberOpenAndClose = OpenGrabber;

TEST_F(GrabberOpenAndClose, ASecondOpenReturnsTheHandleWithoutReloading) {
    const GenApi::CNodeMapRef* map = Record().nodes.primary.get();
    const FG_HANDLE_INFO* record = &Record();
    EXPECT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
    EXPECT_EQ(&Record(), record);
    EXPECT_EQ(Record().nodes.primary.get(), map);
}

TEST_F(GrabberOpenAndClose, CloseReleasesTheHandleOnce) {
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_Close(0), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_Close(INVALID_FGHANDLE), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(kGrabber), "Unknown frame grabber handle");
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask"), INT64_MAX);
    EXPECT_TRUE(NoGrabberRecord());
    EXPECT_TRUE(BoardClosed());
    // The index opens again.
    EXPECT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
}

TEST_F(GrabberOpenAndClose, OpenWritesTheDeviceAndCapabilityFeatures) {
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask"), 255);
    EXPECT_EQ(Text(kGrabber, "DeviceStatus"), "Ok");
    EXPECT_EQ(Text(kGrabber, "DeviceSoftwareStatus"), "Ok");
    const int64_t software = VNFG_GetGrabberValueInt(kGrabber, "SWCapable_AllBits");
    ASSERT_NE(software, INT64_MAX);
    EXPECT_NE(software & (int64_t{1} << 61), 0);  // a CoaXPress grabber
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "FW_Dma_Capable_AllBits"),
              static_cast<int64_t>(Record().device->HardwareInfo().dmaCapabilities));
    EXPECT_EQ(Text(kGrabber, "DeviceSerialNumber"), std::to_string(Record().info.serialNumber));
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "MaxCameras"), Record().info.maxCameras);
    // The simulated board sits in a slot that gives it the link it is built
    // for (a 4-lane link of the second generation): the link and the link it
    // needs for its full bandwidth agree, so no reduced bandwidth is reported.
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "DevicePciGeneration"), 2);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "DevicePciLanes"), 4);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "DevicePciGenerationMin"), 2);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "DevicePciLanesMin"), 4);
}

// A program that lists "Deinterlacing" among the custom GenICam parameters
// sees it among the software capabilities of every grabber it opens then.
TEST_F(GrabberOpenAndClose, ACustomDeinterlacingParameterIsASoftwareCapability) {
    struct Forget {
        ~Forget() { CustomGenICamParameters().erase("Deinterlacing"); }
    } forget;
    const int64_t deinterlacing = int64_t{1} << 4;
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "SWCapable_AllBits") & deinterlacing, 0);
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "no longer listed");
        if (listed)
            CustomGenICamParameters().insert("Deinterlacing");
        else
            CustomGenICamParameters().erase("Deinterlacing");
        ASSERT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
        ASSERT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
        const int64_t software = VNFG_GetGrabberValueInt(kGrabber, "SWCapable_AllBits");
        EXPECT_EQ(software & deinterlacing, listed ? deinterlacing : 0);
        EXPECT_NE(software & (int64_t{1} << 61), 0) << "the other bits stay";
    }
}

TEST_F(GrabberOpenAndClose, AVirtualDeviceGetsTheVirtualThresholds) {
    const char* const features[4] = {"DeviceTemperatureExitWarningThreshold", "DeviceTemperatureWarningThreshold",
                                     "DeviceTemperatureExitCriticalThreshold", "DeviceTemperatureCriticalThreshold"};
    const uint32_t expected[4] = {1075, 1090, 1095, 1100};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, features[i]), expected[i]) << features[i];
        EXPECT_EQ(Record().device->TemperatureThresholds()[i], expected[i]) << features[i];
    }
}

TEST_F(GrabberOpenAndClose, InformationCarriesTheBoardsFacts) {
    _fg_info info{};
    info.firmwareVersion = -1.0f;
    ASSERT_EQ(GetInfo(kGrabber, &info), FGSTATUS_OK);
    EXPECT_EQ(info.firmwareVersion, -1.0f);
    EXPECT_EQ(info.serialNumber, Record().info.serialNumber);
    EXPECT_EQ(info.pciGeneration, Record().info.pciGeneration);
    // The firmware version word of the board's identity registers (BAR 2):
    // major 3, minor 17.
    uint32_t version = 0x00030011;
    ASSERT_EQ(VNHW_RegisterWrite_blockEx(Record().hwHandle, 2, 0x500C, &version, sizeof version), HW_OK);
    info = _fg_info{};
    ASSERT_EQ(GetInfo(kGrabber, &info), FGSTATUS_OK);
    EXPECT_FLOAT_EQ(info.firmwareVersion, 3.017f);
    EXPECT_EQ(GetInfo(0, &info), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(GetInfo(0x20000, &info), FGSTATUS_UNKNOWN_HANDLE);
}

}  // namespace
}  // namespace GrabberOpen_test
