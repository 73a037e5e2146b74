// Grabber features by name on the opened demo grabber: the core read and
// write by address, camera selection, the typed family and its type checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "ControllerTestSupport.h"
#include "OpenGrabberSupport.h"
#include "VNTestProcess.h"
#include "device/VNFG_Device.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterApplyFilter.h"
#include "ports/VN_GenApi_Transport_Abstract.h"

namespace FeatureCalls_test {
namespace {

using namespace FGLibTest;

// The register behind the "CameraSelector" feature. The value needs more than 31 bits, so it stays
// positive only where long has 64.
constexpr long kCameraSelectorRegister = 0xC00005D0;

// Counts the writes that reach one register. A reflector answers the
// register's reads too: it answers with the last value written.
class WriteCounter : public AbstractAddressReflector {
public:
    // Keeps at most the first 8 bytes of the data, then counts the write whatever its value, so
    // writing the same selector again shows up too.
    uint32_t ReflectWrite(const void* buffer, long, long length) override {
        std::memcpy(m_value, buffer, Clamp(length));
        ++writes;
        return FGSTATUS_OK;
    }
    // The stored bytes start as zeros, so a freshly installed counter reads as selector 0 whatever
    // the register held before.
    uint32_t ReflectRead(void* buffer, long, long length) override {
        std::memcpy(buffer, m_value, Clamp(length));
        return FGSTATUS_OK;
    }
    // Atomic, so that a test can read the count while another thread writes through the transport.
    std::atomic<int> writes{0};

private:
    // The sign has to be tested before the conversion: -1 would turn into a huge unsigned number
    // and come out as 8 instead of 0. A length of 4 stays 4, and 12 becomes 8.
    static std::size_t Clamp(long length) { return length < 0 ? 0 : std::min<std::size_t>(length, 8); }
    unsigned char m_value[8] = {};
};

class FeatureCalls : public OpenGrabber {
protected:
    // Counts the writes of "CameraSelector" from now on.
    std::shared_ptr<WriteCounter> CountSelectorWrites() {
        // Ownership is shared with the transport, so the test can read the count for as long as it
        // holds its own pointer.
        auto counter = std::make_shared<WriteCounter>();
        // This is an EXPECT because the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_EQ(Record().device->RegistersTransport()->InstallAddressReflector(kCameraSelectorRegister, counter),
                  FGSTATUS_OK);
        return counter;
    }
    // Reads through the plain grabber handle, which leaves the selector where it is and so does
    // not disturb the write counts.
    int64_t Selector() { return VNFG_GetGrabberValueInt(kGrabber, "CameraSelector"); }
};

TEST_F(FeatureCalls, AWritableIntegerRoundTrips) {
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask", 0x0F), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask"), 0x0F);
    // The untyped calls take the value through a pointer and must reach the same feature as the
    // typed ones.
    int64_t value = 0x33;
    EXPECT_EQ(VNFG_SetGrabberValue(kGrabber, "CameraDiscoveryLinkMask", &value), FGSTATUS_OK);
    // Cleared first, so that 0x33 can only come from the read.
    value = 0;
    EXPECT_EQ(VNFG_GetGrabberValue(kGrabber, "CameraDiscoveryLinkMask", &value), FGSTATUS_OK);
    EXPECT_EQ(value, 0x33);
}

TEST_F(FeatureCalls, ACameraHandleSelectsItsCameraOnce) {
    ASSERT_GE(Cameras(), 2u);
    auto counter = CountSelectorWrites();
    // The width itself does not matter here; the read is made for the selection it causes.
    VNFG_GetGrabberValueInt(OnBehalfOf(1), "Width");
    EXPECT_EQ(Selector(), 1);
    EXPECT_EQ(counter->writes, 1);
    // The selector already stands at camera 1, so a second read must not write it again.
    VNFG_GetGrabberValueInt(OnBehalfOf(1), "Width");
    EXPECT_EQ(counter->writes, 1);
    // A plain grabber handle reads without touching the selector.
    VNFG_GetGrabberValueInt(kGrabber, "Width");
    EXPECT_EQ(counter->writes, 1);
    // A camera index beyond the grabber's cameras is refused.
    EXPECT_EQ(VNFG_GetGrabberValueInt(OnBehalfOf(Cameras()), "Width"), INT64_MAX);
}

