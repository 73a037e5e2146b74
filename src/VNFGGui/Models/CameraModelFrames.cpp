// The camera model's frame path: the library's frame callbacks on the stream
// threads, the throttle, the frame counter and state, the frame copy for the
// GUI thread and the direct listeners, and the frame-source operations.
#include <QMetaMethod>
#include <QMutexLocker>

#include <cstdlib>
#include <cstring>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "VNFGLibBoardAccess.h"
#include "VNLogger.h"

// Carries frames from the library's stream threads to the model's readers along two paths that
// share SetState and the direct listeners. The camera callback looks the frame up in the stream
// and, when newPictureFrame has a receiver, copies it into frameCopy under frameMutex. The buffer
// callback works on the buffer itself and gives it back through Requeue when the listeners are
// done. Both paths hold the lock from EnterDelivery while they deliver, so throttle and delivery
// run for one frame at a time. The getters below serve other threads from the same state, with
// m_userIdMutex around the camera information.
static VNPocoLogger* cameraFramesLogger = InitLogger(nullptr, "CameraModel", VNLOG_LEVEL_INHERIT);

namespace {

VNPocoLogger* cameraStreamBufferLogger() {
    static VNPocoLogger* logger = InitLogger("CameraModel", "StreamBufferCallback", Poco::Message::PRIO_ERROR);
    return logger;
}

}  // namespace

void CameraModel::CameraCallbackImpl(void* context, STREAM_HANDLE stream) {
    // Must come before the cast: without an owned lock the model is going away, and context may
    // not be dereferenced.
    const std::unique_lock<std::mutex> delivery = EnterDelivery(context);
    if (!delivery.owns_lock()) return;
    CameraModel* model = static_cast<CameraModel*>(context);
    bool first = true;
    if (model->m_firstFrame.compare_exchange_strong(first, false))
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(cameraFramesLogger, "CameraCallbackImpl", "[37]: Start - first frame");
    // A period of 0 or less turns the throttle off. With a period of 35 ms and a frame every 10
    // ms, the frames at 10, 20 and 30 ms are dropped and the one at 40 ms passes and restarts the
    // timer. A dropped frame never reaches SetState, so it changes neither state nor counter.
    if (model->minimumCallbackPeriod > 0) {
        if (!model->callbackTimer.hasExpired(model->minimumCallbackPeriod)) return;
        model->callbackTimer.restart();
    }
    CameraCallbackRecord record;
    record.frameIndex = static_cast<uint32_t>(VNFG_StreamGetFrameIndex(stream));
    record.frame = VNFG_StreamGetPtr(stream, record.frameIndex);
    const int64_t size = VNFG_StreamGetSize(stream);
    // A zero or negative size becomes 0, which CopyFrame rejects; a plain cast would turn -1 into
    // 4294967295 bytes to copy.
    record.frameSize = size > 0 ? static_cast<uint32_t>(size) : 0;
    double rate = 0;
    VNFG_StreamGetInfo(stream, VN_STREAM_INFO_INSTANTFPS, &rate, nullptr, nullptr);
    record.frameRate = rate;
    record.state = stream != 0 ? 2 : 0;
    model->DeliverFrame(record);
}

void CameraModel::DeliverStreamFrame(const void* frame, uint32_t size, uint32_t index, double rate) {
    CameraCallbackRecord record;
    record.frame = frame;
    record.frameSize = size;
    record.frameIndex = index;
    record.frameRate = rate;
    record.state = 2;
    DeliverFrame(record);
}

void CameraModel::DeliverFrame(const CameraCallbackRecord& record) {
    double rate = record.frameRate;
    // The GUI thread reads the rate without a lock, so the double is stored atomically to avoid a
    // half-written value. Nothing else is ordered by it, hence relaxed.
    __atomic_store(&lastFrameRate, &rate, __ATOMIC_RELAXED);
    SetState(record.state);
    // Copying a whole frame is costly, so it is skipped while no receiver is connected. SetState
    // has run by then, so a receiver of the signal finds the counter already advanced.
    if (isSignalConnected(QMetaMethod::fromSignal(&PictureWindowModel::newPictureFrame))) CopyFrame(record);
    DeliverToListeners(record.frame);
}

// State 0 only signals and leaves the last copy as it was; state 2 replaces the copy.
void CameraModel::CopyFrame(const CameraCallbackRecord& record) {
    if (record.state == 0) {
        emit newPictureFrame();
        return;
    }
    if (record.state != 2) return;
    // The stream thread must not wait for a reader: if the mutex is taken, this frame is skipped
    // without a signal and the older copy stays.
    if (!frameMutex.tryLock()) return;
    if (record.frame == nullptr || record.frameSize == 0) {
        frameMutex.unlock();
        return;
    }
    // The copy is reallocated only when the frame size changes.
    if (frameCopy == nullptr || m_frameCopySize != record.frameSize) {
        // A failed realloc leaves the old block allocated, so the result goes into its own pointer
        // first. On failure the old block is freed and the size reset, which makes the next frame
        // try a new allocation.
        void* copy = std::realloc(frameCopy, record.frameSize);
        if (copy == nullptr) {
            std::free(frameCopy);
            frameCopy = nullptr;
            m_frameCopySize = 0;
            frameMutex.unlock();
            return;
        }
        frameCopy = copy;
        m_frameCopySize = record.frameSize;
    }
    std::memcpy(frameCopy, record.frame, record.frameSize);
    // Set under the same lock as the pixels, so a reader holding frameMutex sees an index that
    // belongs to the copy.
    frameIndex = record.frameIndex;
    frameMutex.unlock();
    // Emitted after the unlock, so that a slot called directly on this thread can take frameMutex
    // itself.
    emit newPictureFrame();
}

