#pragma once

// A camera's stream controller: the operations that camera configuration and
// close call on the stream path of the camera's channel. Until the stream
// path is programmed by the acquisition core, the controller records each
// operation as a line of text ("stream_reset(0,1)") so that callers and tests
// can see what was asked of it, and changes nothing on the board.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

class VNFG_API StreamControl {
public:
    explicit StreamControl(CAMHANDLE camera) : m_camera(camera) {}
    virtual ~StreamControl() = default;
    StreamControl(const StreamControl&) = delete;
    StreamControl& operator=(const StreamControl&) = delete;

    CAMHANDLE Camera() const { return m_camera; }
    // The stream channel of a camera index, and of stream `index` of the
    // camera: the camera index itself.
    uint32_t getOperationalStreamChannel(uint32_t cameraIndex);
    uint32_t getStreamChannel(uint32_t index);
    bool isImageProcessingAvailable() const { return false; }

    void stream_disable(uint32_t channel);
    void stream_reset(uint32_t channel, bool hold);
    void reset_statistics_counters(uint32_t channel);
    void imgProccess_reset(uint32_t channel, bool hold);
    void set_threshold(uint32_t channel, uint32_t threshold);
    void configure_stream_decoder(uint32_t channel, uint32_t streamId, uint32_t linkMask);
    void Uninit(uint32_t channel);

    // The operations asked of the controller, oldest first.
    std::vector<std::string> Operations() const;

private:
    void Record(const char* format, ...);

    CAMHANDLE m_camera;
    mutable std::mutex m_lock;
    std::vector<std::string> m_operations;
};

// Creates the camera's stream controller in its record (replacing none that
// exists). FGSTATUS_UNKNOWN_HANDLE for a handle that names no camera.
VNFG_API FGSTATUS CreateStreamControl(CAMHANDLE camera);