// A per-camera access remembers the selector it left behind, and still sees
// every later move of it: through the feature or by a write of its register.
TEST_F(FeatureCalls, APerCameraAccessSeesTheSelectorMovedBehindIt) {
    ASSERT_GE(Cameras(), 2u);
    // The two cameras get different widths, so a read from the wrong camera's page shows in the
    // value.
    ASSERT_EQ(VNFG_SetGrabberValueInt(OnBehalfOf(0), "Width", 640), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetGrabberValueInt(OnBehalfOf(1), "Width", 1280), FGSTATUS_OK);
    struct Move {
        const char* what;
        std::function<void()> move;
    };
    const Move moves[] = {
        {"through the feature", [&] { VNFG_SetGrabberValueInt(kGrabber, "CameraSelector", 1); }},
        {"by a write of its register",
         [&] {
             // Goes straight to the transport and past the feature, so the access code cannot
             // learn of the move from the node map's own write path.
             const int64_t one = 1;
             Record().device->RegistersTransport()->Write(&one, kCameraSelectorRegister, sizeof one);
         }},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        // Leaves the selector at 0, which is the position the per-camera access then remembers.
        EXPECT_EQ(VNFG_GetGrabberValueInt(OnBehalfOf(0), "Width"), 640);
        m.move();
        // Makes sure the move really happened; otherwise the next read would succeed without
        // proving anything.
        ASSERT_EQ(Selector(), 1);
        // An access that trusted its memory of selector 0 would skip the selection and return
        // camera 1's 1280.
        EXPECT_EQ(VNFG_GetGrabberValueInt(OnBehalfOf(0), "Width"), 640) << "camera 0's, not camera 1's";
        EXPECT_EQ(Selector(), 0);
    }
}

// The core routines by address: camera c (the camera's own node map), N + c
// (the grabber's feature for camera c) and 255 (the grabber's feature).
TEST_F(FeatureCalls, CoreAddressesReachTheirNodeMaps) {
    // Addresses are single bytes and N is the number of cameras. With N = 16, for example, address
    // 1 is camera 1's own node map and 17 is the grabber's feature for camera 1.
    const uint8_t n = static_cast<uint8_t>(Cameras());
    ASSERT_GE(n, 3);
    for (uint8_t camera = 0; camera < 3; ++camera) {
        // Cameras 0, 1 and 2 get widths 100, 101 and 102, so each value tells which page it came
        // from.
        int64_t width = 100 + camera;
        ASSERT_EQ(SetParameterValue(0, n + camera, "Width", &width, false, nullptr), FGSTATUS_OK);
        EXPECT_EQ(Selector(), camera);
    }
    // Installed after the setup, so that the loop's selector writes are not counted. Reading for
    // camera 1 then takes one write.
    auto counter = CountSelectorWrites();
    int64_t width = 0;
    ASSERT_EQ(GetParameterValue(0, n + 1, "Width", &width, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(width, 101);
    // Address 255 does not select a camera. The selector still stands at 1 from the read before,
    // so the width is 101 again and the count does not grow.
    EXPECT_EQ(GetParameterValue(0, 255, "Width", &width, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(width, 101);  // the page the selector names
    EXPECT_EQ(counter->writes, 1);
    // No camera is open: its node map has no features.
    EXPECT_EQ(GetParameterValue(0, 1, "Width", &width, nullptr, nullptr), FGSTATUS_WRONG_PARAMETER_NAME);
    EXPECT_EQ(SetParameterValue(0, 1, "Width", &width, false, nullptr), FGSTATUS_WRONG_PARAMETER_NAME);
}

TEST_F(FeatureCalls, ReadOnlyFeaturesAreWrittenOnlyWhenForced) {
    int64_t serial = 1234;
    EXPECT_EQ(SetParameterValue(0, 255, "SerialNumber", &serial, false, nullptr), FGSTATUS_PARAMETER_NOT_WRITABLE);
    // Repeating the refused write must give the same status, not just the first time.
    EXPECT_EQ(SetParameterValue(0, 255, "SerialNumber", &serial, false, nullptr), FGSTATUS_PARAMETER_NOT_WRITABLE);
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "SerialNumber", serial), FGSTATUS_PARAMETER_NOT_WRITABLE);
    // The fourth argument forces the write past the read-only check. The typed call above has no
    // such argument and is always subject to it.
    EXPECT_EQ(SetParameterValue(0, 255, "SerialNumber", &serial, true, nullptr), FGSTATUS_OK);
    // Shows that the forced write stored its value and did not merely return success.
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "SerialNumber"), 1234);
}

