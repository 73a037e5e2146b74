// The grabber's definitions walk, parameter callback and invalidation on the
// opened demo grabber.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "OpenGrabberSupport.h"

namespace GrabberDefinitions_test {
namespace {

using namespace FGLibTest;

struct Call {
    std::string name;
    int32_t reason;
    int32_t interfaceType;
    int depth;
    const NodeDescriptor* descriptor;
    const NodeDescriptor* parent;
};

void RecordCall(void* context, const NodeDescriptor* d, int depth) {
    if (d == nullptr) return;
    static_cast<std::vector<Call>*>(context)->push_back(
        {d->name != nullptr ? d->name : "", d->reason, d->interfaceType, depth, d, d->parent});
}

using GrabberDefinitions = OpenGrabber;

TEST_F(GrabberDefinitions, NeedARegisteredCallbackAndAnOpenGrabber) {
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
        std::size_t j = i + 1;
        for (; j < calls.size() && calls[j].reason == NewEnumEntry; ++j) {
            EXPECT_EQ(calls[j].parent, call.descriptor) << call.name;
            EXPECT_EQ(calls[j].depth, call.depth) << call.name;
        }
        EXPECT_EQ(static_cast<int64_t>(j - i - 1), call.descriptor->intMax + 1) << call.name;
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

TEST_F(GrabberDefinitions, CameraCallsRefuseACameraThatIsNotOpen) {
    EXPECT_EQ(VNFG_SetCameraConfigurationParameterCallback(OnBehalfOf(0), RecordCall, nullptr),
              FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_GetCameraConfigurationParameterDefinitions(OnBehalfOf(0)), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_InvalidateCameraParameters(OnBehalfOf(0)), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_InvalidateCameraParameters(kGrabber), FGSTATUS_UNKNOWN_HANDLE);
}

}  // namespace
}  // namespace GrabberDefinitions_test
