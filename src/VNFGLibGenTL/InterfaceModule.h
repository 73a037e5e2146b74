#pragma once

// One scanned grabber: its open state, its grabber handle and the list of
// devices, one per camera that the grabber library detects on it.

#include <memory>
#include <string>
#include <vector>

#include "DeviceDiscovery.h"
#include "PortModule.h"
#include "VNFGCameraInfo.h"
#include "VNFGLibTypes.h"

class SystemModule;
class DeviceModule;
class CameraModule;

class InterfaceModule final : public PortModule {
public:
    // `index` is the grabber's scan index, the interface's place in the
    // system's list.
    InterfaceModule(SystemModule* parent, std::string id, int index);
    ~InterfaceModule();

    std::string GetModuleId() const override { return m_id; }

    bool is_open() const { return m_open; }
    // Closing also closes every device's camera module.
    void set_open_state(bool open);
    FGHANDLE get_handle() const { return m_handle; }
    void set_handle(FGHANDLE handle) { m_handle = handle; }
    SystemModule* get_parent() const { return m_parent; }
    // The grabber's scan index: the interface's place in the system's list.
    int get_index() const { return m_index; }

    int get_CameraAmount() const { return static_cast<int>(m_devices.size()); }
    DeviceModule* get_device(int index) const;
    CameraModule* get_camera(int index) const;
    DeviceModule* find_device(const char* id) const;
    int get_device_index(const DeviceModule* device) const;
    bool check_valid_device(const void* handle) const;
    bool check_valid_camera(const void* handle) const;

    // Rebuilds the device list from the detected cameras; the number of devices.
    int set_camera_handles(const CAMHANDLE* handles, const VNFGCAMERA_INFO2* descriptions, int count);
    // Whether the list names exactly these cameras, in this order.
    bool same_cameras(const CAMHANDLE* handles, int count) const;
    // Gives the closed devices their cameras' current descriptions.
    void refresh_descriptions(const VNFGCAMERA_INFO2* descriptions);
    // Whether the list was made from the grabber's discovery since the
    // interface was opened: until then it may name cameras of an earlier
    // open.
    bool is_scanned() const { return m_scanned; }
    void set_scanned() { m_scanned = true; }

    // The discovery of the grabber's cameras, the producer's from its first
    // use on (GrabberDiscoveries.h).
    DeviceDiscovery& discovery();
    // Whether the grabber's discovery holds the grabber open in the grabber
    // library: closing the interface then leaves the grabber open.
    bool discovery_holds_grabber() const;
    // The cameras of the list that are open.
    std::vector<CAMHANDLE> open_cameras() const;
    // Closes the open cameras in the grabber library, once their streams are
    // quiesced, before the interface closes on a grabber that stays open; a
    // discovery run in flight ends first, since it must not run while the
    // cameras change.
    void close_open_cameras();

    // Stops every acquisition of the interface's streams and lets the
    // library's callbacks go, before the grabber is closed.
    void quiesce_streams();

private:
    std::string m_id;
    bool m_open = false;
    bool m_scanned = false;
    FGHANDLE m_handle = 0;
    SystemModule* m_parent;
    const int m_index;
    std::vector<std::unique_ptr<DeviceModule>> m_devices;
};

// The text from the first decimal digit of an identifier to its end.
std::string IdentifierDigits(const std::string& id);
