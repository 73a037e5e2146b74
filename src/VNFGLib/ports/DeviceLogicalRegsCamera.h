#pragma once

// A camera's logical register space: its registers over the link, read and
// written by address with a status instead of an exception. On a board below
// the demo product ids a write of the CoaXPress DeviceReset register (0x4000)
// resets and reconnects the camera, and one of ConnectionConfig (0x4014)
// changes its link speed, both refused during silent discovery.

#include "ports/DeviceLogicalRegs_Abstract.h"

struct FG_CAMERA_INTERNAL_INFO;

class VNFG_API DeviceLogicalRegsCamera : public DeviceLogicalRegs_Abstract {
public:
    DeviceLogicalRegsCamera(unsigned int handle, FG_HANDLE_INFO& info, FG_CAMERA_INTERNAL_INFO& camera,
                            unsigned long size);

    // The camera register access's status, else the reflector's at exactly
    // `address`.
    FGSTATUS Read(void* buffer, long address, long length) override;
    FGSTATUS Write(const void* buffer, long address, long length) override;

private:
    FG_CAMERA_INTERNAL_INFO* m_cameraRecord;
};
