#pragma once

// The rules and reflectors of a camera's register port that keep the grabber
// in step with the camera: a CoaXPress camera's ConnectionReset,
// ConnectionConfig and VersionUsed writes reconfigure the grabber's links, and
// its device-information registers are answered from what detection read; a
// Camera Link HS camera's speed register drives the link speed change.
// Installed at camera open (CameraAssignReflectors).

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VNHWHandle.h"
#include "ports/AbstractAddressAccessRule.h"
#include "ports/CameraAddressAbstractReflector.h"

struct FG_CAMERA_INTERNAL_INFO;
#include "VNFGCameraInfo.h"
class VNFG_Device;

// ConnectionReset (0x4000): 0 does nothing, another value reconnects the
// camera; refused in silent discovery.
class VNFG_API CameraCoaXPressLinkResetAddressFirewallRule : public AbstractAddressAccessRule {
public:
    CameraCoaXPressLinkResetAddressFirewallRule(unsigned int camera, bool silentDiscovery);
    Action WriteAction(const void* buffer, long address, long length) override;

private:
    unsigned int m_camera;
    bool m_silentDiscovery;
};

// ConnectionConfig (0x4014), first rule: resets the camera's own links at
// construction and before each write.
class VNFG_API CameraCoaXPressLinkConfigAddressFirewallRule_SyncGrabberLinks : public AbstractAddressAccessRule {
public:
    explicit CameraCoaXPressLinkConfigAddressFirewallRule_SyncGrabberLinks(unsigned int camera);
    Action WriteAction(const void* buffer, long address, long length) override;
    void ResetLinks();

private:
    unsigned int m_camera;
    FG_CAMERA_INTERNAL_INFO* m_record = nullptr;
    VNFG_Device* m_device = nullptr;
    uint32_t m_linkMask = 0;
};

// ConnectionConfig (0x4014), second rule: the write becomes a speed change of
// the camera and its grabber links; refused in silent discovery.
class VNFG_API CameraCoaXPressLinkConfigAddressFirewallRule : public AbstractAddressAccessRule {
public:
    CameraCoaXPressLinkConfigAddressFirewallRule(unsigned int camera, bool silentDiscovery);
    Action WriteAction(const void* buffer, long address, long length) override;

private:
    unsigned int m_camera;
    bool m_silentDiscovery;
};

// VersionUsed (0x4048): writes pass while the camera is valid.
class VNFG_API CameraCoaXPressCxpVersionUsedAddressAccessRule : public AbstractAddressAccessRule {
public:
    explicit CameraCoaXPressCxpVersionUsedAddressAccessRule(unsigned int camera);
    Action WriteAction(const void* buffer, long address, long length) override;
};

// Reads of the device-information texts (0x2000-0x20DF) come from the
// camera record, without a link transfer.
class VNFG_API CameraCoaXPressDeviceInformationRule : public AbstractAddressAccessRule {
public:
    explicit CameraCoaXPressDeviceInformationRule(unsigned int camera);
    Action ReadAction(void* buffer, long address, long length) override;

private:
    const VNFGCAMERA_INFO2* m_info = nullptr;
};

// VersionUsed after the camera took it: the grabber's links of the camera
// run the same CoaXPress version; reads come from the camera.
class VNFG_API CameraCxpVersionUsedReflector : public CameraCxpAddressAbstractReflector {
public:
    explicit CameraCxpVersionUsedReflector(unsigned int camera);
    uint32_t ReflectWrite(const void* buffer, long address, long length) override;
    uint32_t ReflectRead(void* buffer, long address, long length) override;
};

// A Camera Link HS camera's link speed (0x10128): hot-plug event, new link
// speeds, link-layer device id; reads come from the camera.
class VNFG_API CameraCLHSSpeedChangeReflectorRule : public AbstractAddressReflector {
public:
    CameraCLHSSpeedChangeReflectorRule(unsigned int camera, VNHWHANDLE board, unsigned int masterLink);
    uint32_t ReflectWrite(const void* buffer, long address, long length) override;
    uint32_t ReflectRead(void* buffer, long address, long length) override;

private:
    unsigned int m_camera;
    uint32_t m_speed = 10;
    VNHWHANDLE m_board;
    unsigned int m_masterLink;
};

// Installs the camera port's rules and reflectors by the grabber's link
// type; FGSTATUS_UNKNOWN_HANDLE, FGSTATUS_CAMERA_NOT_OPENED,
// FGSTATUS_CAMERA_NOT_CONNECTED, or FGSTATUS_OK.
VNFG_API FGSTATUS CameraAssignReflectors(CAMHANDLE camera);
