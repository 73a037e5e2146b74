#pragma once

// The camera scan's hold on a shared board: the device lock and the link
// locks it took, given back when the holder goes out of scope.

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

struct FG_HANDLE_INFO;

class VNFG_API CameraScanEx_Releaser {
public:
    CameraScanEx_Releaser(FG_HANDLE_INFO* grabber, uint32_t linkMask) : m_grabber(grabber), m_linkMask(linkMask) {}
    ~CameraScanEx_Releaser();
    CameraScanEx_Releaser(const CameraScanEx_Releaser&) = delete;
    CameraScanEx_Releaser& operator=(const CameraScanEx_Releaser&) = delete;

    // Takes the board's device lock; false when another process holds it.
    bool LockDevice();
    uint32_t& LinkMask() { return m_linkMask; }

private:
    FG_HANDLE_INFO* m_grabber;
    uint32_t m_linkMask;
    bool m_deviceLocked = false;
};

// The links to detect cameras on: the grabber parameter
// "CameraDiscoveryLinkMask" when it is not 0 (logged), else all eight.
uint32_t CameraDiscoveryLinkMask(uint32_t grabberHandle);

// Whether the camera scan of grabber `handle` finds its cameras by CoaXPress
// link discovery: a CoaXPress grabber board whose cameras are not built into
// its device. Such a scan lists nothing until it completes (the cameras'
// power-up wait, then the connection monitor), whatever board plays it.
// False for a handle that names no open grabber.
VNFG_API bool ScanFindsCamerasByCxpLinkDiscovery(FGHANDLE handle);