// Builds the extended callback's record from the plain callback's arguments, so both forms end in
// StreamBufferCallback. For a zero handle the queries are skipped and the record keeps its zeros.
void CameraModel::StreamBufferCallbackEntry(STREAM_BUFFER_HANDLE buffer, void* context) {
    StreamBufferCallbackInfo info{};
    info.version = 1;
    info.streamHandle = 0;
    info.streamBufferHandle = buffer;
    info.userContext = context;
    if (buffer != 0) {
        VNFG_BufferGetInfo(buffer, VN_STREAM_BUFFER_INFO_BASE, &info.buffer, nullptr, nullptr);
        double rate = 0;
        VNFG_BufferGetInfo(buffer, VN_STREAM_BUFFER_INFO_INSTANTFPS, &rate, nullptr, nullptr);
        info.instantFps = rate;
        uint32_t index = 0;
        VNFG_BufferGetInfo(buffer, VN_STREAM_BUFFER_INFO_INDEX, &index, nullptr, nullptr);
        info.frameIndex = index;
    }
    info.frameFlags = 0;
    const std::unique_lock<std::mutex> delivery = EnterDelivery(context);
    if (!delivery.owns_lock()) return;
    static_cast<CameraModel*>(context)->StreamBufferCallback(&info);
}

void CameraModel::StreamBufferCallbackExEntry(StreamBufferCallbackInfo* info) {
    if (info == nullptr) return;
    const std::unique_lock<std::mutex> delivery = EnterDelivery(info->userContext);
    if (!delivery.owns_lock()) return;
    static_cast<CameraModel*>(info->userContext)->StreamBufferCallback(info);
}

void CameraModel::StreamBufferCallback(const StreamBufferCallbackInfo* info) {
    const uint32_t bufferIndex = info->frameIndex;
    const uint16_t flags = info->frameFlags;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(cameraStreamBufferLogger(), "StreamBufferCallback",
                                            "[170]: Buffer: %d, Flags: %X", static_cast<int>(bufferIndex),
                                            static_cast<unsigned>(flags));
    // Only calls without flags carry a frame to handle here; any other ends with no change of
    // state and no requeue.
    if (flags != 0) return;
    bool first = true;
    if (m_firstFrame.compare_exchange_strong(first, false))
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(cameraFramesLogger, "StreamBufferCallback",
                                                "[180]: Start - first frame");
    const STREAM_BUFFER_HANDLE buffer = info->streamBufferHandle;
    // A zero handle means there is no buffer to deliver or to give back, only the change to state
    // 0.
    if (buffer == 0) {
        SetState(0);
        return;
    }
    if (minimumCallbackPeriod > 0) {
        if (!callbackTimer.hasExpired(minimumCallbackPeriod)) {
            // A throttled frame is not delivered, but its buffer must still go back, or the input
            // queue would run short of buffers.
            Requeue(buffer);
            return;
        }
        callbackTimer.restart();
    }
    SetState(2);
    frameIndex = bufferIndex;
    if (info->buffer != nullptr) {
        double rate = info->instantFps;
        __atomic_store(&lastFrameRate, &rate, __ATOMIC_RELAXED);
        DeliverToListeners(info->buffer);
    }
    // Comes last because the library may refill the buffer once it is queued; the pointer given to
    // the listeners is theirs only until here.
    Requeue(buffer);
}

void CameraModel::Requeue(STREAM_BUFFER_HANDLE buffer) {
    // The lock covers both the test and the queue call, so m_stopping cannot change between them.
    std::lock_guard<std::mutex> lock(m_requeueMutex);
    if (m_stopping) {
        m_heldBuffers.push_back(buffer);
        return;
    }
    VNFG_BufferToQueue(buffer, VN_ACQ_QUEUE_INPUT);
}

