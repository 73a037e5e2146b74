/*
 * Resolves a camera handle to its record and device, going from the handle to the grabber and on
 * to the camera slot, and gives up at the first step that fails. The reflector base classes run
 * this once in their constructors and keep the outcome in m_valid, which a derived class has to
 * test before it uses the captured pointers.
 */
#include "ports/CameraAddressAbstractReflector.h"

#include "core/FGLibLogger.h"
#include "device/VNFG_CXP_Device.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

bool IsOpenCameraHandle(uint32_t camera, FG_CAMERA_INTERNAL_INFO** record, VNFG_Device** device) {
    if (IsNullOrInvalidHandle(camera)) return false;
    FG_HANDLE_INFO* grabber = DecodeGrabberHandle(camera);
    if (grabber == nullptr || !grabber->HasValidHardwareHandle()) return false;
    const uint32_t index = CameraIndexOfHandle(camera);
    if (index >= std::min<uint32_t>(grabber->info.maxCameras, VN_MAX_CAMERAS)) return false;
    FG_CAMERA_INTERNAL_INFO& cameraRecord = grabber->cameras[index];
    if (cameraRecord.cameraHandle == INVALID_CAMERA_HANDLE || !cameraRecord.opened) return false;
    if (record != nullptr) *record = &cameraRecord;
    if (device != nullptr) *device = grabber->device.get();
    return true;
}

CameraAddressAbstractReflector::CameraAddressAbstractReflector(uint32_t camera) : m_camera(camera) {
    m_valid = IsOpenCameraHandle(camera, &m_record, &m_device);
    if (m_valid) m_linkMask = m_record->info.linkMask;
}

CameraCxpAddressAbstractReflector::CameraCxpAddressAbstractReflector(uint32_t camera)
    : CameraAddressAbstractReflector(camera) {
    // Without this return the cast of the null device would fail as well and log a misleading
    // error for a camera that is merely not open.
    if (!m_valid) return;
    m_cxpDevice = dynamic_cast<VNFG_CXP_Device*>(m_device);
    if (m_cxpDevice == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to dynamic_cast<VNFG_CXP_Device*>");
        m_valid = false;
    }
}