// Failures that polling repeats are logged once; a read tells what it got.
// In a process of its own: names without a context share one flag per
// process.
TEST_F(FeatureCalls, RepeatedFailuresAreLoggedOnceAndReadsTellTheirValue) {
    VN_TEST_OWN_PROCESS();
    // Has to exist before the failing calls, since it can count only what is logged while it
    // listens.
    ControllerTest::LogRecords log("XMLParameters");
    int64_t value = 1234;
    // Each failure happens twice, so a count of 1 below means that the repeat was kept out of the
    // log.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(SetParameterValue(0, 255, "SerialNumber", &value, false, nullptr), FGSTATUS_PARAMETER_NOT_WRITABLE);
        EXPECT_EQ(GetParameterValue(0, 255, "NoSuchFeatureA", &value, nullptr, nullptr), FGSTATUS_WRONG_PARAMETER_NAME);
        EXPECT_EQ(GetParameterValue(0, 255, "NoSuchFeatureB", &value, nullptr, nullptr), FGSTATUS_WRONG_PARAMETER_NAME);
    }
    EXPECT_EQ(log.Count("FGSTATUS_PARAMETER_NOT_WRITABLE", Poco::Message::PRIO_ERROR), 1);
    // Names without a context of their own share one flag: only the first
    // name met in the process is reported.
    EXPECT_EQ(log.Count("'NoSuchFeatureA'", Poco::Message::PRIO_ERROR), 1);
    EXPECT_EQ(log.Count("'NoSuchFeatureB'", Poco::Message::PRIO_ERROR), 0);
    // A successful read leaves a trace record with the value in decimal and in hexadecimal.
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask"), 255);
    EXPECT_EQ(log.Count("Int 'CameraDiscoveryLinkMask' value received: 255 (0xFF)", Poco::Message::PRIO_TRACE), 1);
}

// A feature that cannot be read is refused as such, whatever reads it and
// into whatever buffer.
TEST_F(FeatureCalls, UnreadableFeaturesAreRefusedAsNotReadable) {
    // Takes the node from the grabber's own map, so the access mode imposed on it applies to the
    // library calls below.
    GenApi::INode* node = Record().nodes._GetNode("CameraDiscoveryLinkMask");
    ASSERT_NE(node, nullptr);
    node->ImposeAccessMode(GenApi::WO);
    // 7 is a marker: a refused read must leave the caller's value as it was.
    int64_t value = 7;
    EXPECT_EQ(VNFG_GetGrabberValue(kGrabber, "CameraDiscoveryLinkMask", &value), FGSTATUS_PARAMETER_NOT_READABLE);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask"), INT64_MAX);
    int64_t maximum = 0, minimum = 0;
    EXPECT_EQ(VNFG_GetGrabberValueIntMaxMin(kGrabber, "CameraDiscoveryLinkMask", &maximum, &minimum),
              FGSTATUS_PARAMETER_NOT_READABLE);
    unsigned char small[4] = {};
    // Four bytes cannot hold this feature's 64-bit integer. The same buffer is used in both access
    // modes to show which check comes first.
    const FeatureValue tooSmall{small, sizeof small, kAnyInterface};
    EXPECT_EQ(GetParameterValue(0, 255, "CameraDiscoveryLinkMask", tooSmall, nullptr, nullptr),
              FGSTATUS_PARAMETER_NOT_READABLE);
    // Once the feature is readable the same call fails on the buffer size, so access is checked
    // before size. This also restores the mode for the write and read that follow.
    node->ImposeAccessMode(GenApi::RW);
    EXPECT_EQ(GetParameterValue(0, 255, "CameraDiscoveryLinkMask", tooSmall, nullptr, nullptr),
              FGSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask", 0x0F), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask"), 0x0F);
}

