#pragma once

// Bases of the reflectors installed on a camera's register port. A reflector
// is valid when, at its construction, its handle names an open camera of an
// open grabber; only then does it capture the camera record, the grabber's
// device and the camera's link mask (a later change of the camera's links is
// not seen).

#include <cstdint>

#include "VNFGLibExport.h"
#include "ports/AbstractAddressReflector.h"

struct FG_CAMERA_INTERNAL_INFO;
class VNFG_Device;
class VNFG_CXP_Device;

// Whether `camera` names an open camera of an open grabber; the records are
// handed out when it does.
VNFG_API bool IsOpenCameraHandle(uint32_t camera, FG_CAMERA_INTERNAL_INFO** record = nullptr,
                                 VNFG_Device** device = nullptr);

class VNFG_API CameraAddressAbstractReflector : public AbstractAddressReflector {
public:
    explicit CameraAddressAbstractReflector(uint32_t camera);

protected:
    uint32_t m_camera;
    FG_CAMERA_INTERNAL_INFO* m_record = nullptr;
    VNFG_Device* m_device = nullptr;
    bool m_valid = true;
    uint8_t m_linkMask = 0;
};

// A camera reflector whose grabber must be a CoaXPress grabber.
class VNFG_API CameraCxpAddressAbstractReflector : public CameraAddressAbstractReflector {
public:
    explicit CameraCxpAddressAbstractReflector(uint32_t camera);

protected:
    VNFG_CXP_Device* m_cxpDevice = nullptr;
};
