// A camera's logical register space on the simulated CoaXPress grabber: the
// camera's registers over its link with a status instead of an exception,
// its reflectors, and the link registers that go through the camera road.

#include <gtest/gtest.h>

#include <cstring>

#include "CxpGrabberTestSupport.h"
#include "ports/AbstractAddressReflector.h"
#include "ports/DeviceLogicalRegsCamera.h"

namespace CameraLogicalRegs_test {
namespace {

using namespace CxpGrabberTest;

constexpr long kWidth = 0x6000;
constexpr long kConnectionReset = 0x4000;

// Counts the accesses it sees (the spaces hand reads and writes alike to
// ReflectWrite) and answers them with a given status.
class CountingReflector : public AbstractAddressReflector {
public:
    CountingReflector(int& writes, uint32_t status) : m_writes(writes), m_status(status) {}
    uint32_t ReflectWrite(const void*, long, long) override {
        ++m_writes;
        return m_status;
    }
    uint32_t ReflectRead(void*, long, long) override { return m_status; }

private:
    int& m_writes;
    uint32_t m_status;
};

using CameraLogicalRegs = CxpGrabber;

TEST_F(CameraLogicalRegs, CameraRegistersWithTheirStatus) {
    UseMonitor(false);
    auto camera = TwoLinkCamera("Logical Camera");
    Plug(0, camera);
    const CAMHANDLE handle = ScanOne();
    ASSERT_EQ(OpenCamera(handle), FGSTATUS_OK);
    FG_CAMERA_INTERNAL_INFO& record = Record().cameras[((handle >> 8) - 1) & 0xFF];
    DeviceLogicalRegsCamera space(handle, Record(), record, 0x1000);

    char model[32] = {};
    ASSERT_EQ(space.Read(model, kModelName, sizeof model), FGSTATUS_OK);
    EXPECT_STREQ("Logical Camera", model);
    int writes = 0;
    space.InstallAddressReflector(kWidth, new CountingReflector(writes, FGSTATUS_OK));
    const uint32_t width = __builtin_bswap32(800);
    ASSERT_EQ(space.Write(&width, kWidth, 4), FGSTATUS_OK);
    EXPECT_EQ(camera->Register(kWidth), 800u);
    EXPECT_EQ(writes, 1) << "the reflector sees the write";
    int reads = 0;
    space.InstallAddressReflector(kModelName, new CountingReflector(reads, FGSTATUS_INVALID_VALUE));
    EXPECT_EQ(space.Read(model, kModelName, 4), FGSTATUS_INVALID_VALUE) << "a failing reflector fails the access";
    EXPECT_EQ(reads, 1) << "reflectors see reads too";

    // On a board below the demo product ids the link registers go through the camera road, which
    // silent discovery refuses; the simulated grabber, a demo board, writes them as they are.
    const uint32_t one = __builtin_bswap32(1), config = __builtin_bswap32(0x00020040);
    const uint32_t productId = Record().productId;
    Record().productId = 0x1234;
    Record().silentDiscovery = 1;
    const uint32_t zero = 0;
    for (const uint32_t* reset : {&one, &zero})
        EXPECT_EQ(space.Write(reset, kConnectionReset, 4), FGSTATUS_FEATURE_NOT_IMPLEMENTED) << *reset;
    EXPECT_EQ(space.Write(&config, static_cast<long>(kConnectionConfig), 4), FGSTATUS_FEATURE_NOT_IMPLEMENTED);
    Record().silentDiscovery = 0;
    EXPECT_EQ(space.Write(&zero, kConnectionReset, 4), FGSTATUS_OK) << "a zero outside silent discovery is written";
    Record().productId = productId;
    EXPECT_EQ(space.Write(&config, static_cast<long>(kConnectionConfig), 4), FGSTATUS_OK);
    EXPECT_EQ(camera->Register(kConnectionConfig), 0x00020040u);

    // A camera that no longer answers fails the access with the transfer's status.
    for (uint32_t link = 0; link < SimCxpLinks::kLinkCount; ++link) links->Disconnect(link);
    EXPECT_NE(space.Read(model, kWidth, 4), FGSTATUS_OK);
    EXPECT_NE(space.Write(&width, kWidth, 4), FGSTATUS_OK);
    EXPECT_EQ(writes, 1) << "a failed access reaches no reflector";
}

}  // namespace
}  // namespace CameraLogicalRegs_test