TEST_F(FeatureCalls, MissingFeaturesAndClosedMapsAreRefused) {
    int64_t value = 7;
    EXPECT_EQ(VNFG_GetGrabberValue(kGrabber, "NoSuchFeature", &value), FGSTATUS_WRONG_PARAMETER_NAME);
    EXPECT_EQ(VNFG_SetGrabberValue(kGrabber, "NoSuchFeatureEither", &value), FGSTATUS_WRONG_PARAMETER_NAME);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(VNFG_GetGrabberValue(0, "Width", &value), FGSTATUS_UNKNOWN_HANDLE);
    // No grabber is open under this handle, and it is refused with the same status as the null
    // handle.
    EXPECT_EQ(VNFG_GetGrabberValue(0x20000, "Width", &value), FGSTATUS_UNKNOWN_HANDLE);
    // Simulates a grabber whose description is not loaded. The flag is set back afterwards so that
    // the fixture closes the grabber in the state it opened it.
    Record().nodeMapReady = 0;
    EXPECT_EQ(VNFG_GetGrabberValue(kGrabber, "Width", &value), FGSTATUS_XML_FILE_NOT_LOADED);
    Record().nodeMapReady = 1;
}

// Typed calls accept only features of their type and return their failure
// value for any other, touching nothing beyond their own value.
TEST_F(FeatureCalls, TypedCallsRefuseFeaturesOfAnotherType) {
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "DeviceStatus"), INT64_MAX);     // a string
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "FirmwareVersion"), INT64_MAX);  // a float
    EXPECT_EQ(VNFG_GetGrabberValueEnum(kGrabber, "DeviceStatus"), INT64_MAX);
    // For a Boolean the failure value is also a valid value, so a caller cannot tell false from a
    // refused read. Integers use INT64_MAX and floats use infinity.
    EXPECT_FALSE(VNFG_GetGrabberValueBool(kGrabber, "CameraDiscoveryLinkMask"));
    EXPECT_EQ(VNFG_GetGrabberValueFloat(kGrabber, "CameraDiscoveryLinkMask"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(VNFG_GetGrabberValueFloat(kGrabber, "NoSuchFeature"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "DeviceUserID", 1), FGSTATUS_WRONG_PARAMETER_TYPE);
    EXPECT_EQ(VNFG_SetGrabberValueFloat(kGrabber, "CameraDiscoveryLinkMask", 1.0), FGSTATUS_WRONG_PARAMETER_TYPE);
    EXPECT_EQ(VNFG_SetGrabberValueBool(kGrabber, "CameraDiscoveryLinkMask", true), FGSTATUS_WRONG_PARAMETER_TYPE);
    // None of the refused writes above may have reached the feature, which still has its initial
    // 255.
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask"), 255);
    // Integers read Booleans and Enumerations.
    EXPECT_EQ(VNFG_SetGrabberValueBool(kGrabber, "BlockMonitorSystemState", true), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "BlockMonitorSystemState"), 1);
    EXPECT_TRUE(VNFG_GetGrabberValueBool(kGrabber, "BlockMonitorSystemState"));
}

TEST_F(FeatureCalls, TypeQueriesNameTheFeaturesType) {
    EXPECT_EQ(VNFG_GetGrabberValueType(kGrabber, "CameraDiscoveryLinkMask"), PROPERTY_TYPE_INT);
    EXPECT_EQ(VNFG_GetGrabberValueType(kGrabber, "DeviceStatus"), PROPERTY_TYPE_STRING);
    EXPECT_EQ(VNFG_GetGrabberValueType(kGrabber, "FirmwareVersion"), PROPERTY_TYPE_FLOAT);
    EXPECT_EQ(VNFG_GetGrabberValueType(kGrabber, "TransferControlMode"), PROPERTY_TYPE_ENUM);
    EXPECT_EQ(VNFG_GetGrabberValueType(kGrabber, "BlockMonitorSystemState"), PROPERTY_TYPE_BOOL);
    EXPECT_EQ(VNFG_GetGrabberValueType(kGrabber, "DeviceStatisticsDump"), PROPERTY_TYPE_COMMAND);
    // The name exists but carries no value, and it gets the same answer as a missing feature or an
    // unknown handle.
    EXPECT_EQ(VNFG_GetGrabberValueType(kGrabber, "Root"), PROPERTY_TYPE_UNKNOWN);
    EXPECT_EQ(VNFG_GetGrabberValueType(kGrabber, "NoSuchFeature"), PROPERTY_TYPE_UNKNOWN);
    EXPECT_EQ(VNFG_GetGrabberValueType(0, "DeviceStatus"), PROPERTY_TYPE_UNKNOWN);
}

