#include "grabber/GrabberTeardown.h"

#include <algorithm>

#include "VNFGLibCamera.h"
#include "VNFGLibGrabber.h"
#include "VNHWOpenClose.h"
#include "cameras/PowerOverCoaXPress.h"
#include "core/LibraryInit.h"
#include "device/VNFG_Device.h"
#include "grabber/MonitorThread.h"
#include "parameters/VN_NODES.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"

void TearDownGrabber(uint32_t grabberIndex, VNHWHANDLE board) {
    if (grabberIndex >= VN_MAX_GRABBERS || !FG_HANDLE_PTRS[grabberIndex]) return;
    FG_HANDLE_INFO& record = *FG_HANDLE_PTRS[grabberIndex];
    const FGHANDLE handle = MakeGrabberHandle(grabberIndex);
    VNDeviceEventCallBackUnregister(handle, nullptr);
    VNFG_AuxDataCallbackUnregister(handle, nullptr);
    // Heartbeats and events look the cameras up: they stop before the camera
    // records are closed and reset.
    if (record.device) record.device->StopHardwareDeliveries();
    // The monitor thread walks the camera records and uses their stream
    // controllers: it ends before the cameras are closed and reset.
    if (record.HasValidHardwareHandle()) end_monitor_function(handle);
    const uint32_t cameras = std::min<uint32_t>(record.info.maxCameras, VN_MAX_CAMERAS);
    for (uint32_t i = 0; i < cameras; ++i) {
        if (record.HasValidHardwareHandle()) VNFG_CameraClose(MakeCameraHandle(grabberIndex, i));
        record.cameras[i].Reset();
    }
    uint8_t powerOff = 0;
    pocxp_control(grabberIndex, powerOff);
    record.nodeMapReady = 0;
    record.nodes.ReleaseAll();
    VNFG_Device* device = record.device.get();
    if (device != nullptr) {
        device->SetRegistersTransport(nullptr);
        if (!VNFGLib_InternalParameters().runWithoutService && device->Overrides(VNFG_Device::Slot_SerialPortIPCEnable))
            device->SerialPortIPCEnable(false);
        device->Close();
    }
    if (board != INVALID_VNHWHANDLE) VNHW_Close(board);
    // A thread still joinable here would end the process: the monitor is
    // ended above whenever the record held a board.
    FG_HANDLE_PTRS[grabberIndex].reset();
}
