// Grabber and camera handles against the grabber table.

#include <gtest/gtest.h>

#include "FGLibTestSupport.h"
#include "VNFGLibGrabber.h"
#include "records/Handles.h"

namespace Handles_test {
namespace {

using FGLibTest::ScopedGrabberRecord;

// Both indexes are stored plus one: the grabber from bit 16 up, the camera in bits 8 to 15.
// Grabber 2 with camera 31 gives 0x30000 + 0x2000 = 0x32000.
TEST(Handles, AreBuiltFromTheGrabberAndCameraIndexes) {
    EXPECT_EQ(MakeGrabberHandle(0), 0x10000u);
    EXPECT_EQ(MakeGrabberHandle(7), 0x80000u);
    EXPECT_EQ(MakeCameraHandle(0, 0), 0x10100u);
    EXPECT_EQ(MakeCameraHandle(2, 31), 0x32000u);
    EXPECT_EQ(GrabberIndexOfHandle(0x32000), 2u);
    EXPECT_EQ(CameraIndexOfHandle(0x32000), 31u);
    // A zero camera byte means that no camera is named, so the handle stands for the grabber as a
    // whole.
    EXPECT_EQ(CameraIndexOfHandle(0x10000), GRABBER_ITSELF);
}

TEST(Handles, DecodeOnlyOpenGrabbersAndTheirCameras) {
    // Slot 0 gets 16 cameras, so camera indexes 0 to 15 decode. Camera byte 0x10 is the last that
    // passes and 0x11 the first refused.
    ScopedGrabberRecord grabber(0, 16);
    FG_HANDLE_INFO* open = &grabber.record();
    const struct {
        uint32_t handle;
        FG_HANDLE_INFO* record;
        uint32_t cameraIndex;
    } table[] = {
        {0, nullptr, 0},
        {0xFFFFFFFF, nullptr, 0},
        {0x90000, nullptr, 0},   // grabber index 8
        {0x20000, nullptr, 0},   // a slot without record
        {0x10000, open, GRABBER_ITSELF},
        {0x10100, open, 0},
        {0x11000, open, 15},
        {0x11100, nullptr, 0},   // camera 16 of a grabber with 16 cameras
        {0x10142, open, 0},      // a stream handle of camera 0
    };
    for (const auto& row : table) {
        const DecodedCameraHandle decoded = DecodeCameraHandle(row.handle);
        EXPECT_EQ(decoded.record, row.record) << std::hex << row.handle;
        // Rows that expect no record carry a filler camera index, which is not compared.
        if (row.record != nullptr) {
            EXPECT_EQ(decoded.cameraIndex, row.cameraIndex) << std::hex << row.handle;
        }
    }
    EXPECT_EQ(DecodeGrabberHandle(0x10000), open);
    EXPECT_EQ(DecodeGrabberHandle(0x20000), nullptr);
}

TEST(Handles, AClosedGrabberIsUnknown) {
    ScopedGrabberRecord grabber(3);
    EXPECT_NE(DecodeGrabberHandle(0x40000), nullptr);
    // The record stays in its slot. An invalid hardware handle alone is enough for decoding to
    // refuse it.
    grabber.record().hwHandle = INVALID_VNHWHANDLE;
    EXPECT_EQ(DecodeGrabberHandle(0x40000), nullptr);
}

TEST(GrabberTable, UnknownIndexesGiveTheInvalidRecord) {
    // Addresses are compared, because an index past the table and an empty slot must both give the
    // one shared record.
    EXPECT_EQ(&FG_HANDLES[8], &InvalidGrabberRecord());
    // This needs slot 0 still empty, so it comes before the scoped record below fills it.
    EXPECT_EQ(&FG_HANDLES[0], &InvalidGrabberRecord());
    EXPECT_FALSE(InvalidGrabberRecord().HasValidHardwareHandle());
    ScopedGrabberRecord grabber(0);
    EXPECT_EQ(&FG_HANDLES[0], &grabber.record());
}

TEST(GrabberTable, ANewRecordHoldsItsDefaults) {
    // Built directly and not put in the table, so the values come from the record's own
    // initialisation.
    FG_HANDLE_INFO record;
    EXPECT_FALSE(record.HasValidHardwareHandle());
    EXPECT_EQ(record.PostCameraResetTimeout, 400u);
    EXPECT_EQ(record.PreCameraResetIPRegsTimeout, 1250000u);
    EXPECT_EQ(record.resetFallbackTimeout, 50000000u);
    EXPECT_TRUE(record.parameterExtensions.isNull());
    for (const FG_CAMERA_INTERNAL_INFO& camera : record.cameras) {
        EXPECT_EQ(camera.cameraHandle, INVALID_CAMERA_HANDLE);
        EXPECT_EQ(camera.info.version, 1u);
    }
    for (const LINK_INFO& link : record.links) {
        EXPECT_EQ(link.portId, -1);
        EXPECT_EQ(link.slaveAssignMethod, LinkSlaveAssignMethod_None);
        EXPECT_EQ(link.linkMask, 0u);
    }
}

TEST(LastError, IsTheGrabbersTextOrTheUnknownHandleText) {
    EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(0), "Unknown frame grabber handle");
    EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(0xFFFFFFFF), "Unknown frame grabber handle");
    ScopedGrabberRecord grabber(1);
    // Grabber index 1 is open but has no error yet. Its empty text differs from the text for an
    // unknown handle.
    EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(0x20000), "");
    grabber.record().lastError = "Node not found";
    EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(0x20000), "Node not found");
    // Camera byte 3 names camera index 2, yet the text is that of its grabber.
    EXPECT_EQ(VNFG_GetGrabberLastErrorDescription(0x20300), "Node not found");
}

}  // namespace
}  // namespace Handles_test
