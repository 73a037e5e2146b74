/*
 * Keeps the device list of one grabber and looks devices up in it by index, id or address. After a
 * discovery run, same_cameras tells the caller whether refresh_descriptions is enough or
 * set_camera_handles must rebuild the list. The list owns its devices, so a rebuild or destruction
 * invalidates device and camera pointers handed out before; the streams are quiesced ahead of
 * both.
 */
#include "InterfaceModule.h"

#include <cctype>

#include "CameraModule.h"
#include "DeviceModule.h"
#include "GrabberDiscoveries.h"
#include "StreamModule.h"
#include "SystemModule.h"
#include "VNFGLib.h"

// Keeps everything from the first digit on, letters included: "Board1a" gives "1a".
std::string IdentifierDigits(const std::string& id) {
    for (size_t i = 0; i < id.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(id[i]))) return id.substr(i);
    return std::string();
}

InterfaceModule::InterfaceModule(SystemModule* parent, std::string id, int index)
    : m_id(std::move(id)), m_parent(parent), m_index(index) {}

InterfaceModule::~InterfaceModule() {
    // The devices leave first (an open camera is closed), so that none
    // outlives the grabber; then an open grabber is closed, unless its
    // discovery holds it.
    quiesce_streams();
    // Must precede the clear below, since the open cameras are found through m_devices.
    if (m_open && discovery_holds_grabber()) close_open_cameras();
    m_devices.clear();
    if (m_open && !discovery_holds_grabber()) VNFG_Close(m_handle);
}

// Either direction resets m_scanned, so IFOpenDevice applies a discovery result again after a
// reopen. Closing keeps the devices in the list.
void InterfaceModule::set_open_state(bool open) {
    m_open = open;
    m_scanned = false;
    if (open) return;
    for (auto& device : m_devices) device->get_camera()->set_open_state(false);
}

DeviceDiscovery& InterfaceModule::discovery() {
    return DiscoveryOfGrabber(static_cast<unsigned>(get_index()), m_handle);
}

bool InterfaceModule::discovery_holds_grabber() const {
    return FindGrabberDiscovery(static_cast<unsigned>(get_index())) != nullptr;
}

std::vector<CAMHANDLE> InterfaceModule::open_cameras() const {
    std::vector<CAMHANDLE> open;
    for (const auto& device : m_devices)
        if (device->get_camera()->is_open()) open.push_back(device->get_camera()->get_handle());
    return open;
}

void InterfaceModule::close_open_cameras() {
    const std::vector<CAMHANDLE> open = open_cameras();
    if (open.empty()) return;
    // A run in flight ends before the cameras close, and its result is dropped here. The cameras'
    // open flags are left to the caller: IFClose clears them through set_open_state.
    if (DeviceDiscovery* discovery = FindGrabberDiscovery(static_cast<unsigned>(get_index()))) discovery->EndRun();
    for (const CAMHANDLE camera : open) VNFG_CameraClose(camera);
}

DeviceModule* InterfaceModule::get_device(int index) const {
    if (index < 0 || index >= get_CameraAmount()) return nullptr;
    return m_devices[index].get();
}

CameraModule* InterfaceModule::get_camera(int index) const {
    DeviceModule* device = get_device(index);
    return device != nullptr ? device->get_camera() : nullptr;
}

// The id must not be null, as it is compared with a std::string.
DeviceModule* InterfaceModule::find_device(const char* id) const {
    for (const auto& device : m_devices)
        if (device->GetModuleId() == id) return device.get();
    return nullptr;
}

int InterfaceModule::get_device_index(const DeviceModule* device) const {
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].get() == device) return static_cast<int>(i);
    return -1;
}

// Compares addresses only and reads nothing through the handle, so a stale or foreign value just
// gives false.
bool InterfaceModule::check_valid_device(const void* handle) const {
    for (const auto& device : m_devices)
        if (static_cast<const void*>(device.get()) == handle) return true;
    return false;
}

bool InterfaceModule::check_valid_camera(const void* handle) const {
    for (const auto& device : m_devices)
        if (static_cast<const void*>(device->get_camera()) == handle) return true;
    return false;
}

int InterfaceModule::set_camera_handles(const CAMHANDLE* handles, const VNFGCAMERA_INFO2* descriptions, int count) {
    quiesce_streams();
    m_devices.clear();
    const std::string digits = IdentifierDigits(m_id);
    for (int i = 0; i < count; ++i) {
        auto device = std::make_unique<DeviceModule>(this, "Device" + digits + std::to_string(i));
        device->get_camera()->set_camera_info(handles[i], descriptions[i]);
        m_devices.push_back(std::move(device));
    }
    return get_CameraAmount();
}

// Order counts: the same handles in another sequence are a change, because device ids and
// refresh_descriptions go by position.
bool InterfaceModule::same_cameras(const CAMHANDLE* handles, int count) const {
    if (count != get_CameraAmount()) return false;
    for (int i = 0; i < count; ++i)
        if (m_devices[i]->get_camera()->get_handle() != handles[i]) return false;
    return true;
}

// Needs one description per device in list order, which a preceding same_cameras match ensures.
// Open cameras keep the description they were opened with.
void InterfaceModule::refresh_descriptions(const VNFGCAMERA_INFO2* descriptions) {
    for (size_t i = 0; i < m_devices.size(); ++i) {
        CameraModule* camera = m_devices[i]->get_camera();
        if (!camera->is_open()) camera->set_camera_info(camera->get_handle(), descriptions[i]);
    }
}

void InterfaceModule::quiesce_streams() {
    for (auto& device : m_devices) device->get_camera()->get_Stream(0)->quiesce();
}
