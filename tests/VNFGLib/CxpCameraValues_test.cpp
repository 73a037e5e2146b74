// Camera sections of a values file, applied to a camera discovered on the
// simulated CoaXPress grabber: at camera open, then once per section form.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CxpGrabberTestSupport.h"
#include "parameters/ConfigurationValues.h"

namespace CxpCameraValues_test {
namespace {

using namespace CxpGrabberTest;

// The tests read this register of the simulated camera directly, so a check sees what reached the
// camera and not what the library reports.
constexpr uint64_t kWidthRegister = 0x6000;

// The part of a history element that the tests compare, copied into plain strings so that whole
// vectors can be checked with EXPECT_EQ. The value is the selector's; the value the feature was
// set to is not kept.
struct HistoryEntry {
    std::string name, selector;
    int64_t value;
    bool operator==(const HistoryEntry& other) const {
        return name == other.name && selector == other.selector && value == other.value;
    }
};

// Keeps the order and number of the elements, so a comparison also fails on a repeated, missing or
// reordered entry.
std::vector<HistoryEntry> Entries(const VORN::NodesHistory& history) {
    std::vector<HistoryEntry> entries;
    for (const auto& element : history)
        entries.push_back({element.name.c_str(), element.selectorName.c_str(), element.selectorValue});
    return entries;
}

class CxpCameraValues : public CxpGrabber {
protected:
    // Stores a values file as the grabber's, applying its grabber section.
    FGSTATUS LoadValues(const std::string& text) {
        const std::string path = std::string(std::getenv("HOME")) + "/values.json";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the load below opens it. Each call overwrites the file of the call
        // before.
        std::ofstream(path) << text;
        // Drops the text left on the record by an earlier load, so that each table row starts from
        // its own file.
        Record().configurationFileText.clear();
        return LoadConfigurationValues(kGrabber, 255, path.c_str());
    }
    // The test must have assigned the camera before this is called.
    uint32_t Width() { return camera->Register(kWidthRegister); }
    std::vector<HistoryEntry> CameraHistory(CAMHANDLE handle) {
        VORN::NodesHistory history;
        EXPECT_EQ(VNFG_GetLoadedCameraConfigurationParameters(handle, history), FGSTATUS_OK);
        return Entries(history);
    }
    std::vector<HistoryEntry> GrabberHistory() {
        VORN::NodesHistory history;
        EXPECT_EQ(VNFG_GetLoadedGrabberConfigurationParameters(kGrabber, history), FGSTATUS_OK);
        return Entries(history);
    }

    // Shared with the board it is plugged into, so the test can preset and read registers while
    // the library uses the camera.
    std::shared_ptr<SimCxpCamera> camera;
};

TEST_F(CxpCameraValues, CameraSectionsApplyAtOpenAndByTheirSchema) {
    UseMonitor(false);
    camera = TwoLinkCamera("Valued Camera");
    Plug(0, camera);
    // The file has to be loaded before the camera is opened, because the open is what applies the
    // camera section. The two indexes carry different widths, so 1024 in the register shows that
    // section "0" was taken and 8 would show that "1" was.
    ASSERT_EQ(LoadValues(R"({"Schema version": 2, "Parameters": {
        "Cameras": {"CameraKeyType": 0, "0": [{"Width": 1024}], "1": [{"Width": 8}]},
        "Grabber": [{"CameraDiscoveryDelay": 400},
                    {"FramesPerStream": {"value": 6, "Selector": {"name": "CameraSelector", "value": 0}}}]}})"),
              FGSTATUS_OK);
    const CAMHANDLE handle = ScanOne();
    ASSERT_EQ(OpenCamera(handle), FGSTATUS_OK);
    EXPECT_EQ(Width(), 1024u) << "the section of camera index 0";
    EXPECT_EQ(CameraHistory(handle), (std::vector<HistoryEntry>{{"Width", "", 0}}));
    // The camera's grabber pass applies the per-camera grabber features only.
    EXPECT_EQ(GrabberHistory(), (std::vector<HistoryEntry>{{"FramesPerStream", "CameraSelector", 0}}));
    // Read through the camera's handle: the file sets 6 under CameraSelector 0, the index of this
    // camera.
    EXPECT_EQ(VNFG_GetGrabberValueInt(handle, "FramesPerStream"), 6);

