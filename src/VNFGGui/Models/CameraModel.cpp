/*
 * Runs one camera of a frame grabber: opens it, prepares a stream with its buffers, starts and
 * stops acquisition and takes everything down again. The strategy in m_strategy decides who owns
 * the frame memory: the library for cyclic buffers, this model for the application-managed queue.
 * Open comes first, each Start deletes the previous stream before it makes a new one, and Close
 * ends both. Library callbacks carry the model as a bare pointer, so a registry of live models and
 * a delivery mutex keep them from entering a model that is being destroyed.
 */
#include "CameraModel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>

#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>
#include <unordered_set>

#include "GrabberModel.h"
#include "GuiSettings.h"
#include "SystemMessage.h"
#include "VNFGLibBoardAccess.h"
#include "VNFGLibCamera.h"
#include "VNFGLibParameters.h"
#include "VNLogger.h"

static VNPocoLogger* cameraModelLogger = InitLogger(nullptr, "CameraModel", VNLOG_LEVEL_INHERIT);

namespace {

// The models the library's callbacks may still reach.
std::mutex cameraRegistryMutex;
// Built on first use, so it exists whenever a model is created. It is read and changed only with
// cameraRegistryMutex held.
std::unordered_set<const void*>& cameraRegistry() {
    static std::unordered_set<const void*> models;
    return models;
}

QString cameraHex(uint32_t value) { return QString::number(value, 16); }

// Counts the pages that are available at this moment, so two starts can get different limits. A
// value sysconf cannot supply gives 0, which leaves StartStream with an allocation limit of 0.
uint64_t cameraAvailablePhysicalMemory() {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// Digit grouping of "en_US.UTF-8", or the C locale where it is missing.
std::locale cameraGroupingLocale() {
    try {
        return std::locale("en_US.UTF-8");
    } catch (const std::exception&) {
        return std::locale::classic();
    }
}

}  // namespace

// StartStream calls through this pointer, so assigning another function changes the memory budget
// of every model.
uint64_t (*CameraModel::availablePhysicalMemory)() = &cameraAvailablePhysicalMemory;

// The second argument of each lookup is the setting's name and the third its default: strategy 1,
// plain callback, no minimum period, no direct processing.
CameraModelSettings CameraModelSettings::Read() {
    CameraModelSettings settings;
    settings.strategy = InitSetting<int>(SettingConf, QStringLiteral("CameraModel.FrameBufferManagementStrategy"), 1);
    settings.extendedCallback =
        InitSetting<bool>(SettingAlpha, QStringLiteral("CameraModel.StreamBufferCallbackEx"), false);
    settings.minimumCallbackPeriod =
        InitSetting<long long>(SettingDebug, QStringLiteral("CameraModel.MinimumCallbackPeriod"), 0);
    // Fetched as a QVariant and converted here; a value that does not convert to a number becomes
    // 0.
    settings.directFrameProcessing =
        InitSetting<QVariant>(SettingDebug, QStringLiteral("CameraModel.DirectFrameProcessingMode"), QVariant(0))
            .toInt();
    return settings;
}

// Chooses how Start gets its stream, without touching the camera. Frame-start callbacks need
// queued buffers, so they override the strategy where the device can deliver them. For example,
// callbacks 1, capable 1 and the cyclic strategy give the application-managed path with
// switchToQueued set; with capable 0 the path stays cyclic and frameStartUnsupported is set.
CameraModel::StartDecision CameraModel::DecideStart(int64_t frameStartCallbacks, int64_t frameStartCapable,
                                                    int strategy) {
    StartDecision decision;
    // Only 0 means that no callbacks are wanted; any other value, negative ones included, goes on
    // to the capability test.
    if (frameStartCallbacks == 0) {
        if (strategy == CyclicContinious)
            decision.path = StartPath::Cyclic;
        else if (strategy == ApplicationManagedQueue)
            decision.path = StartPath::ApplicationManaged;
        return decision;
    }
    // The capability has to be exactly 1; 0 and negative values count as not capable.
    if (frameStartCapable == 1) {
        decision.path = StartPath::ApplicationManaged;
        decision.frameStart = true;
        decision.switchToQueued = strategy != ApplicationManagedQueue;
        return decision;
    }
    decision.frameStartUnsupported = true;
    if (strategy == CyclicContinious)
        decision.path = StartPath::Cyclic;
    else if (strategy == ApplicationManagedQueue)
        decision.path = StartPath::ApplicationManaged;
    return decision;
}

// Rounds the payload up to the increment, adds the extra size and multiplies by the buffer count.
// Payload 1000 with increment 256 leaves remainder 232, so 24 bytes are added and each buffer has
// 1024; four buffers need 4096. False means that a step would overflow 64 bits, and the layout
// must not be used then.
bool CameraModel::ComputeBufferLayout(uint64_t payload, uint64_t increment, int64_t sizeDiff, int64_t buffers,
                                      BufferLayout& layout) {
    // An increment of 0 stands for no rounding; as a divisor it would stop the program.
    const uint64_t factor = increment == 0 ? 1 : increment;
    const uint64_t remainder = payload % factor;
    uint64_t rounded = payload;
    if (remainder != 0) {
        if (payload > std::numeric_limits<uint64_t>::max() - (factor - remainder)) return false;
        rounded += factor - remainder;
    }
    // A negative difference counts as 0, so the setting can enlarge a buffer but never make it
    // smaller than the payload.
    const uint64_t diff = sizeDiff > 0 ? static_cast<uint64_t>(sizeDiff) : 0;
    if (rounded > std::numeric_limits<uint64_t>::max() - diff) return false;
    layout.bufferSize = rounded + diff;
    const uint64_t count = buffers > 0 ? static_cast<uint64_t>(buffers) : 0;
    if (count != 0 && layout.bufferSize > std::numeric_limits<uint64_t>::max() / count) return false;
    layout.total = layout.bufferSize * count;
    return true;
}

void* CameraModel::AlignedMalloc(uint64_t size, uint64_t alignment) {
    // aligned_alloc wants a power-of-two alignment and a size that is a
    // multiple of it; the page size serves any smaller alignment.
    uint64_t align = alignment < 4096 ? 4096 : alignment;
    // A power of two has a single bit set, so clearing the lowest one leaves 0: 8192 & 8191 is 0,
    // while 6000 & 5999 is not and the request is refused.
    if ((align & (align - 1)) != 0) return nullptr;
    // With alignment 4096, a size of 5000 becomes 8192 and a size of 0 becomes 4096. If the sum
    // wraps past 64 bits, the result is smaller than the size, which the next line turns into a
    // null return.
    const uint64_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (rounded < size) return nullptr;
    return aligned_alloc(static_cast<size_t>(align), static_cast<size_t>(rounded));
}

// Settles the strategy for the model: the configured one holds unless it asks for queued buffers
// and the grabber does not report them. The model is not open afterwards.
CameraModel::CameraModel(CAMHANDLE camera, GrabberModel* grabber, int cameraIndex)
    : PictureWindowModel(nullptr), m_camera(camera), m_grabber(grabber), m_cameraIndex(cameraIndex) {
    m_info.version = 1;
    infoStatus = VNFG_CameraInfo2(camera, &m_info);
    // The settings are read directly only on the application's own thread, or when there is no
    // application object. A model made on another thread takes the copy the grabber holds.
    const bool guiThread = QCoreApplication::instance() == nullptr ||
                           QThread::currentThread() == QCoreApplication::instance()->thread();
    const CameraModelSettings settings = guiThread ? CameraModelSettings::Read() : grabber->GetCameraModelSettings();
    m_strategy = settings.strategy;
    m_extendedCallback = settings.extendedCallback;
    minimumCallbackPeriod = settings.minimumCallbackPeriod;
    sourceIndex = cameraIndex;
    emit SourceIndexChanged(cameraIndex);
    m_rxFrameCounterAddress = Calculate_RX_FRAME_COUNTER_ADDR(grabber->GetHandle(), camera);

    const QVariant queued =
        grabber->GetParameter(QStringLiteral("FW_Dma_Capable_QueuedBuffers_Imp"), kGrabberParameter, -1);
    if (queued.toLongLong() == 1 && m_strategy == ApplicationManagedQueue) {
        // Queued buffers fix this at 1 whatever the setting says; the setting for direct
        // processing counts only in the other branch.
        directListeners = 1;
    } else {
        if (m_strategy == ApplicationManagedQueue) {
            VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(
                cameraModelLogger, "CameraModel",
                "[404]: Queued buffers mode is not supported by device, falling back to Cyclic frame buffers");
            m_strategy = CyclicContinious;
        }
        directListeners = settings.directFrameProcessing;
    }
    SystemMessageInstance(cameraModelLogger, "CameraModel", Poco::Message::PRIO_DEBUG).stream
        << "CameraModel created with handle: " << cameraHex(camera);
    if (minimumCallbackPeriod > 0) callbackTimer.start();

    // Registration comes last: from here on EnterDelivery lets callbacks in, and they must find
    // the fields above already set.
    std::lock_guard<std::mutex> lock(cameraRegistryMutex);
    cameraRegistry().insert(this);
}

CameraModel::~CameraModel() {
    // A failed stop still closes the camera: the close stops acquisition and
    // deletes the camera's streams, so that no stream keeps calling this
    // model; buffers of a stream the library refuses to delete stay with it.
    if (IsOpen()) {
        Stop();
        ReleaseStream();
        Close();
    }
    // No callback enters from now on; a running one is waited out.
    {
        std::lock_guard<std::mutex> lock(cameraRegistryMutex);
        cameraRegistry().erase(this);
    }
    { std::lock_guard<std::mutex> wait(m_deliveryMutex); }
    // Freed after the wait above, so no delivery that entered through EnterDelivery is still
    // running.
    std::free(frameCopy);
    frameCopy = nullptr;
}

// Called with the pointer a library callback carries. The pointer serves only as a key until it is
// found, so it may belong to a model that is gone. The result then owns no mutex, and the caller
// must test it before using the model.
std::unique_lock<std::mutex> CameraModel::EnterDelivery(void* context) {
    std::lock_guard<std::mutex> registry(cameraRegistryMutex);
    if (cameraRegistry().count(context) == 0) return std::unique_lock<std::mutex>();
    // The delivery mutex is taken while the registry is still locked. Otherwise the destructor
    // could erase the model and pass its wait between the lookup and this lock.
    return std::unique_lock<std::mutex>(static_cast<CameraModel*>(context)->m_deliveryMutex);
}

bool CameraModel::IsOpen() const { return m_open; }

bool CameraModel::Open(const QString& cameraXml, const QString& secondText) {
    Q_UNUSED(secondText);
    const QByteArray path = cameraXml.toUtf8();
    bool result = false;
    // An empty name is passed as a null pointer, not as an empty path.
    const FGSTATUS status = VNFG_CameraOpen2(m_camera, cameraXml.isEmpty() ? nullptr : path.constData());
    if (status != FGSTATUS_OK) {
        SystemMessageInstance(cameraModelLogger, "Open", Poco::Message::PRIO_ERROR).stream
            << "Cannot open camera with handle: " << cameraHex(m_camera) << ": "
            << LibraryRefusal(status).toHtmlEscaped();
    } else if (m_strategy == CyclicContinious) {
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(cameraModelLogger, "Open",
                                                      "[502]: Using FrameBufferManagementStrategy::CyclicContinious");
        // Only the cyclic strategy registers a frame callback for the camera here. With the
        // application-managed queue the callback belongs to a stream and is registered by
        // StartApplicationManaged each time one is created.
        if (VNFG_CameraCallbackRegister(m_camera, &CameraModel::CameraCallbackImpl, this) != FGSTATUS_OK)
            SystemMessageInstance(cameraModelLogger, "Open", Poco::Message::PRIO_ERROR).stream
                << "Cannot register callback for camera handle: " << cameraHex(m_camera);
        else
            result = true;
    } else {
        if (m_strategy == ApplicationManagedQueue)
            VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(
                cameraModelLogger, "Open", "[512]: Using FrameBufferManagementStrategy::ApplicationManagedQueue");
        result = true;
    }
    VNFG_SetCameraConfigurationParameterCallback(m_camera, &CameraModel::CameraParameterCallback, this);
    m_open = result;
    return result;
}

// Deletes the current stream and, for the application-managed queue, frees its buffers. Having no
// stream counts as success. On a refusal the handle and the memory are kept, so a later call can
// try again.
bool CameraModel::ReleaseStream() {
    if (!IsOpen()) return false;
    // 0xFFFFFFFF marks that there is no stream; every path that deletes a stream or fails to
    // create one puts it back.
    if (m_stream == 0xFFFFFFFFu) return true;
    if (VNFG_StreamDelete(m_stream) != FGSTATUS_OK) {
        SystemMessageInstance(cameraModelLogger, "ReleaseStream", Poco::Message::PRIO_ERROR).stream
            << "Could not delete previous stream " << cameraHex(m_stream) << " for camera  " << cameraHex(m_camera);
        return false;
    }
    // The memory goes only after the library has deleted the stream, since until then it may still
    // write frames into it. The test relies on m_strategy being the one the stream was made with,
    // which is why StartStream releases the old stream before it switches strategy. Cyclic buffers
    // were allocated by the library and are not freed here.
    if (m_strategy == ApplicationManagedQueue) {
        if (m_singleAllocation) {
            std::free(m_singleBlock);
            m_singleBlock = nullptr;
        } else {
            for (auto& entry : m_buffers) std::free(entry.second);
        }
        m_buffers.clear();
    }
    m_stream = 0xFFFFFFFFu;
    return true;
}

// Closing a model that is not open succeeds. A stream that could not be deleted does not hold up
// the close. If the library refuses the close, the model stays open and announces no state.
bool CameraModel::Close() {
    if (!IsOpen()) return true;
    ReleaseStream();
    const bool closed = VNFG_CameraClose(m_camera) == FGSTATUS_OK;
    // The model counts as closed before it announces the close: what the
    // announcement starts (a picture window letting go of its camera stops
    // it) must not reach the camera the library has just closed.
    m_open = !closed;
    if (closed) SetState(5);
    return closed;
}

bool CameraModel::Stop() {
    if (!IsOpen()) return false;
    return StopHoldingRequeues();
}

// Pausing stops the camera but keeps the stream and its buffers, so resuming starts the same
// stream again without the allocation that Start goes through.
bool CameraModel::Pause(bool pause) {
    if (!IsOpen()) return false;
    if (pause) return StopHoldingRequeues();
    return VNFG_CameraStart(m_camera, m_stream, 0) == FGSTATUS_OK;
}

bool CameraModel::StopHoldingRequeues() {
    return HoldingRequeues([this] { return VNFG_CameraStop(m_camera) == FGSTATUS_OK; });
}

// The buffers whose frames arrive while the library stops the camera are
// queued once it has stopped, so that a restart has all of them.
bool CameraModel::HoldingRequeues(const std::function<bool()>& action) {
    {
        // The flag is set under the mutex, which is then let go for the action: a stop that waits
        // for a callback wanting this mutex would otherwise never return.
        std::lock_guard<std::mutex> lock(m_requeueMutex);
        m_stopping = true;
    }
    const bool done = action();
    // Clearing the flag and queuing the held buffers happen under one lock, so no buffer can be
    // added to the list after it has been emptied. This is done whether or not the action
    // succeeded.
    std::lock_guard<std::mutex> lock(m_requeueMutex);
    m_stopping = false;
    for (const STREAM_BUFFER_HANDLE buffer : m_heldBuffers) VNFG_BufferToQueue(buffer, VN_ACQ_QUEUE_INPUT);
    m_heldBuffers.clear();
    return done;
}

// A refusal of the library: its text for the camera when it kept one, and
// the status.
QString CameraModel::LibraryRefusal(FGSTATUS status) const {
    // Gives "text (status 0x1A)" for status 26 when the library has a text, and "status 0x1A"
    // alone when it has none.
    const QString text = QString::fromStdString(VNFG_GetCameraLastErrorDescription(m_camera));
    const QString code = QStringLiteral("status 0x") + cameraHex(static_cast<uint32_t>(status)).toUpper();
    return text.isEmpty() ? code : text + QStringLiteral(" (") + code + QLatin1Char(')');
}

// Logs the step, keeps it with the library's refusal in m_startFailure and returns false, so that
// a caller can return the call itself. It asks the library for the camera's last error, so it
// should run before another library call can replace that text.
bool CameraModel::StartFailed(const char* function, const QString& step, FGSTATUS status) {
    SystemMessageInstance(cameraModelLogger, function, Poco::Message::PRIO_ERROR).stream << step;
    m_startFailure = status == FGSTATUS_OK ? step : step + QStringLiteral(", ") + LibraryRefusal(status);
    return false;
}

// Clears the old reason first, so that m_startFailure describes this attempt. Steps of StartStream
// that fail without a reason of their own, such as ReleaseStream or InitBufferData, get the
// general text here.
bool CameraModel::Start(uint32_t frames) {
    m_startFailure.clear();
    const bool started = StartStream(frames);
    if (!started && m_startFailure.isEmpty())
        m_startFailure = QStringLiteral("the stream of camera with handle ") + cameraHex(m_camera) +
                         QStringLiteral(" could not be prepared");
    return started;
}

// The order matters: the old stream is released before available memory is measured, so its freed
// buffers can count towards the new budget. Then the path is chosen, the stream made, the buffer
// data prepared and the camera started. A failure after the stream exists can leave it in
// m_stream, where the next start or Close releases it.
bool CameraModel::StartStream(uint32_t frames) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(cameraModelLogger, "Start", "[636]: Start - triggered");
    if (!IsOpen()) {
        m_startFailure = QStringLiteral("the camera is not open");
        return false;
    }
    if (!ReleaseStream()) return false;
    __atomic_store_n(&frameCounter, 0, __ATOMIC_RELEASE);

