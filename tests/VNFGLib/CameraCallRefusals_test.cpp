// Calls that reconfigure a camera's links refuse a handle that names no open,
// connected camera before they touch a link, with the check's status logged
// under its name; the camera's own reset and speed change are refused while
// the grabber is in silent discovery.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "FGLibTestSupport.h"
#include "VNFGLibParameters.h"
#include "VNHWLib/ControllerTestSupport.h"
#include "cameras/CxpLinkDiscovery.h"
#include "ports/CameraLinkRules.h"
#include "records/CameraHandleCheck.h"
#include "records/Handles.h"

namespace CameraCallRefusals_test {
namespace {

using FGLibTest::ScopedGrabberRecord;

TEST(CameraCallRefusals, CallsRefuseWhatNamesNoOpenConnectedCamera) {
    ScopedGrabberRecord grabber(0, 4);
    FG_CAMERA_INTERNAL_INFO& camera = grabber.record().cameras[1];
    camera.cameraHandle = MakeCameraHandle(0, 1);
    const std::function<FGSTATUS(CAMHANDLE)> calls[] = {
        [](CAMHANDLE handle) { return reconnectCamera(handle); },
        [](CAMHANDLE handle) { return CameraSpeedChange(handle, 0x00010048); },
        [](CAMHANDLE handle) {
            CheckedCamera checked;
            return CheckOpenCameraLogged(handle, &checked);
        },
    };
    const struct {
        uint32_t handle;
        bool opened;
        uint32_t connectionLost;
        FGSTATUS status;
        const char* name;
    } rows[] = {
        {0, true, 0, FGSTATUS_UNKNOWN_HANDLE, "FGSTATUS_UNKNOWN_HANDLE"},
        {0x10000, true, 0, FGSTATUS_UNKNOWN_HANDLE, "FGSTATUS_UNKNOWN_HANDLE"},  // the grabber itself
        {0x10100, true, 0, FGSTATUS_UNKNOWN_HANDLE, "FGSTATUS_UNKNOWN_HANDLE"},  // a record without camera
        {0x20200, true, 0, FGSTATUS_UNKNOWN_HANDLE, "FGSTATUS_UNKNOWN_HANDLE"},  // a grabber that is not open
        {0x10200, false, 0, FGSTATUS_CAMERA_NOT_OPENED, "FGSTATUS_CAMERA_NOT_OPENED"},
        {0x10200, true, 1, FGSTATUS_CAMERA_NOT_CONNECTED, "FGSTATUS_CAMERA_NOT_CONNECTED"},
    };
    for (const auto& row : rows) {
        camera.opened = row.opened;
        camera.connectionLost = row.connectionLost;
        ControllerTest::LogRecords log("VNFGLib");
        for (const auto& call : calls) EXPECT_EQ(row.status, call(row.handle)) << std::hex << row.handle;
        char exit[96];
        std::snprintf(exit, sizeof exit, "Exit, Returning error %s (0x%X)", row.name,
                      static_cast<unsigned>(row.status));
        EXPECT_EQ(3, log.Count(exit, Poco::Message::PRIO_ERROR)) << exit;
        EXPECT_STREQ(row.name, CheckOpenCameraName(row.status));
    }
}

// The limits calls refuse a handle as the other camera calls do, before
// they look at the feature's type.
TEST(CameraCallRefusals, LimitsOfNoOpenCameraAreRefusedByTheHandle) {
    ScopedGrabberRecord grabber(0, 4);
    FG_CAMERA_INTERNAL_INFO& camera = grabber.record().cameras[1];
    camera.cameraHandle = MakeCameraHandle(0, 1);
    camera.opened = false;
    const struct {
        uint32_t handle;
        FGSTATUS status;
    } rows[] = {
        {0, FGSTATUS_UNKNOWN_HANDLE},
        {0x10100, FGSTATUS_UNKNOWN_HANDLE},
        {0x20200, FGSTATUS_UNKNOWN_HANDLE},
        {0x10200, FGSTATUS_CAMERA_NOT_OPENED},
    };
    for (const auto& row : rows) {
        int64_t maximum = 0, minimum = 0;
        double high = 0, low = 0;
        EXPECT_EQ(VNFG_GetCameraValueIntMaxMin(row.handle, "Width", &maximum, &minimum), row.status)
            << std::hex << row.handle;
        EXPECT_EQ(VNFG_GetCameraValueFloatMaxMin(row.handle, "Gain", &high, &low), row.status)
            << std::hex << row.handle;
    }
}

TEST(CameraCallRefusals, ResetAndSpeedChangeAreRefusedInSilentDiscovery) {
    ControllerTest::LogRecords log("VNFGLib");
    const uint32_t one = __builtin_bswap32(1u);
    CameraCoaXPressLinkResetAddressFirewallRule reset(0x10200, true);
    CameraCoaXPressLinkConfigAddressFirewallRule speed(0x10200, true);
    EXPECT_EQ(AbstractAddressAccessRule::Error, reset.WriteAction(&one, 0x4000, sizeof one));
    EXPECT_EQ(AbstractAddressAccessRule::Error, speed.WriteAction(&one, 0x4014, sizeof one));
    EXPECT_EQ(2, log.Count("Wasn't able to issue camera reset because FG is in Silent Discovery Mode",
                           Poco::Message::PRIO_WARNING));
}

}  // namespace
}  // namespace CameraCallRefusals_test
