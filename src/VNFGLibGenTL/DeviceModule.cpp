/*
 * Builds a device and its camera module, named after the digits in the device's id.
 */
#include "DeviceModule.h"

#include "CameraModule.h"
#include "InterfaceModule.h"

// The camera's name reads m_id because id is already moved from; m_id must stay declared before
// m_camera.
DeviceModule::DeviceModule(InterfaceModule* parent, std::string id)
    : m_id(std::move(id)),
      m_camera(std::make_unique<CameraModule>(parent, "Camera" + IdentifierDigits(m_id))),
      m_parent(parent) {}

DeviceModule::~DeviceModule() = default;
