// The grabber's definitions walk, parameter callback and invalidation on the
// opened demo grabber.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Description.h"
#include "OpenGrabberSupport.h"
#include "VNFGLibCamera.h"
#include "VNFGLibParameters.h"
#include "VNTestFolder.h"
#include "VNTestProcess.h"
#include "parameters/ConfigurationValues.h"
#include "records/FG_HANDLE_INFO.h"

namespace GrabberDefinitions_test {
namespace {

using namespace FGLibTest;

// Checks what the library reports to a registered parameter callback: the sequence of a
// definitions walk, the value reports after an invalidation or a write, and the merged walk of a
// camera with an overlay. RecordCall turns each report into a Call, and the tests examine the
// collected list afterwards. The descriptor pointers serve as node identities and are also read
// after the walk, so they must stay valid while the grabber is open. A callback has to be
// registered before a walk, and a walk has to precede any value report. SelectorRace is a callback
// of its own that tries to interfere from a second thread.
struct Call {
    std::string name;
    int32_t reason;
    int32_t interfaceType;
    int depth;
    const NodeDescriptor* descriptor;
    const NodeDescriptor* parent;
};

void RecordCall(void* context, const NodeDescriptor* d, int depth) {
    // A report without a descriptor has no node to record. A descriptor without a name is kept
    // under an empty one.
    if (d == nullptr) return;
    static_cast<std::vector<Call>*>(context)->push_back(
        {d->name != nullptr ? d->name : "", d->reason, d->interfaceType, depth, d, d->parent});
}

using GrabberDefinitions = OpenGrabber;

TEST_F(GrabberDefinitions, NeedARegisteredCallbackAndAnOpenGrabber) {
    // A known grabber without a callback gets its own code, distinct from that of an unknown
    // handle.
    EXPECT_EQ(VNFG_GetGrabberConfigurationParameterDefinitions(kGrabber), FGSTATUS_NO_PARAMETER_CALLBACK);
    EXPECT_EQ(VNFG_GetGrabberConfigurationParameterDefinitions(0x20000), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_SetGrabberConfigurationParameterCallback(0, RecordCall, nullptr), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_InvalidateGrabberParameters(0xFFFFFFFF), FGSTATUS_UNKNOWN_HANDLE);
}

TEST_F(GrabberDefinitions, ReportEveryFeatureUnderItsCategoryAndEachEnumerationWithItsEntries) {
    std::vector<Call> calls;
    ASSERT_EQ(VNFG_SetGrabberConfigurationParameterCallback(kGrabber, RecordCall, &calls), FGSTATUS_OK);
    ASSERT_EQ(VNFG_GetGrabberConfigurationParameterDefinitions(kGrabber), FGSTATUS_OK);
    ASSERT_GT(calls.size(), 100u);
    EXPECT_EQ(calls[0].name, "Root");
    EXPECT_EQ(calls[0].reason, NewParameter);
    EXPECT_EQ(calls[0].depth, 0);
    // Holds the nodes seen so far, so that each new one can be checked against its parent: the
    // parent must already be here, one level higher. Only the first call, Root, has none to look
    // up.
    std::map<const NodeDescriptor*, int> reported;  // descriptor and depth
    std::size_t enumerations = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        if (call.reason != NewParameter) continue;
        if (i > 0) {
            const auto parent = reported.find(call.parent);
            ASSERT_NE(parent, reported.end()) << call.name << " came before its category";
            EXPECT_EQ(call.depth, parent->second + 1) << call.name;
        }
        reported[call.descriptor] = call.depth;
        if (call.interfaceType != GenApi::intfIEnumeration) continue;
        ++enumerations;
        // Runs over the entries that directly follow their enumeration. They name it as parent but
        // carry its own depth, not one more.
        std::size_t j = i + 1;
        for (; j < calls.size() && calls[j].reason == NewEnumEntry; ++j) {
            EXPECT_EQ(calls[j].parent, call.descriptor) << call.name;
            EXPECT_EQ(calls[j].depth, call.depth) << call.name;
        }
        // intMax is the index of the last entry, counted from zero. With the enumeration at i = 10
        // and three entries, j stops at 14, and 14 - 10 - 1 = 3 equals intMax + 1 for an intMax of
        // 2.
        EXPECT_EQ(static_cast<int64_t>(j - i - 1), call.descriptor->intMax + 1) << call.name;
        // The enumeration's value report closes the group, so the list cannot end with an entry.
        // The assertion also guards the index used next.
        ASSERT_LT(j, calls.size());
        EXPECT_EQ(calls[j].reason, NewParameterValue) << call.name;
        EXPECT_EQ(calls[j].descriptor, call.descriptor);
        EXPECT_EQ(calls[j].depth, call.depth);
    }
    EXPECT_GT(enumerations, 5u);
}

TEST_F(GrabberDefinitions, InvalidationReportsValuesOnlyAfterAWalk) {
    std::vector<Call> calls;
    ASSERT_EQ(VNFG_SetGrabberConfigurationParameterCallback(kGrabber, RecordCall, &calls), FGSTATUS_OK);
    ASSERT_EQ(VNFG_InvalidateGrabberParameters(kGrabber), FGSTATUS_OK);
    EXPECT_TRUE(calls.empty());  // the open walk's callbacks report to nobody
    ASSERT_EQ(VNFG_GetGrabberConfigurationParameterDefinitions(kGrabber), FGSTATUS_OK);
    calls.clear();
    ASSERT_EQ(VNFG_InvalidateGrabberParameters(kGrabber), FGSTATUS_OK);
    ASSERT_FALSE(calls.empty());
    for (const Call& call : calls) {
        EXPECT_EQ(call.reason, NewParameterValue) << call.name;
        EXPECT_EQ(call.depth, 0) << call.name;
        EXPECT_NE(call.interfaceType, GenApi::intfICategory) << call.name;
    }
    // A write reports the feature with its new value.
    calls.clear();
    ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask", 0x0F), FGSTATUS_OK);
    std::size_t reports = 0;
    // Other features may be reported along with the written one, so only reports under its name
    // are counted.
    for (const Call& call : calls)
        if (call.name == "CameraDiscoveryLinkMask") {
            ++reports;
            EXPECT_EQ(call.descriptor->intValue, 0x0F);
        }
    EXPECT_EQ(reports, 1u);
    // A removed callback no longer walks.
    ASSERT_EQ(VNFG_SetGrabberConfigurationParameterCallback(kGrabber, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberConfigurationParameterDefinitions(kGrabber), FGSTATUS_NO_PARAMETER_CALLBACK);
}

// A values-file record with a selector writes "CameraSelector" and its value
// as one step. A test thread, woken by the selector's change report (which
// runs outside the node map's lock in this process), tries the access
// another thread could make in between: camera 0's copy of a per-camera
// feature, which moves the selector to camera 0. It finds the selector lock
// taken and gives up, and the value lands on camera 1 as the record says.
struct SelectorRace {
    // Set just before the load under test. The first selector report after that clears it, so one
    // attempt is made.
    std::atomic<bool> armed{false};
    std::atomic<int> tried{0};
    std::atomic<int> moved{0};

    static void Report(void* context, const NodeDescriptor* d, int /*depth*/) {
        SelectorRace& race = *static_cast<SelectorRace*>(context);
        if (d == nullptr || d->name == nullptr || std::string(d->name) != "CameraSelector") return;
        // Reads and clears the flag in one step, so further reports start no second thread.
        if (!race.armed.exchange(false)) return;
        // A separate thread is needed because the lock is recursive: a thread that already holds
        // it would get it again. It only tries the lock, since waiting would never end while the
        // reporting thread holds it and sits in join.
        std::thread other([&race] {
            std::unique_lock<std::recursive_mutex> lock(FG_HANDLE_PTRS[0]->cameraSelectorLock, std::try_to_lock);
            // Counted whether or not the lock was free, so the test can tell a refused attempt
            // from one that never took place.
            race.tried++;
            // The bits from 8 up hold the camera number plus one, so 1 << 8 stands for camera 0.
            if (lock.owns_lock() && VNFG_SetGrabberValueInt(kGrabber | 1 << 8, "FramesPerStream", 3) == FGSTATUS_OK)
                race.moved++;
        });
        other.join();
    }
};

class SelectorRecords : public OpenGrabber {
protected:
    void SetUp() override {
        // Set before the base SetUp so that it is in force when the grabber is opened. With
        // reports made inside the node map's lock, a second thread that did get the selector lock
        // would wait for the node map while Report waits for that thread.
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "XML_Parameters.nodeEntryCallbackType", GenApi::cbPostOutsideLock);
        OpenGrabber::SetUp();
    }
    void TearDown() override {
        OpenGrabber::TearDown();
        // Restored after the base TearDown, so later tests in the process find reports inside the
        // lock again.
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "XML_Parameters.nodeEntryCallbackType", GenApi::cbPostInsideLock);
    }
};