// Moves the counter on every call, then signals only a real change of state: a run of frames in
// state 2 emits stateChanged once. The counter follows the hardware register when that is not
// zero: three reads of 0 add 3, and a following read of 120 sets it to 120. A read that leaves
// hardwareCount untouched also falls back to adding 1.
void CameraModel::SetState(int newState) {
    if (IsVideoSource()) {
        __atomic_add_fetch(&frameCounter, 1, __ATOMIC_RELEASE);
    } else {
        uint32_t hardwareCount = 0;
        uint32_t size = sizeof(hardwareCount);
        VNFG_GrabberReadReg(m_grabber->GetHandle(), m_rxFrameCounterAddress, &hardwareCount, &size);
        if (hardwareCount != 0)
            __atomic_store_n(&frameCounter, hardwareCount, __ATOMIC_RELEASE);
        else
            __atomic_add_fetch(&frameCounter, 1, __ATOMIC_RELEASE);
    }
    // The exchange stores the new state and yields the old one in a single step, so two threads
    // setting the same state cannot both report the change.
    if (__atomic_exchange_n(&state, newState, __ATOMIC_ACQ_REL) != newState) emit stateChanged(this);
}

VNFGCAMERA_INFO2 CameraModel::GetCameraInfo() const {
    std::lock_guard<std::mutex> lock(m_userIdMutex);
    return m_info;
}

bool CameraModel::GetSourceFlag() {
    std::lock_guard<std::mutex> lock(m_userIdMutex);
    return m_info.virtualCamera == 1;
}

bool CameraModel::IsVideoSource() {
    std::lock_guard<std::mutex> lock(m_userIdMutex);
    return m_info.outputCamera == 1;
}

uint32_t CameraModel::GetFrameIndex() { return static_cast<uint32_t>(VNFG_StreamGetFrameIndex(m_stream)); }

double CameraModel::GetActualFrameRate() {
    // The stored rate outlives the stream, so a closed camera is answered with 0 here.
    if (!IsOpen()) return 0.0;
    double rate = 0.0;
    __atomic_load(&lastFrameRate, &rate, __ATOMIC_RELAXED);
    return rate;
}

bool CameraModel::SetParameter(int source, const QString& name, const QVariant& value) {
    return m_grabber->SetParameter(static_cast<unsigned>(source), name, value, true, m_cameraIndex);
}

bool CameraModel::GetPixelFormat(int source, _VIDEO_PIXELIF* pixelInterface, int* numeric) {
    Q_UNUSED(source);
    if (!IsOpen()) return false;
    _VIDEO_PIXELIF localInterface{};
    int localNumeric = 0;
    // Callers may pass null for a result they do not need; a local then takes its place.
    return VNFG_DecodePixelFormat(m_camera, pixelInterface ? pixelInterface : &localInterface,
                                  numeric ? numeric : &localNumeric, nullptr) == FGSTATUS_OK;
}

const void* CameraModel::GetFramePointer(int index) {
    if (!IsOpen()) return nullptr;
    return VNFG_StreamGetPtr(m_stream, static_cast<uint32_t>(index));
}

uint64_t CameraModel::GetFramesInStream() {
    if (!IsOpen()) return 0;
    uint64_t count = 0;
    if (VNFG_StreamGetInfo(m_stream, VN_STREAM_INFO_BUF_COUNT, &count, nullptr, nullptr) != FGSTATUS_OK) return 0;
    return count;
}

QString CameraModel::GetSourceName() {
    std::lock_guard<std::mutex> lock(m_userIdMutex);
    // The text may fill its field without a terminator, so the length is bounded by the field
    // size.
    return QString::fromLatin1(m_info.deviceUserID, static_cast<int>(strnlen(m_info.deviceUserID, VNFGCAMERA_TEXT_SIZE)));
}

QString CameraModel::GetDisplayName() {
    // GetSourceName takes m_userIdMutex itself, and the mutex is not recursive, so this call has
    // to finish before the lock below.
    const QString userId = GetSourceName();
    if (!userId.isEmpty()) return userId;
    std::lock_guard<std::mutex> lock(m_userIdMutex);
    return QString::fromUtf8(m_info.deviceModelName, static_cast<int>(strnlen(m_info.deviceModelName, VNFGCAMERA_TEXT_SIZE)));
}

void CameraModel::OnHeartbeat(const _VNDEVICE_EVENT* record) {
    uint64_t cameraTime = 0;
    // Offset 12 is not a multiple of 8, so the value is copied out bytewise instead of being read
    // through a pointer.
    std::memcpy(&cameraTime, reinterpret_cast<const char*>(record) + 12, sizeof(cameraTime));
    emit heartBeat(static_cast<qlonglong>(cameraTime));
}

void CameraModel::OnCxp2Event(const _VNDEVICE_EVENT* record) {
    const char* bytes = reinterpret_cast<const char*>(record);
    const uint8_t tag = static_cast<uint8_t>(bytes[12]);
    // The payload length is given in 4-byte words, so 3 words mean 12 bytes starting at offset 15.
    uint16_t words = 0;
    std::memcpy(&words, bytes + 13, sizeof(words));
    // The payload never reaches past the event record.
    const int room = static_cast<int>(sizeof(_VNDEVICE_EVENT)) - 15;
    const int length = std::min(static_cast<int>(words) * 4, room);
    // QByteArray copies the bytes, so the payload stays valid in a queued signal after the record
    // is gone.
    emit cxp2Event(tag, QByteArray(bytes + 15, length));
}
