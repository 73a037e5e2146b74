#include "streams/StreamControl.h"

#include <cstdarg>
#include <cstdio>

#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

uint32_t StreamControl::getOperationalStreamChannel(uint32_t cameraIndex) { return cameraIndex; }

uint32_t StreamControl::getStreamChannel(uint32_t /*index*/) { return CameraIndexOfHandle(m_camera); }

void StreamControl::stream_disable(uint32_t channel) { Record("stream_disable(%u)", channel); }
void StreamControl::stream_reset(uint32_t channel, bool hold) { Record("stream_reset(%u,%d)", channel, hold ? 1 : 0); }
void StreamControl::reset_statistics_counters(uint32_t channel) { Record("reset_statistics_counters(%u)", channel); }
void StreamControl::imgProccess_reset(uint32_t channel, bool hold) {
    Record("imgProccess_reset(%u,%d)", channel, hold ? 1 : 0);
}
void StreamControl::set_threshold(uint32_t channel, uint32_t threshold) {
    Record("set_threshold(%u,0x%X)", channel, threshold);
}
void StreamControl::configure_stream_decoder(uint32_t channel, uint32_t streamId, uint32_t linkMask) {
    Record("configure_stream_decoder(%u,%u,0x%X)", channel, streamId, linkMask);
}
void StreamControl::Uninit(uint32_t channel) { Record("Uninit(%u)", channel); }

std::vector<std::string> StreamControl::Operations() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_operations;
}

void StreamControl::Record(const char* format, ...) {
    char line[96];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::lock_guard<std::mutex> guard(m_lock);
    m_operations.emplace_back(line);
}

FGSTATUS CreateStreamControl(CAMHANDLE camera) {
    const DecodedCameraHandle decoded = DecodeCameraHandle(camera);
    if (decoded.record == nullptr || decoded.cameraIndex == GRABBER_ITSELF) return FGSTATUS_UNKNOWN_HANDLE;
    FG_CAMERA_INTERNAL_INFO& record = decoded.record->cameras[decoded.cameraIndex];
    if (!record.streamControl) record.streamControl.reset(new StreamControl(camera));
    return FGSTATUS_OK;
}