    // Each row is loaded twice: first for the grabber, giving grabberStatus, then for the open
    // camera, giving status and width.
    const struct {
        const char* text;
        FGSTATUS status;
        uint32_t width;  // after the load; 77 is the value set before it
        // Stays FGSTATUS_OK for rows whose text is readable and whose fault lies in the camera
        // section alone, since the grabber pass does not report that. Even the width "wide" is
        // refused only by the camera pass.
        FGSTATUS grabberStatus = FGSTATUS_OK;
    } cases[] = {
        {R"({"Schema version": 1, "Parameters": {"Grabber": [], "Camera": [{"Width": 640}]}})", FGSTATUS_OK, 640},
        {R"({"Schema version": 2, "Parameters": {"Grabber": [], "Cameras": {"CameraKeyType": 1, "0": [{"Width": 5}]}}})",
         FGSTATUS_WRONG_SCHEMA_VERSION, 77},
        {R"({"Schema version": 2, "Parameters": {"Grabber": [], "Cameras": {"0": [{"Width": 5}]}}})",
         FGSTATUS_WRONG_SCHEMA_VERSION, 77},
        {R"({"Schema version": 2, "Parameters": {"Grabber": [], "Cameras": {"CameraKeyType": 0, "1": [{"Width": 5}]}}})",
         FGSTATUS_CAMERA_OR_GRABBER_SECTION_NOT_ARRAY, 77},
        {R"({"Schema version": 2, "Parameters": {"Grabber": [], "Cameras": {"CameraKeyType": 0, "0": {"Width": 5}}}})",
         FGSTATUS_CAMERA_OR_GRABBER_SECTION_NOT_ARRAY, 77},
        {R"({"Schema version": 3, "Parameters": {"Grabber": [], "Camera": [{"Width": 5}]}})",
         FGSTATUS_WRONG_SCHEMA_VERSION, 77},
        // A record without a value, or of a type its feature cannot take,
        // refuses the whole file: nothing of it is applied.
        {R"({"Schema version": 2, "Parameters": {"Grabber": [], "Cameras": {"CameraKeyType": 0,
            "0": [{"Width": 32}, {"Width": null}]}}})",
         FGSTATUS_INVALID_VALUES_FILE, 77, FGSTATUS_INVALID_VALUES_FILE},
        {R"({"Schema version": 2, "Parameters": {"Grabber": [], "Cameras": {"CameraKeyType": 0,
            "0": [{"Width": 32}, {"Width": {"type": "int"}}]}}})",
         FGSTATUS_INVALID_VALUES_FILE, 77, FGSTATUS_INVALID_VALUES_FILE},
        {R"({"Schema version": 2, "Parameters": {"Grabber": [], "Cameras": {"CameraKeyType": 0,
            "0": [{"Width": 32}, {"Width": "wide"}]}}})",
         FGSTATUS_WRONG_PARAMETER_TYPE, 77},
        // So does a text that is not one strict JSON document.
        {"{\"Schema version\": 2, \"Parameters\": {\"Grabber\": [], \"Cameras\": {\"CameraKeyType\": 0,\n"
         "  // the width\n  \"0\": [{\"Width\": 32}]}}}",
         FGSTATUS_INVALID_VALUES_FILE, 77, FGSTATUS_INVALID_VALUES_FILE},
        {R"({"Schema version": 2, "Parameters": {"Grabber": [], "Cameras": {"CameraKeyType": 0,
            "0": [{"Width": 32}]}}} trailing)",
         FGSTATUS_INVALID_VALUES_FILE, 77, FGSTATUS_INVALID_VALUES_FILE},
        {R"({"Schema version": 2, "Parameters": {"Grabber": [], "Cameras": {"CameraKeyType": 0,
            "0": [{"Width": 32}], "0": [{"Width": 16}]}}})",
         FGSTATUS_INVALID_VALUES_FILE, 77, FGSTATUS_INVALID_VALUES_FILE},
    };
    for (const auto& c : cases) {
        // No row contains the width 77, so finding it afterwards proves that nothing was written.
        // That includes the valid record of 32 that stands before the bad one in some rows.
        camera->SetRegister(kWidthRegister, 77);
        ASSERT_EQ(LoadValues(c.text), c.grabberStatus) << c.text;
        // With a null path the camera pass works on the file that LoadValues has just stored for
        // the grabber.
        EXPECT_EQ(LoadConfigurationValues(kGrabber, handle, nullptr), c.status) << c.text;
        EXPECT_EQ(Width(), c.width) << c.text;
    }
    // Width was applied at the open and again by the first row, yet there is one entry: a load
    // replaces the history instead of adding to it, and the refused rows after it leave it alone.
    EXPECT_EQ(CameraHistory(handle), (std::vector<HistoryEntry>{{"Width", "", 0}}));
    VNFG_CameraClose(handle);
}

}  // namespace
}  // namespace CxpCameraValues_test
