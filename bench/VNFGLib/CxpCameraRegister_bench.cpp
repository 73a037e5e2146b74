// A 4-byte VNFG_CameraReadReg of a camera on the simulated CoaXPress grabber
// (product 0xFACE0400, opened as the CoaXPress device class) against the
// simulated camera of link 0, which answers at once, beside the hardware
// layer's VNHW_RemotePortTransfer of the same register alone, in the same run
// (target: the library adds under 5 us).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "DEVICE_INFO_DATA.h"
#include "SharedBoardTestSupport.h"
#include "VNFGLib.h"
#include "VNHWControllerAccess.h"
#include "VNHWDmaStream.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "device/VNFG_CXP_Device.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"

namespace {

// Board-table slot and grabber record of the simulated grabber, apart from
// the demo grabber's slot 0.
constexpr uint32_t kSlot = 6;
constexpr uint64_t kDeviceModelName = 0x2020;
constexpr uint32_t kUnknown = 0xFFFFFFFF;

// The simulated CoaXPress grabber in a board-table slot of its own, its
// device object on the grabber record of the same index, and an open camera
// on link 0 in camera record 0; torn down at the end of the run.
class CxpGrabber {
public:
    CxpGrabber() {
        VNFGLib_InitInternalParameters internal{};
        internal.runWithoutService = 1;
        VNFGLib_InitializeInternal(nullptr, &internal);
        SharedBoardTest::SetText("VNServiceIpcAddress", "VNCxpCameraRegisterBench" + std::to_string(::getpid()));
        SharedBoardTest::SetU32("VNIPC.Timeouts.Socket_REQ", 100);
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[kSlot];
        entry.Reset();
        entry.DevicePid = 0xFACE0400;
        entry.cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
        entry.cardInfo.nodeIndex = kSlot;
        if (VNHW_Open(kSlot, &handle, false, 0) != HW_OK ||
            VNHW_DMACallbackRegister(handle, nullptr, nullptr, nullptr) != HW_OK)
            return;
        FG_HANDLE_PTRS[kSlot].reset(new FG_HANDLE_INFO);
        FG_HANDLE_INFO& record = *FG_HANDLE_PTRS[kSlot];
        record.hwHandle = handle;
        record.info.maxCameras = 16;
        record.maxAvailableLinks = 8;
        record.device.reset(new VNFG_CXP_Device);
        if (record.device->Init(static_cast<int>(kSlot), handle, 0) != 0) return;
        FG_CAMERA_INTERNAL_INFO& camera = record.cameras[0];
        camera.cameraHandle = MakeCameraHandle(kSlot, 0);
        camera.info.masterLink = 0;
        camera.controlPacketDataSize = 512;
        camera.opened = true;
        cameraHandle = camera.cameraHandle;
    }
    ~CxpGrabber() {
        if (FG_HANDLE_PTRS[kSlot]) {
            if (FG_HANDLE_PTRS[kSlot]->device) FG_HANDLE_PTRS[kSlot]->device->Close();
            FG_HANDLE_PTRS[kSlot].reset();
        }
        VNHW_Close(handle);
        VNHW_DEVICES_INFO[kSlot].Reset();
    }

    VNHWHANDLE handle{0};
    CAMHANDLE cameraHandle = 0;
};

CxpGrabber& Grabber() {
    static CxpGrabber s_grabber;
    return s_grabber;
}

void BM_RemotePortTransfer4Bytes(benchmark::State& state) {
    if (Grabber().cameraHandle == 0) return state.SkipWithError("the simulated grabber did not open");
    uint8_t bytes[4];
    for (auto _ : state)
        if (VNHW_RemotePortTransfer(Grabber().handle, 0, kDeviceModelName, bytes, 4, 512, kUnknown, DeviceToHost, true,
                                    nullptr) != HW_OK)
            return state.SkipWithError("the transfer failed");
}
BENCHMARK(BM_RemotePortTransfer4Bytes)->Unit(benchmark::kMicrosecond);

void BM_CameraReadReg4Bytes(benchmark::State& state) {
    if (Grabber().cameraHandle == 0) return state.SkipWithError("the simulated grabber did not open");
    uint8_t bytes[4];
    for (auto _ : state) {
        uint32_t size = 4;
        if (VNFG_CameraReadReg(Grabber().cameraHandle, kDeviceModelName, bytes, &size) != FGSTATUS_OK)
            return state.SkipWithError("the read failed");
    }
}
BENCHMARK(BM_CameraReadReg4Bytes)->Unit(benchmark::kMicrosecond);

}  // namespace