TEST_F(FeatureCalls, MaxMinOnlyForItsOwnType) {
    int64_t maximum = 0, minimum = 0;
    EXPECT_EQ(VNFG_GetGrabberValueIntMaxMin(kGrabber, "CameraSelector", &maximum, &minimum), FGSTATUS_OK);
    // The limits are inclusive, so 0 to 15 allows 16 selector positions.
    EXPECT_EQ(maximum, 15);
    EXPECT_EQ(minimum, 0);
    double fmax = 0, fmin = 0;
    EXPECT_EQ(VNFG_GetGrabberValueIntMaxMin(kGrabber, "FirmwareVersion", &maximum, &minimum),
              FGSTATUS_WRONG_PARAMETER_TYPE);
    EXPECT_EQ(VNFG_GetGrabberValueFloatMaxMin(kGrabber, "CameraSelector", &fmax, &fmin), FGSTATUS_WRONG_PARAMETER_TYPE);
    EXPECT_EQ(VNFG_GetGrabberValueFloatMaxMin(kGrabber, "FirmwareVersion", &fmax, &fmin), FGSTATUS_OK);
    // An unknown handle gives the type error here, not the unknown handle status that the plain
    // value calls return.
    EXPECT_EQ(VNFG_GetGrabberValueIntMaxMin(0, "CameraSelector", &maximum, &minimum), FGSTATUS_WRONG_PARAMETER_TYPE);
}