TEST_F(SelectorRecords, ASelectorAndItsValueAreWrittenUnderTheSelectorLock) {
    VN_TEST_OWN_PROCESS();
    CAMHANDLE cameras[16] = {};
    // Goes in as the capacity of the array and comes back as the number of cameras found. The test
    // needs two of them.
    int count = 16;
    ASSERT_EQ(VNFG_CameraScan(kGrabber, cameras, &count), FGSTATUS_OK);
    ASSERT_GE(count, 2);
    // Both cameras start at 5, so the final values tell where each write landed: 9 comes from the
    // record and 3 from the racing thread.
    ASSERT_EQ(VNFG_SetGrabberValueInt(OnBehalfOf(0), "FramesPerStream", 5), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetGrabberValueInt(OnBehalfOf(1), "FramesPerStream", 5), FGSTATUS_OK);
    SelectorRace race;
    ASSERT_EQ(VNFG_SetGrabberConfigurationParameterCallback(kGrabber, &SelectorRace::Report, &race), FGSTATUS_OK);
    // Without a walk no change would be reported. It has to come before arming, since it reports
    // CameraSelector itself and would use up the single attempt.
    ASSERT_EQ(VNFG_GetGrabberConfigurationParameterDefinitions(kGrabber), FGSTATUS_OK);
    const std::string path = VNTest::FreshFolder() + "/values.json";
    std::ofstream(path) << R"({"Schema version": 2, "Parameters": {"Grabber": [
        {"FramesPerStream": {"value": 9, "Selector": {"name": "CameraSelector", "value": 1}}}]}})";
    Record().configurationFileText.clear();
    race.armed = true;
    ASSERT_EQ(LoadConfigurationValues(kGrabber, 255, path.c_str()), FGSTATUS_OK);
    // The callback's context is the local race object, so the registration must end before the
    // test returns.
    ASSERT_EQ(VNFG_SetGrabberConfigurationParameterCallback(kGrabber, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(race.tried.load(), 1) << "the selector's change was reported";
    EXPECT_EQ(race.moved.load(), 0);
    EXPECT_EQ(VNFG_GetGrabberValueInt(OnBehalfOf(1), "FramesPerStream"), 9);
    EXPECT_EQ(VNFG_GetGrabberValueInt(OnBehalfOf(0), "FramesPerStream"), 5);
}

// A camera with an overlay of user nodes: the walk reports the overlay's
// features first, then the camera's own, skipping those the overlay
// replaces.
TEST_F(GrabberDefinitions, ACameraWalkReportsTheOverlayFirstAndSkipsWhatItReplaces) {
    constexpr CAMHANDLE kCamera = 0x10100;
    CAMHANDLE cameras[16] = {};
    int count = 16;
    ASSERT_EQ(VNFG_CameraScan(kGrabber, cameras, &count), FGSTATUS_OK);
    const std::string xml = std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml";
    ASSERT_EQ(VNFG_CameraOpen2(kCamera, xml.c_str()), FGSTATUS_OK);
    VN_NODES& nodes = Record().cameras[0].nodes;
    // The camera must have a Width of its own, or the overlay would have nothing to replace and
    // the count below would prove nothing.
    ASSERT_NE(nodes.primary->_GetNode("Width"), nullptr);
    nodes.secondary.reset(new GenApi::CNodeMapRef("Device"));
    nodes.secondary->_LoadXMLFromString(vn_test::Description(
        "<Category Name=\"Root\"><pFeature>UserGain</pFeature><pFeature>Width</pFeature></Category>"
        "<Integer Name=\"UserGain\"><Value>3</Value></Integer>"
        "<Integer Name=\"Width\"><Value>7</Value></Integer>"));

    std::vector<Call> calls;
    ASSERT_EQ(VNFG_SetCameraConfigurationParameterCallback(kCamera, RecordCall, &calls), FGSTATUS_OK);
    ASSERT_EQ(VNFG_GetCameraConfigurationParameterDefinitions(kCamera), FGSTATUS_OK);
    std::vector<std::string> features;
    // Keeps the first report of each feature and drops categories, entries and values, which
    // leaves the plain feature order.
    for (const Call& call : calls)
        if (call.reason == NewParameter && call.interfaceType != GenApi::intfICategory) features.push_back(call.name);
    ASSERT_GE(features.size(), 3u);
    EXPECT_EQ(features[0], "UserGain") << "the overlay first";
    EXPECT_EQ(features[1], "Width");
    EXPECT_EQ(std::count(features.begin(), features.end(), "Width"), 1) << "the camera's own Width is skipped";
    EXPECT_EQ(std::count(features.begin(), features.end(), "UserGain"), 1);
    EXPECT_GT(features.size(), 3u) << "the camera's other features follow";
    EXPECT_EQ(VNFG_CameraClose(kCamera), FGSTATUS_OK);
}

TEST_F(GrabberDefinitions, CameraCallsRefuseACameraThatIsNotOpen) {
    EXPECT_EQ(VNFG_SetCameraConfigurationParameterCallback(OnBehalfOf(0), RecordCall, nullptr),
              FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_GetCameraConfigurationParameterDefinitions(OnBehalfOf(0)), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_InvalidateCameraParameters(OnBehalfOf(0)), FGSTATUS_UNKNOWN_HANDLE);
    // A grabber handle names no camera, so the camera call refuses it although the grabber is
    // open.
    EXPECT_EQ(VNFG_InvalidateCameraParameters(kGrabber), FGSTATUS_UNKNOWN_HANDLE);
}

}  // namespace
}  // namespace GrabberDefinitions_test
