#pragma once

// One camera of a grabber as a GenTL device; it owns the camera module that
// is its remote port.

#include <memory>
#include <string>

#include "PortModule.h"

class InterfaceModule;
class CameraModule;

class DeviceModule final : public PortModule {
public:
    DeviceModule(InterfaceModule* parent, std::string id);
    ~DeviceModule();

    std::string GetModuleId() const override { return m_id; }
    CameraModule* get_camera() const { return m_camera.get(); }
    InterfaceModule* get_parent() const { return m_parent; }

private:
    std::string m_id;
    std::unique_ptr<CameraModule> m_camera;
    InterfaceModule* m_parent;
};