TEST_F(FeatureCalls, StringsAreCopiedWithTheirSizeOrAllocated) {
    ASSERT_EQ(VNFG_SetGrabberValueString(kGrabber, "DeviceUserID", "camera-bench"), FGSTATUS_OK);
    // The size includes the terminating null: 12 characters make 13 bytes.
    const uint32_t needed = sizeof "camera-bench";
    uint32_t size = 0;
    // With a null buffer the call only reports the size needed, whatever the size passed in.
    EXPECT_EQ(VNFG_GetGrabberValueStringCopy(kGrabber, "DeviceUserID", nullptr, &size), FGSTATUS_OK);
    EXPECT_EQ(size, needed);
    char buffer[32];
    // Filled with a marker, so that a copy begun before the size check would show.
    std::memset(buffer, 'x', sizeof buffer);
    // One byte short, room for the text but not for its null. The call refuses, writes nothing at
    // the start of the buffer and returns 13 as the size to use.
    size = needed - 1;
    EXPECT_EQ(VNFG_GetGrabberValueStringCopy(kGrabber, "DeviceUserID", buffer, &size), FGSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(buffer[0], 'x');
    // The size works both ways: the capacity of 32 goes in, and the 13 bytes used come out.
    size = sizeof buffer;
    EXPECT_EQ(VNFG_GetGrabberValueStringCopy(kGrabber, "DeviceUserID", buffer, &size), FGSTATUS_OK);
    EXPECT_STREQ(buffer, "camera-bench");
    EXPECT_EQ(size, needed);
    EXPECT_EQ(VNFG_GetGrabberValueStringCopy(kGrabber, "DeviceUserID", buffer, nullptr), FGSTATUS_INVALID_VALUE);

    char* text = nullptr;
    ASSERT_EQ(VNFG_GetGrabberValueString(kGrabber, "DeviceUserID", &text), FGSTATUS_OK);
    EXPECT_STREQ(text, "camera-bench");
    // The caller owns the returned text and releases it with free.
    free(text);
    EXPECT_EQ(VNFG_GetGrabberValueString(kGrabber, "DeviceUserID", nullptr), FGSTATUS_INVALID_VALUE);
    // The pointer still holds the freed address at this point. The failing call sets it to null,
    // so a caller cannot use or free the old text by mistake.
    EXPECT_EQ(VNFG_GetGrabberValueString(kGrabber, "CameraDiscoveryLinkMask", &text), FGSTATUS_WRONG_PARAMETER_TYPE);
    EXPECT_EQ(text, nullptr);
}

TEST_F(FeatureCalls, EnumerationsAreWrittenByEntryName) {
    EXPECT_EQ(VNFG_SetGrabberValueEnum_ByValueName(kGrabber, "TransferControlMode", "UserControlled"), FGSTATUS_OK);
    // The entry written by name reads as its number through the enumeration call and as its name
    // through the string call below.
    EXPECT_EQ(VNFG_GetGrabberValueEnum(kGrabber, "TransferControlMode"), 1);
    char* entry = nullptr;
    ASSERT_EQ(VNFG_GetGrabberValueString(kGrabber, "TransferControlMode", &entry), FGSTATUS_OK);
    EXPECT_STREQ(entry, "UserControlled");
    free(entry);
    // An unknown entry gives the same status as an unknown feature name, so the status alone does
    // not tell which of the two was wrong.
    EXPECT_EQ(VNFG_SetGrabberValueEnum_ByValueName(kGrabber, "TransferControlMode", "Sometimes"),
              FGSTATUS_WRONG_PARAMETER_NAME);
    EXPECT_EQ(VNFG_SetGrabberValueEnum_ByValueName(kGrabber, "CameraDiscoveryLinkMask", "Automatic"),
              FGSTATUS_WRONG_PARAMETER_TYPE);
    // A camera handle names a camera that must be open.
    EXPECT_EQ(VNFG_SetGrabberValueEnum_ByValueName(OnBehalfOf(0), "TransferControlMode", "Automatic"),
              FGSTATUS_UNKNOWN_HANDLE);
}

TEST_F(FeatureCalls, ConnectionTestCountersCanOnlyBeReset) {
    const int64_t before = VNFG_GetGrabberValueInt(kGrabber, "CxpConnectionTestErrorCount");
    // INT64_MAX would mean a failed read, and adding 5 to it would overflow.
    ASSERT_NE(before, INT64_MAX);
    int64_t count = before + 5;
    // The write reports success but its value is dropped: a counter at 0 still reads 0 after 5 is
    // written. Callers cannot rely on the status to know that a value was stored.
    EXPECT_EQ(SetParameterValue(0, 255, "CxpConnectionTestErrorCount", &count, true, nullptr), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CxpConnectionTestErrorCount"), before);
    // Zero does take effect and resets the counter.
    count = 0;
    EXPECT_EQ(SetParameterValue(0, 255, "CxpConnectionTestErrorCount", &count, true, nullptr), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CxpConnectionTestErrorCount"), 0);
}

// Two threads read one per-camera feature for two cameras: the selection and
// the read stay together, so each always gets its own camera's value.
TEST_F(FeatureCalls, PerCameraReadsFromTwoThreadsKeepTheirCamera) {
    ASSERT_EQ(VNFG_SetGrabberValueInt(OnBehalfOf(0), "Width", 640), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetGrabberValueInt(OnBehalfOf(1), "Width", 1280), FGSTATUS_OK);
    std::atomic<int> wrong{0};
    // Every read has to select its camera first. If the other thread moved the selector between
    // the two steps, camera 0's reader would get 1280, so the two loops keep pulling the selector
    // back and forth.
    auto reader = [&](uint32_t camera, int64_t expected) {
        for (int i = 0; i < 300; ++i)
            if (VNFG_GetGrabberValueInt(OnBehalfOf(camera), "Width") != expected) ++wrong;
    };
    std::thread first(reader, 0, 640);
    std::thread second(reader, 1, 1280);
    // Both threads use locals of this test by reference, so they must end before the result is
    // checked and the locals go away.
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace

namespace {

using namespace FGLibTest;

TEST_F(FeatureCalls, ThePerCameraFilterTakesFeaturesUnderTheCameraSelector) {
    // The filter looks names up in the grabber's node map, and a feature passes only if the camera
    // selector is among its selectors. The selector itself does not pass.
    ParameterApplyFilter_IfUnderCameraSelector perCamera(Record().nodes);
    EXPECT_TRUE(perCamera.ShouldApply("Width"));
    EXPECT_TRUE(perCamera.ShouldApply("TransferControlMode"));
    EXPECT_FALSE(perCamera.ShouldApply("CameraDiscoveryLinkMask"));
    EXPECT_FALSE(perCamera.ShouldApply("LineMode"));  // selected by LineSelector only
    EXPECT_FALSE(perCamera.ShouldApply("CameraSelector"));
    EXPECT_FALSE(perCamera.ShouldApply("NoSuchFeature"));
    EXPECT_FALSE(perCamera.ShouldApply("Root"));  // not selector-aware
    // The plain filter accepts any name and does not look for it in a node map.
    EXPECT_TRUE(ParameterApplyFilter().ShouldApply("NoSuchFeature"));
    // A node map without features has no camera selector, so even a feature that passed above is
    // refused.
    VN_NODES empty;
    EXPECT_FALSE(ParameterApplyFilter_IfUnderCameraSelector(empty).ShouldApply("Width"));
}

}  // namespace
}  // namespace FeatureCalls_test
