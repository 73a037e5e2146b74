#pragma once

// Calls that reach the board controllers of an open device: their placement,
// the controller objects, forwarded operations, the device and link locks and
// the CoaXPress command callbacks.
//
// Every status call checks the handle (HW_NOT_FOUND outside 0x100..0x107),
// then the record (HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY) and then the
// controller it needs (HW_NOT_FOUND when the board has none), and reports
// the controller's failure.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "HostIPController.h"
#include "VNHWHandle.h"
#include "VNHWStatus.h"

class ArbiterController;
class TranscieverReconfigController;
class VNHWAdcReadoutMemory;
struct _VN_CXPEVENT_PACK;

// Called for each CoaXPress heartbeat (type 9) and event (type 7) a camera
// sends; the message lives only during the call. The result is not used.
typedef int (*VNHW_HWCXPCMD_CALLBACK)(unsigned char messageType, void* message, void* context);

// Placement of a controller; 0xFFFFFFFF for a bad handle or a board without it.
uint32_t VNHW_DecoderAddress(VNHWHANDLE handle);
uint32_t VNHW_HostIPAddress(VNHWHANDLE handle);
uint32_t VNHW_FG_CSR_Address(VNHWHANDLE handle);
uint32_t VNHW_GetDeviceGeneration(VNHWHANDLE handle);
// Null for a bad handle or a board without the controller.
ArbiterController* VNHW_ArbiterController(VNHWHANDLE handle);
VNHWAdcReadoutMemory* VNHW_AdcReadoutMemory(VNHWHANDLE handle);
VNHWSTATUS VNHW_GetTranscieverReconfigController(VNHWHANDLE handle,
                                                 std::shared_ptr<TranscieverReconfigController>& controller);

// A camera register transfer through the command controller, or through the
// host-IP controller on a board without one.
VNHWSTATUS VNHW_RemotePortTransfer(VNHWHANDLE handle, uint32_t channel, uint64_t address, void* buffer, uint64_t size,
                                   uint64_t burstCount, uint32_t timeout8ns, HostTransferDirection direction,
                                   bool checkStatus, void* debugValue);
// Appends (callback, context); the same pair registered twice runs twice.
VNHWSTATUS VNHW_HWCxpCmdCallbackRegister(VNHWHANDLE handle, VNHW_HWCXPCMD_CALLBACK callback, void* context);
// Removes every entry of (callback, context). A delivery that runs the callback
// on another thread is waited out, so the context may go once this returns;
// a callback must not unregister itself. HW_NOT_FOUND when the pair was not
// registered.
VNHWSTATUS VNHW_HWCxpCmdCallbackUnregister(VNHWHANDLE handle, VNHW_HWCXPCMD_CALLBACK callback, void* context);

VNHWSTATUS VNHW_InfoTemperature(VNHWHANDLE handle, uint32_t& temperature);
VNHWSTATUS VNHW_PulseMessageControllerReset(VNHWHANDLE handle);
VNHWSTATUS VNHW_CSRControllerDeviceEnable(VNHWHANDLE handle);
VNHWSTATUS VNHW_CSRControllerDeviceDisable(VNHWHANDLE handle);
bool VNHW_HostIPIsSpeedSupported(VNHWHANDLE handle, uint32_t speed);
VNHWSTATUS VNHW_ChannelControlWrite(VNHWHANDLE handle, uint32_t channel, uint32_t reg, uint32_t value);
VNHWSTATUS VNHW_ChannelControlRead(VNHWHANDLE handle, uint32_t channel, uint32_t reg, uint32_t* value);
VNHWSTATUS VNHW_GetDDRPartNumber(VNHWHANDLE handle, std::string& partNumber);

// Heartbeats and events of the command controller.
VNHWSTATUS VNHW_SetHeartbeatPeriod(VNHWHANDLE handle, double periodUs);
VNHWSTATUS VNHW_SetHeartbeatPaused(VNHWHANDLE handle, bool paused);
VNHWSTATUS VNHW_GetHeartbeatsThrottling(VNHWHANDLE handle, uint32_t* value);
VNHWSTATUS VNHW_SetHeartbeatsThrottling(VNHWHANDLE handle, uint32_t value);
VNHWSTATUS VNHW_GenerateCxpEvent(VNHWHANDLE handle, _VN_CXPEVENT_PACK* event);
VNHWSTATUS VNHW_INT3ServiceActivate(VNHWHANDLE handle);
VNHWSTATUS VNHW_INT3ServiceDeactivate(VNHWHANDLE handle);

// HW_OK when the device lock was taken, HW_OPERATION_BLOCKED otherwise.
VNHWSTATUS VNHW_LockDeviceToProcess(VNHWHANDLE handle);
VNHWSTATUS VNHW_UnlockDeviceFromProcess(VNHWHANDLE handle);
// Tries the lock of every link 0..7 whose bit is set; the bits of links not
// taken are cleared from *linkMask.
VNHWSTATUS VNHW_LockLinksToProcess(VNHWHANDLE handle, uint32_t* linkMask);
VNHWSTATUS VNHW_UnlockLinksFromProcess(VNHWHANDLE handle, uint32_t linkMask);
// Resets the transceiver of one host link (bit `link` of BAR 0 register
// 0x401010 held low, then all released) on a board whose CSR announces it;
// other boards are left alone. HW_OK either way.
VNHWSTATUS VNHW_ResetLink(VNHWHANDLE handle, uint32_t link);

// Speed-configuration channels of the board (index = channel).
VNHWSTATUS VNHW_SpeedControlWriteReg(VNHWHANDLE handle, std::size_t channel, uint32_t reg, uint32_t value);
VNHWSTATUS VNHW_SpeedControlReadReg(VNHWHANDLE handle, std::size_t channel, uint32_t reg, uint32_t* value);
VNHWSTATUS VNHW_SpeedControlChangeSpeed(VNHWHANDLE handle, std::size_t channel, uint32_t speed);
VNHWSTATUS VNHW_SpeedControlGetSpeed(VNHWHANDLE handle, std::size_t channel, uint32_t* speed);