    int buffers = 0;
    // A video source needs one buffer per file. For a camera, 0 means that no count is set: the
    // application-managed path then asks for FramesPerStream, and the cyclic path hands the 0 to
    // the library.
    if (IsVideoSource())
        buffers = GetVideoSourceFileCount();
    else
        buffers = InitSetting<int>(SettingDebug, QStringLiteral("CameraModel.BufferAllocFrames"), 0);
    const int sizeDiff = InitSetting<int>(SettingDebug, QStringLiteral("CameraModel.FrameDataSizeDiff"), 0);
    const int percent = InitSetting<int>(SettingConf, QStringLiteral("CameraModel.MaxPhysicalMemoryUsage"), 95);
    const uint64_t available = availablePhysicalMemory();
    // Dividing before multiplying keeps the product from overflowing. With 8,000,000,000 bytes
    // available and 95 percent the limit is 7,600,000,000. A percentage of 0 or less gives a limit
    // of 0, which blocks every allocation that is not empty.
    const uint64_t limit = (available / 100) * static_cast<uint64_t>(percent > 0 ? percent : 0);
    {
        std::ostringstream text;
        text.imbue(cameraGroupingLocale());
        text << "maxPhysicalMemoryUsage(%): " << percent << ", physMemoryAvailable: " << available
             << ", maxMemoryAllocation: " << limit;
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(cameraModelLogger, "Start", "[722]: %s", text.str().c_str());
    }

