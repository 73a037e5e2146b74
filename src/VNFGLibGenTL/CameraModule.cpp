/*
 * Ties one camera handle of the grabber library to the single data stream of the device. The
 * constructor builds the stream module, but the library stream behind it comes into being in
 * open_Stream, which needs the handle from set_camera_info first. Closing and destruction shut the
 * stream down before the camera.
 */
#include "CameraModule.h"

#include "InterfaceModule.h"
#include "StreamModule.h"
#include "VNFGLib.h"
#include "ProducerState.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint32_t kCameraSettingUnset = 0xFFFFFFFF;
constexpr uint32_t kCyclicFrames = 4;

// Queued when the setting says so, or when it is unset and the grabber's
// DMA can fill the consumer's buffers directly.
bool UseQueuedMode(FGHANDLE grabber) {
    const int64_t capable = VNFG_GetGrabberValueInt(grabber, "FW_Dma_Capable_QueuedBuffers_Imp");
    const uint32_t setting = ReadConfSetting("GenTL.Stream.QueuedBufferMode-Overwrite", kCameraSettingUnset);
    // Without an override, a capability value other than 1 selects cyclic mode.
    if (setting == kCameraSettingUnset) return capable == 1;
    return setting != 0;
}

}  // namespace

CameraModule::CameraModule(InterfaceModule* parent, std::string id) : m_id(std::move(id)), m_parent(parent) {
    // Uses m_id because the parameter id has already been moved from.
    m_stream = std::make_unique<StreamModule>(this, "Stream" + IdentifierDigits(m_id) + "0");
}

CameraModule::~CameraModule() {
    // The order matters: the stream is brought to rest while the camera handle is still open, and
    // its module is destroyed after the camera is closed.
    m_stream->quiesce();
    if (m_open) VNFG_CameraClose(m_handle);
    m_stream.reset();
}

void CameraModule::set_camera_info(CAMHANDLE handle, const VNFGCAMERA_INFO2& description) {
    m_handle = handle;
    m_description = description;
}

void CameraModule::set_open_state(bool open) {
    if (!open) {
        m_stream->close();
        m_description = VNFGCAMERA_INFO2{};
    }
    m_open = open;
}

bool CameraModule::open_Stream(int index) {
    STREAM_HANDLE handle = 0xFFFFFFFF;
    if (UseQueuedMode(m_parent->get_handle())) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Opening stream type=%s", "Queued");
        // On failure the stream module is left unconnected; connect() runs once the library has
        // filled in the handle.
        if (VNFG_StreamCreate(m_handle, &handle, index) != FGSTATUS_OK) return false;
        m_stream->connect(handle, StreamTypeQueued);
        return true;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Opening stream type=%s", "Cyclic");
    // In cyclic mode the library allocates the frames itself, kCyclicFrames of them.
    if (VNFG_StreamCreateAndAlloc(m_handle, &handle, kCyclicFrames, 0) != FGSTATUS_OK) return false;
    m_stream->connect(handle, StreamTypeCyclic);
    return true;
}
