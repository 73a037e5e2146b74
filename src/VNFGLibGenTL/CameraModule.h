#pragma once

// A device's remote port: the grabber library's camera handle, the camera's
// description and open state, and the device's one data stream.

#include <memory>
#include <string>

#include "PortModule.h"
#include "VNFGCameraInfo.h"
#include "VNFGLibTypes.h"

class InterfaceModule;
class StreamModule;

class CameraModule final : public PortModule {
public:
    CameraModule(InterfaceModule* parent, std::string id);
    ~CameraModule();

    std::string GetModuleId() const override { return m_id; }

    void set_camera_info(CAMHANDLE handle, const VNFGCAMERA_INFO2& description);
    const VNFGCAMERA_INFO2& get_camera_info() const { return m_description; }
    CAMHANDLE get_handle() const { return m_handle; }
    bool is_open() const { return m_open; }
    // Closing closes the stream and clears the description.
    void set_open_state(bool open);

    int get_StreamAmount() const { return 1; }
    StreamModule* get_Stream(int index) const { return index == 0 ? m_stream.get() : nullptr; }
    bool check_valid_stream(const void* stream) const {
        return stream != nullptr && stream == static_cast<const void*>(m_stream.get());
    }
    // Creates the library stream in queued or cyclic mode and connects it.
    bool open_Stream(int index);
    InterfaceModule* get_parent() const { return m_parent; }

private:
    std::string m_id;
    bool m_open = false;
    CAMHANDLE m_handle = 0;
    std::unique_ptr<StreamModule> m_stream;
    InterfaceModule* m_parent;
    VNFGCAMERA_INFO2 m_description{};
};