    const int64_t capable =
        m_grabber->GetParameter(QStringLiteral("FW_Dma_Capable_FrameStartCallback_Imp"), kGrabberParameter, -1)
            .toLongLong();
    const int64_t wanted =
        m_grabber->GetParameter(QStringLiteral("FrameStartCallbacks"), kGrabberParameter, -1).toLongLong();
    // Decided anew on each start, because the wanted callbacks are a grabber parameter that can
    // change between starts.
    const StartDecision decision = DecideStart(wanted, capable, m_strategy);
    if (decision.switchToQueued) {
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(
            cameraModelLogger, "Start",
            "[742]: To process FrameStart callbacks switching to Queued buffers mode will be attempted");
        // The switch stays in force for later starts. It must be stored, because ReleaseStream
        // frees the application's buffers only under this strategy.
        m_strategy = ApplicationManagedQueue;
    }
    if (decision.frameStartUnsupported)
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(cameraModelLogger, "Start",
                                                  "[735]: FrameStart callbacks are not supported by device");

    if (decision.path == StartPath::Cyclic) {
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(cameraModelLogger, "Start",
                                                      "[749]: Using FrameBufferManagementStrategy::CyclicContinious");
        const FGSTATUS allocated =
            VNFG_StreamCreateAndAlloc(m_camera, &m_stream, static_cast<uint32_t>(buffers > 0 ? buffers : 0), 0);
        if (allocated != FGSTATUS_OK) {
            // Whatever the failed call left in the handle is replaced by the mark for no stream,
            // so that ReleaseStream does not try to delete it.
            m_stream = 0xFFFFFFFFu;
            m_startFailure = QStringLiteral("no stream could be allocated, ") + LibraryRefusal(allocated);
            SystemMessageInstance(cameraModelLogger, "Start", Poco::Message::PRIO_ERROR).stream
                << "Could not allocate stream for camera with handle " << cameraHex(m_camera);
            return false;
        }
    } else if (decision.path == StartPath::ApplicationManaged) {
        if (!StartApplicationManaged(buffers, decision.frameStart, limit, available, percent, sizeDiff)) return false;
    }

