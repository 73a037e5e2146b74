// The camera record's life cycle, detection details, link-record texts and
// the frame callback pair.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FGLibTestSupport.h"
#include "cameras/CameraConfiguration.h"
#include "cameras/CameraRegisters.h"
#include "core/StatusCodes.h"
#include "records/FG_CAMERA_INTERNAL_INFO.h"
#include "records/LINK_INFO.h"
#include "streams/StreamControl.h"

namespace CameraRecords_test {
namespace {

// Pins down what a camera record keeps and drops, plus the small conversions and register calls
// around it. One record holds the detection details, description, stream control and frame
// callback; Close ends the open session but leaves what describes the camera, and Reset returns
// the record to its defaults. The conversions are checked from tables of inputs and expected
// results. The last test sends handles that reach no camera through the four register calls and
// expects the same failure from each.
TEST(LinkRecords, StateAndAssignMethodTexts) {
    const struct {
        uint32_t state;
        const char* text;
    } states[] = {{0, "UNKNOWN"}, {1, "DISCONNECTED"}, {2, "SYNCHRONIZED"},
                  {3, "MASTER"},  {4, "SLAVE"},        {7, "UNKNOWN"}};
    // State 7 has no text of its own and shares the one for 0.
    for (const auto& row : states) EXPECT_STREQ(LinkState2Str(row.state), row.text) << row.state;
    const struct {
        int32_t method;
        const char* text;
    } methods[] = {{0, "Automatic"}, {1, "PortAssign"}, {2, "Monual"}, {-1, "None"}, {3, "None"}};
    // Here values outside 0 to 2 give "None", on both sides of the range.
    for (const auto& row : methods) EXPECT_STREQ(LinkSlaveAssignMethod2Str(row.method), row.text) << row.method;
}

TEST(CameraRecord, DetectionDetailsCompareSpeedSlotAndLinksInOrder) {
    FG_CAMERA_INTERNAL_INFO record;
    CAMERA_DETECTION_DETAILS empty;
    // A record that was never given details matches nothing, not even empty details. Once empty
    // details are assigned, as further down, they do match.
    EXPECT_FALSE(record.IsSameCameraDetectionDetails(empty)) << "no details stored";

    CAMERA_DETECTION_DETAILS first{{2, 3}, 0x48, 0};
    record.AssignCameraDetectionDetails(first);
    // Each false row differs from the stored details in one respect: link order, a missing link,
    // the second field, the third field, or no links at all. {3, 2} against {2, 3} shows that the
    // same links in another order count as different.
    const struct {
        CAMERA_DETECTION_DETAILS details;
        bool same;
    } table[] = {
        {{{2, 3}, 0x48, 0}, true},  {{{3, 2}, 0x48, 0}, false}, {{{2}, 0x48, 0}, false},
        {{{2, 3}, 0x50, 0}, false}, {{{2, 3}, 0x48, 1}, false}, {{{}, 0x48, 0}, false},
    };
    for (const auto& row : table) EXPECT_EQ(record.IsSameCameraDetectionDetails(row.details), row.same);

    record.AssignCameraDetectionDetails(empty);
    EXPECT_TRUE(record.IsSameCameraDetectionDetails(CAMERA_DETECTION_DETAILS{}));
    EXPECT_FALSE(record.IsSameCameraDetectionDetails(first)) << "the second assignment replaced the first";
}

TEST(CameraRecord, CloseKeepsTheDescriptionResetEmptiesTheRecord) {
    FG_CAMERA_INTERNAL_INFO record;
    record.cameraHandle = 0x10100;
    record.opened = true;
    std::strcpy(record.info.deviceModelName, "Model");
    record.xmlPath = "camera.xml";
    record.xmlContent = "<xml/>";
    record.controlPacketDataSize = 256;
    record.lastErrorDescription = "failed";
    record.AssignCameraDetectionDetails(CAMERA_DETECTION_DETAILS{{8}, 0x48, 0});
    // The record owns this object, so Close has something to release; the null check below relies
    // on it being set here.
    record.streamControl.reset(new StreamControl(INVALID_VNHWHANDLE, 0x10100, nullptr, 0, false));

    // Close comes before Reset on the same record, so the checks in between prove that the
    // description was still there for Reset to empty.
    record.Close();
    EXPECT_FALSE(record.opened);
    EXPECT_EQ(record.cameraHandle, 0x10100u);
    EXPECT_STREQ(record.info.deviceModelName, "Model");
    EXPECT_EQ(record.xmlPath, "camera.xml");
    EXPECT_EQ(record.xmlContent, "<xml/>");
    EXPECT_TRUE(record.detectionDetails != nullptr);
    // The 256 set above must not outlast the session; the size is unknown again until it is set
    // anew.
    EXPECT_EQ(record.controlPacketDataSize, CONTROL_PACKET_SIZE_UNKNOWN);
    EXPECT_TRUE(record.lastErrorDescription.empty());
    EXPECT_EQ(record.streamControl, nullptr);

    record.Reset();
    EXPECT_EQ(record.cameraHandle, INVALID_CAMERA_HANDLE);
    EXPECT_EQ(record.info.version, 1u);
    EXPECT_STREQ(record.info.deviceModelName, "");
    EXPECT_TRUE(record.xmlPath.empty() && record.xmlContent.empty());
    EXPECT_EQ(record.detectionDetails, nullptr);
    // Loading a description can change these names, for instance to "ConnectionConfig", so Reset
    // has to put the defaults back.
    EXPECT_EQ(record.linkConfigName, "LinkConfig");
    EXPECT_EQ(record.linkConfigDefaultName, "LinkConfigDefault");
    EXPECT_EQ(record.linkResetName, "LinkReset");
    // Stops the test if either pointer is null, since the next line dereferences both. After Reset
    // the objects exist but hold null values.
    ASSERT_TRUE(record.initialParameters && record.boundSequences);
    EXPECT_TRUE(record.initialParameters->isNull() && record.boundSequences->isNull());
}

// The two empty callbacks serve only as distinct addresses to compare.
void FrameA(void*, STREAM_HANDLE) {}
void FrameB(void*, STREAM_HANDLE) {}

TEST(CameraRecord, FrameCallbackChangesAsOnePairAndCloseRemovesIt) {
    FG_CAMERA_INTERNAL_INFO record;
    int a = 0, b = 0;
    // The result tells whether a callback was already registered, not whether the call succeeded.
    EXPECT_FALSE(record.SetCameraCallback(FrameA, &a));
    EXPECT_TRUE(record.SetCameraCallback(FrameB, &b)) << "a callback was registered before";
    // One call fetches function and context together, so the two compared below belong to the same
    // registration.
    const CameraFrameCallback current = record.GetCameraCallback();
    EXPECT_EQ(current.function, &FrameB);
    EXPECT_EQ(current.context, &b);
    record.Close();
    EXPECT_EQ(record.GetCameraCallback().function, nullptr);
    EXPECT_EQ(record.GetCameraCallback().context, nullptr);
}

TEST(CameraConfiguration, DemoBytesPerPixelByTypeSubtypeAndDepth) {
    // The high byte is the type, followed by a subtype digit and a depth digit. Samples deeper
    // than 8 bits take two bytes each, so 0x0402 needs 3 x 2 = 6. A format without a known size
    // gives 0.
    const struct {
        uint16_t format;
        uint32_t bytes;
    } table[] = {
        {0x0101, 1},  // mono, 8 bits
        {0x0102, 2},  // mono, 10 bits: doubled
        {0x0401, 3},  // RGB 8
        {0x0402, 6},  // RGB 10
        {0x0501, 4},  // RGBA 8
        {0x0621, 2},  // type 6, subtype 2
        {0x0831, 3},  // type 8, subtype 3
        {0x0601, 0},  // type 6 needs a subtype 1 to 3
        {0x0741, 0},
    };
    for (const auto& row : table) EXPECT_EQ(DemoBytesPerPixel(row.format), row.bytes) << std::hex << row.format;
    EXPECT_EQ(DemoBytesPerPixel(0x0101) * 1024 * 768, 786432u);
}

// A handle that names no reachable camera fails every register transfer
// without one. The raw calls answer a negative result, which their callers
// (the camera ports, detection) take for a failure; the status calls 0x3001.
TEST(CameraRegisterAccess, AHandleOfNoCameraFailsAsAnUnknownHandle) {
    FGLibTest::ScopedGrabberRecord grabber(0, 16);
    // Bits 8 to 15 hold the record index plus one and the bits above hold the grabber index plus
    // one: 0x10300 is record 2 of grabber 0.
    grabber.record().cameras[2].cameraHandle = 0x10300;  // a camera, but the grabber has no device
    const struct {
        uint32_t handle;
        const char* what;
    } table[] = {{0, "zero"},
                 {0xFFFFFFFF, "invalid"},
                 {0x20100, "grabber 1 is not open"},
                 {0x11100, "camera index 16 of 16 records"},
                 {0x10200, "record 1 holds no camera"},
                 {0x10300, "grabber without device"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // Starts with known nonzero bytes so that a read that wrote to the buffer would show in
        // the final check.
        uint8_t buffer[4] = {1, 2, 3, 4};
        const uint32_t read = ReadCameraRegsNew(row.handle, 0x4014, buffer, sizeof buffer);
        EXPECT_EQ(read, 0x83000001u);
        // The top bit of 0x83000001 is set, so callers that test the raw result as a signed number
        // see a failure.
        EXPECT_LT(static_cast<int32_t>(read), 0);
        EXPECT_EQ(VN_RESULT2FGSTATUS(read), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(WriteCameraRegsNew(row.handle, 0x4014, buffer, sizeof buffer), 0x83000001u);
        EXPECT_EQ(ReadCameraRegs(row.handle, 0x4014, buffer, sizeof buffer), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(WriteCameraRegs(row.handle, 0x4014, buffer, sizeof buffer), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_EQ(buffer[0], 1) << "nothing read";
    }
}

}  // namespace
}  // namespace CameraRecords_test