    if (!InitBufferData()) {
        SystemMessageInstance(cameraModelLogger, "Start", Poco::Message::PRIO_ERROR).stream
            << "Could not initialize buffer data for camera with handle " << cameraHex(m_camera);
        return false;
    }
    const FGSTATUS status = VNFG_CameraStart(m_camera, m_stream, frames);
    const bool started = status == FGSTATUS_OK;
    if (!started) m_startFailure = LibraryRefusal(status);
    // Set only when the camera really started, so a refused start leaves no first frame pending.
    m_firstFrame.store(started);
    return started;
}

// Creates the stream, registers its callback, asks for the buffer sizes, checks them against the
// memory limit, then allocates, announces and queues the buffers. The callback is in place before
// any buffer is queued. False means that the camera must not be started.
bool CameraModel::StartApplicationManaged(int buffers, bool frameStart, uint64_t limit, uint64_t available,
                                          int percent, int64_t sizeDiff) {
    const char* fn = "Start";
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(cameraModelLogger, fn,
                                                  "[757]: Using FrameBufferManagementStrategy::ApplicationManagedQueue");
    int count = buffers;
    // A count from the caller wins over the FramesPerStream parameter. The parameter is read on
    // each start, so a change takes effect with the next one.
    if (count != 0) {
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(
            cameraModelLogger, fn, "[766]: Number of frames will be allocated: %d (overridden by setting '%s')", count,
            "CameraModel.BufferAllocFrames");
    } else {
        count = GetParameter(parameterSource, QStringLiteral("FramesPerStream")).toInt();
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(
            cameraModelLogger, fn, "[762]: Number of frames will be allocated: %d (from parameter '%s')", count,
            "FramesPerStream");
    }
    const FGSTATUS created = VNFG_StreamCreate(m_camera, &m_stream, 0);
    if (created != FGSTATUS_OK) {
        m_stream = 0xFFFFFFFFu;
        return StartFailed(fn, QStringLiteral("Could not create stream for camera with handle ") + cameraHex(m_camera),
                           created);
    }
    FGSTATUS registered;
    // Frame-start callbacks are requested through the last option, which only the extended
    // registration has, so they force it even when the setting asks for the plain one.
    if (m_extendedCallback || frameStart) {
        const VNFG_StreamBufferCallbackOptions options{1, m_stream, &CameraModel::StreamBufferCallbackExEntry, this,
                                                       static_cast<uint16_t>(frameStart ? 1 : 0)};
        registered = VNFG_StreamBufferCallbackRegisterEx(&options);
    } else {
        registered = VNFG_StreamBufferCallbackRegister(m_stream, &CameraModel::StreamBufferCallbackEntry, this);
    }
    if (registered != FGSTATUS_OK)
        return StartFailed(fn, QStringLiteral("Cannot register callback for camera handle: ") + cameraHex(m_camera),
                           registered);

    uint64_t payload = 0, alignment = 0, increment = 0;
    const struct {
        VN_STREAM_INFO_CMD what;
        uint64_t* value;
        const char* step;
    } infos[] = {
        {VN_STREAM_INFO_PAYLOAD_SIZE, &payload, "Could not retrieve expected frame size for stream "},
        {VN_STREAM_INFO_BUF_ALIGNMENT, &alignment, "Could not retrieve expected frame aligment for stream "},
        {VN_STREAM_INFO_PAYLOAD_SIZE_INCREMENT_FACTOR, &increment,
         "Could not retrieve expected frame size increment factor for stream "},
    };
    // The three values are fetched in one loop, so that a refusal is reported with the text of the
    // value that was missing. All three are needed before a layout can be computed.
    for (const auto& info : infos) {
        const FGSTATUS read = VNFG_StreamGetInfo(m_stream, info.what, info.value, nullptr, nullptr);
        if (read != FGSTATUS_OK) return StartFailed(fn, QString::fromLatin1(info.step) + cameraHex(m_stream), read);
    }

    BufferLayout layout;
    // The whole set of buffers is checked at once, before any memory is taken. A total equal to
    // the limit is still allowed; a total that overflowed is blocked and shown as "(too large)" in
    // place of a number.
    const bool fits = ComputeBufferLayout(payload, increment, sizeDiff, count, layout);
    if (!fits || limit < layout.total) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(
            cameraModelLogger, fn,
            "[833]: Allocation %s physMemoryAvailable: %lu, maxMemoryAllocation: %lu(%d%%), totalAllocSize: %zu",
            "blocked", static_cast<unsigned long>(available), static_cast<unsigned long>(limit), percent,
            static_cast<size_t>(layout.total));
        const QLocale locale;
        return StartFailed(fn, QStringLiteral("Required memory allocation ") +
                                   (fits ? locale.toString(static_cast<qulonglong>(layout.total))
                                         : QStringLiteral("(too large)")) +
                                   QStringLiteral(" is more than allowed ") +
                                   locale.toString(static_cast<qulonglong>(limit)) + QStringLiteral(" (") +
                                   QString::number(percent) + QStringLiteral("% of ") +
                                   locale.toString(static_cast<qulonglong>(available)) +
                                   QStringLiteral(" available physical memory)"));
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(
        cameraModelLogger, fn,
        "[833]: Allocation %s physMemoryAvailable: %lu, maxMemoryAllocation: %lu(%d%%), totalAllocSize: %zu",
        "allowed", static_cast<unsigned long>(available), static_cast<unsigned long>(limit), percent,
        static_cast<size_t>(layout.total));
    // Every buffer holds the whole payload before anything is announced.
    if (layout.bufferSize < payload) return false;

    // Kept in a member, because ReleaseStream needs it later to know whether to free one block or
    // each buffer. It must not change while buffers exist.
    m_singleAllocation =
        InitSetting<bool>(SettingConf, QStringLiteral("CameraModel.SingleFrameMemoryAllocation"), true);
    uint8_t* next = nullptr;
    if (m_singleAllocation && layout.total > 0) {
        // One block holds all buffers one behind the other. A total of 0 skips the allocation.
        m_singleBlock = AlignedMalloc(layout.total, alignment);
        if (!m_singleBlock)
            return StartFailed(fn, QStringLiteral("Could not allocate ") +
                                       QLocale().toString(static_cast<qulonglong>(layout.total)) +
                                       QStringLiteral(" bytes of frame memory for stream ") + cameraHex(m_stream));
        next = static_cast<uint8_t*>(m_singleBlock);
    }
    for (int i = 0; i < count; ++i) {
        void* buffer = next;
        // Without the single block each buffer is an allocation of its own, and a failure can come
        // after some have already been announced.
        if (!m_singleAllocation) {
            buffer = AlignedMalloc(layout.bufferSize, alignment);
            if (!buffer) {
                const QString step = QStringLiteral("Could not allocate frame ") + QString::number(i) +
                                     QStringLiteral(" for stream ") + cameraHex(m_stream);
                // The text is built before this call, which resets m_stream and would take the
                // handle out of the message. Buffers already announced are freed here through
                // m_buffers. No status is passed on, since the library refused nothing.
                ReleaseStream();
                return StartFailed(fn, step);
            }
        }
        STREAM_BUFFER_HANDLE handle = ~static_cast<STREAM_BUFFER_HANDLE>(0);
        const FGSTATUS announced =
            VNFG_BufferAnnounce(m_stream, buffer, static_cast<size_t>(layout.bufferSize), nullptr, &handle);
        if (announced != FGSTATUS_OK) {
            // The refusal is read before the stream goes.
            const QString step = QStringLiteral("Could not announce frame ") + QString::number(i) +
                                 QStringLiteral(" for stream ") + cameraHex(m_stream);
            StartFailed(fn, step, announced);
            ReleaseStream();
            // The refused buffer never reached m_buffers, so ReleaseStream did not free it. In the
            // single block it is only a part of the block and must not be freed by itself.
            if (!m_singleAllocation) std::free(buffer);
            return false;
        }
        // ReleaseStream frees separately allocated buffers through this map, so a buffer enters it
        // as soon as the library has accepted it.
        m_buffers[handle] = buffer;
        // With a buffer size of 1024 the buffers start at offsets 0, 1024, 2048 and so on, and the
        // last one ends exactly at the total.
        if (m_singleAllocation) next += layout.bufferSize;
    }
    // Announced buffers are not yet queued; this moves them all to the input queue, from which the
    // library takes buffers to fill. After a failure the stream and its memory stay until the next
    // ReleaseStream.
    const FGSTATUS queued = VNFG_BufferQueueAll(m_stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_INPUT);
    if (queued != FGSTATUS_OK)
        return StartFailed(
            fn, QStringLiteral("Could not allocate stream for camera with handle ") + cameraHex(m_camera), queued);
    return true;
}
