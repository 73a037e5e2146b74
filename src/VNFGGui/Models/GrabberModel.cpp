/*
 * Holds one grabber device open, owns the camera models in its slots and carries the library's
 * callbacks into the GUI. Opening stores the handle that the other calls use and registers static
 * entry functions with the model as their context. Device events split on the library's thread:
 * heartbeats cross to the model's thread through a socket pair, other known events are copied and
 * queued, and listeners are called on the spot. Closing releases the cameras before the device
 * handle. One mutex covers the clearing of slots and the heartbeat's search through them, another
 * the device event listeners.
 */
#include "GrabberModel.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutexLocker>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "CameraModel.h"
#include "GuiSettings.h"
#include "SystemMessage.h"
#include "VNLogger.h"
#include "VNFGLibProjectOpen.h"

static VNPocoLogger* grabberModelLogger = InitLogger(nullptr, "GrabberModel", VNLOG_LEVEL_INHERIT);

namespace {

// The largest int64_t value, which Open() takes to mean that an integer parameter could not be
// read.
constexpr int64_t kGrabberUnreadableInt = 0x7FFFFFFFFFFFFFFFLL;

// Process-wide: the last logged failure of a heartbeat hand-over.
std::atomic<int64_t> grabberHeartbeatFailureStamp{0};

// A steady clock, because the result is only used to measure the time between two failures and
// must not jump when the system time is set.
int64_t grabberSteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The bytes of a device event that its id carries.
int grabberEventRecordSize(const _VNDEVICE_EVENT* event) {
    if (event->eventId == VNDEVICE_EVENT_CXP2_HEARTBEAT) return kHeartbeatRecordSize;
    return static_cast<int>(sizeof(_VNDEVICE_EVENT));
}

// Copies the bytes instead of casting, so the offset needs no alignment. A record too short for
// the word gives 0: offset 4 needs at least 8 bytes.
uint32_t grabberRecordWord(const QByteArray& record, int offset) {
    uint32_t word = 0;
    if (record.size() >= offset + 4) std::memcpy(&word, record.constData() + offset, 4);
    return word;
}

}  // namespace

GrabberModel::GrabberModel(quint32 productId, int deviceIndex, bool serviceMode)
    : QObject(nullptr), m_deviceIndex(deviceIndex), m_serviceMode(serviceMode) {
    // The models travel in queued signals.
    qRegisterMetaType<CameraModel*>("CameraModel*");
    qRegisterMetaType<GrabberModel*>("GrabberModel*");
    m_reportErrors = InitSetting<bool>(SettingAlpha, QStringLiteral("GrabberModel.ReportErrors"), false);
    m_useVirtualCameras = InitSetting<bool>(SettingDebug, QStringLiteral("GrabberModel.UseVirtualCameras"), true);
    m_deviceInfo.version = 2;
    VN_DeviceInfo(deviceIndex, &m_deviceInfo);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberModelLogger, "GrabberModel", "[66]: this: %p",
                                            static_cast<void*>(this));
    // The role is a set of bits, so one device can have both: a value of 3 sets both flags, a
    // value of 2 only the generator.
    m_grabberRole = (m_deviceInfo.role & 1) != 0;
    m_generatorRole = (m_deviceInfo.role & 2) != 0;
    m_virtualDevice = productId > 0xFACDFFFFu;
    // With the slots still empty, this only brings the camera count, the reported handles and the
    // selection to their starting values.
    CloseAllCameras();

    // Record boundaries are kept, so a read takes one whole record or nothing.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, m_heartbeatFds) != 0) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(grabberModelLogger, "GrabberModel",
                                                "[84]: Couldn't create Heartbeat socketpair");
        // Without the pair there is no notifier and m_heartbeatConnection stays empty, which makes
        // DeviceEventEntry() deliver heartbeats directly on the library's thread. The model
        // remains usable.
        m_heartbeatFds[0] = m_heartbeatFds[1] = -1;
        return;
    }
    // End 0 is written by DeviceEventEntry() and end 1 is read here. The notifier fires in the
    // thread this model lives in, so heartbeats get through only while that thread's event loop
    // runs.
    m_heartbeatNotifier = new QSocketNotifier(m_heartbeatFds[1], QSocketNotifier::Read, this);
    m_heartbeatConnection =
        connect(m_heartbeatNotifier, &QSocketNotifier::activated, this, &GrabberModel::handleSigHearbeat);
    if (!m_heartbeatConnection)
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(grabberModelLogger, "GrabberModel",
                                                "[99]: failed to connect snHeartbeat to handleSigHearbeat");
}

GrabberModel::~GrabberModel() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberModelLogger, "~GrabberModel", "[111]: this: %p",
                                            static_cast<void*>(this));
    Close();
    // Close() returns early when the device is not open, so cameras left in the slots of such a
    // model are freed here. After a Close() that did the work, the slots are already empty.
    CloseAllCameras();
    // The notifier has to go before its descriptor is closed; otherwise it would still be watching
    // a number that the system may hand out again.
    if (m_heartbeatNotifier) {
        disconnect(m_heartbeatConnection);
        m_heartbeatConnection = QMetaObject::Connection();
        delete m_heartbeatNotifier;
        m_heartbeatNotifier = nullptr;
    }
    for (int& fd : m_heartbeatFds)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

QString GrabberModel::GetPciAddressString() const {
    return QStringLiteral("{PCI %1:%2:%3}")
        .arg(m_deviceInfo.bus)
        .arg(m_deviceInfo.slot)
        .arg(m_deviceInfo.function)
        .trimmed();
}

// The name's length is bounded by its array, so a name that fills the array without a terminating
// zero is not read past its end. It is inserted last, so a "%1" inside it is not taken for a
// placeholder.
QString GrabberModel::GetDescriptionString() const {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberModelLogger, "GetDescriptionString", "[117]: this: %p",
                                            static_cast<const void*>(this));
    const QString description = QStringLiteral("{PCI %1:%2:%3} %4")
                                    .arg(m_deviceInfo.bus)
                                    .arg(m_deviceInfo.slot)
                                    .arg(m_deviceInfo.function)
                                    .arg(QString::fromUtf8(m_deviceInfo.displayName,
                                                           static_cast<int>(strnlen(m_deviceInfo.displayName,
                                                                                    sizeof(m_deviceInfo.displayName)))))
                                    .trimmed();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(grabberModelLogger, "GetDescriptionString", "[124]: '%s'",
                                            description.toUtf8().constData());
    return description;
}

// An empty result means that the device is open and reports "Ok"; callers test for that with
// isEmpty(). A closed device or a missing text gives a non-empty string.
QString GrabberModel::GetDeviceStatusString() const {
    if (!IsOpen()) return QStringLiteral("Device is not open");
    const char* text = nullptr;
    VNDevice_GetStatusString(m_handle, &text);
    if (text == nullptr) return QStringLiteral("Internal library error");
    const QString status = QString::fromUtf8(text);
    return status == QLatin1String("Ok") ? QString() : status;
}

// Errors are looked for first, so a status with both marks counts as an error. "Ok" gives "open",
// and "E: fan" gives "open with errors: E: fan".
QString GrabberModel::GetStateString() const {
    if (!IsOpen()) return QStringLiteral("Device is not open");
    const QString status = GetDeviceStatusString();
    QString state = QStringLiteral("open");
    if (!status.isEmpty()) {
        if (status.contains(QLatin1String("E: ")))
            state += QStringLiteral(" with errors: ");
        else if (status.contains(QLatin1String("W: ")))
            state += QStringLiteral(" with warnings: ");
    }
    return state + status;
}

// Empty when the value cannot be read, which Open() treats as nothing to report. For an outdated
// version only the part after the last colon is kept: "OUTDATED, use: 5.2" ends in "is: 5.2".
// Without a colon, lastIndexOf() gives -1 and the whole text is kept.
QString GrabberModel::GetSoftwareStatusString() const {
    char buffer[4096] = {};
    uint32_t size = sizeof(buffer);
    if (VNFG_GetGrabberValueStringCopy(m_handle, "DeviceSoftwareStatus", buffer, &size) != FGSTATUS_OK)
        return QString();
    const QString text = QString::fromUtf8(buffer, static_cast<int>(strnlen(buffer, sizeof(buffer))));
    if (text.contains(QLatin1String("OUTDATED")))
        return QStringLiteral("Minimal software version recommended for this firmware is:") +
               text.mid(text.lastIndexOf(QLatin1Char(':')) + 1);
    return text;
}

void GrabberModel::ReportClosed(const char* function) const {
    SystemMessageInstance(grabberModelLogger, function, Poco::Message::PRIO_ERROR).stream
        << GetDescriptionString() << " - " << GetStateString();
}

bool GrabberModel::Open(const QString& projectFile) {
    return OpenWith(projectFile, nullptr);
}

bool GrabberModel::Open(const QString& projectFile, const std::string& projectText) {
    return OpenWith(projectFile, &projectText);
}

// Does the work of both Open() overloads. A device that is already open is left as it is, and the
// project arguments are then ignored. The project text counts only together with a file name;
// without a name the device opens with no project.
bool GrabberModel::OpenWith(const QString& projectFile, const std::string* projectText) {
    if (IsOpen()) return true;
    m_cameraModelSettings = CameraModelSettings::Read();
    const QByteArray path = projectFile.toUtf8();
    // Cleared before the attempt, so that a reason from an earlier failure cannot be taken for
    // this one.
    m_openFailure.clear();
    if (projectText != nullptr && !projectFile.isEmpty())
        m_handle = OpenGrabberWithProjectText(m_deviceIndex, path.toStdString(), *projectText);
    else
        m_handle = VNFG_OpenEx(m_deviceIndex, projectFile.isEmpty() ? nullptr : path.constData());
    if (!IsOpen()) {
        // A failed open leaves its reason under the handle it would have
        // returned.
        const FGHANDLE wouldBe = static_cast<FGHANDLE>(m_deviceIndex + 1) << 16;
        // For device index 1 the handle would have been 2 << 16, or 0x20000. The "unknown handle"
        // answer says nothing about the cause, so m_openFailure then stays empty.
        const QString reason = QString::fromStdString(VNFG_GetGrabberLastErrorDescription(wouldBe));
        if (reason != QLatin1String("Unknown frame grabber handle")) m_openFailure = reason;
        SystemMessageInstance(grabberModelLogger, "Open", Poco::Message::PRIO_ERROR).stream
            << "Cannot open device #" << m_deviceIndex;
        return false;
    }
    const QString hexHandle = QStringLiteral("%1").arg(m_handle, 8, 16, QLatin1Char('0')).toUpper();
    // The parameter callback is a condition for opening: without it the device is closed again and
    // the open fails. The two registrations at the end only log their failure.
    if (VNFG_SetGrabberConfigurationParameterCallback(m_handle, &GrabberModel::ParameterCallbackEntry, this) !=
        FGSTATUS_OK) {
        SystemMessageInstance(grabberModelLogger, "Open", Poco::Message::PRIO_ERROR).stream
            << "Cannot register parameter callback for device #" << m_deviceIndex << ", Handle: 0x" << hexHandle;
        if (!Close())
            SystemMessageInstance(grabberModelLogger, "Open", Poco::Message::PRIO_ERROR).stream
                << "Cannot close device #" << m_deviceIndex << ", Handle: 0x" << hexHandle;
        return false;
    }

    const int64_t generationMin = VNFG_GetGrabberValueInt(m_handle, "DevicePciGenerationMin");
    const int64_t lanesMin = VNFG_GetGrabberValueInt(m_handle, "DevicePciLanesMin");
    // When the minimum generation cannot be read there is nothing to compare with, and the check
    // is skipped. A mismatch is only signalled; the open goes on.
    if (generationMin != kGrabberUnreadableInt) {
        const int64_t generation = VNFG_GetGrabberValueInt(m_handle, "DevicePciGeneration");
        const int64_t lanes = VNFG_GetGrabberValueInt(m_handle, "DevicePciLanes");
        if (generation != generationMin || lanes != lanesMin) emit deviceIncompatiblePCI(this);
    }

    const QString status = GetDeviceStatusString();
    const QString state = GetStateString();
    // A status with errors or warnings does not fail the open: the user is told, and the set-up
    // below still takes place.
    if (status.isEmpty()) {
        SystemMessageInstance(grabberModelLogger, "Open", Poco::Message::PRIO_INFORMATION).stream
            << GetDescriptionString() << " " << state;
    } else if (status.contains(QLatin1String("E:"))) {
        SystemMessageInstance(grabberModelLogger, "Open", Poco::Message::PRIO_ERROR).stream << "Device " << state;
        // The box is modal and a widget, so Open() belongs on the GUI thread. Until the user
        // dismisses it, the aux and device event callbacks below are not yet registered.
        QMessageBox::critical(QApplication::focusWidget(), QStringLiteral("Error"), QStringLiteral("Device ") + state,
                              QMessageBox::Ok);
    } else if (status.contains(QLatin1String("W:"))) {
        SystemMessageInstance(grabberModelLogger, "Open", Poco::Message::PRIO_WARNING).stream << "Device " << state;
        emit deviceIncompatibleFirmware(this);
    }

    const QString software = GetSoftwareStatusString();
    if (!software.isEmpty() && !software.contains(QLatin1String("Ok")))
        SystemMessageInstance(grabberModelLogger, "Open", Poco::Message::PRIO_WARNING).stream << software;

    m_maxCameras = VNFG_GetGrabberValueInt(m_handle, "MaxCameras");
    m_coaxpressCapable = VNFG_GetGrabberValueInt(m_handle, "FWCapable_CoaXPress_Imp") != 0;

    if (VNFG_AuxDataCallbackRegister(m_handle, &GrabberModel::AuxCallbackEntry, this) != FGSTATUS_OK)
        SystemMessageInstance(grabberModelLogger, "Open", Poco::Message::PRIO_ERROR).stream
            << "Cannot register aux callback for device #" << m_deviceIndex << ", Handle: " << m_handle;
    if (VNDeviceEventCallBackRegister(m_handle, &GrabberModel::DeviceEventEntry, this) != FGSTATUS_OK)
        SystemMessageInstance(grabberModelLogger, "Open", Poco::Message::PRIO_ERROR).stream
            << "Cannot register device event callback for device #" << m_deviceIndex << ", Handle: " << m_handle;
    return true;
}

// True also when there was nothing to close. Cameras go first, while the grabber handle is still
// valid. If the library refuses the close, the handle is kept so that a later call can try again,
// but the camera models are gone by then.
bool GrabberModel::Close() {
    if (!IsOpen()) return true;
    CloseAllCameras();
    if (VNFG_Close(m_handle) != FGSTATUS_OK) return false;
    m_handle = INVALID_FGHANDLE;
    // Device events posted before the close find no device any more.
    return true;
}

// The order in the loop matters. CloseCamera() must run while the slot still holds the camera, or
// its search would report index -1. The slot is then emptied under the mutex that the heartbeat
// search takes, and only after that is the object deleted, so a later search cannot pick up the
// old pointer.
void GrabberModel::CloseAllCameras() {
    for (int i = 0; i < kCameraSlots; ++i) {
        CameraModel* camera = m_cameras[i];
        if (!camera) continue;
        CloseCamera(camera);
        {
            QMutexLocker lock(&m_slotsMutex);
            m_cameras[i] = nullptr;
        }
        delete camera;
    }
    m_detectedCameras = 0;
    // Forgets which unknown handles were reported, so that each can be logged once more after the
    // cameras have been closed.
    m_reportedCameraHandles.clear();
    m_selectedCamera = -1;
}

// Closes the camera without deleting it or emptying its slot, so after a lost connection the
// object stays until CloseAllCameras(). The index is -1 for a camera that is in no slot.
void GrabberModel::CloseCamera(CameraModel* camera) {
    camera->Close();
    int index = -1;
    for (int i = 0; i < kCameraSlots; ++i)
        if (m_cameras[i] == camera) {
            index = i;
            break;
        }
    emit cameraClosed(index);
    // CloseAllCameras() deletes the camera soon after this, so a receiver must not keep the
    // pointer or use it in a queued slot.
    emit cameraClosed2(camera);
}

void GrabberModel::RegisterParameterListenner(GrabberParameterListenner* listenner) {
    m_parameterListenners.insert(listenner);
}

void GrabberModel::UnregisterParameterListenner(GrabberParameterListenner* listenner) {
    m_parameterListenners.erase(listenner);
}

// The library calls a plain function, so the model comes back through the context pointer that
// Open() registered.
void GrabberModel::AuxCallbackEntry(VNFG_AUX_DATA* auxData, void* context) {
    GrabberModel* model = static_cast<GrabberModel*>(context);
    for (GrabberAuxListenner* listenner : model->auxListenners) listenner->GrabbreAuxCallback(auxData);
}

void GrabberModel::DeviceEventEntry(void* context, _VNDEVICE_EVENT* event) {
    GrabberModel* model = static_cast<GrabberModel*>(context);
    if (event == nullptr) return;
    if (event->eventId == VNDEVICE_EVENT_CXP2_HEARTBEAT) {
        if (model->m_heartbeatConnection) {
            // Never blocks the library's thread: a full hand-over drops the
            // heartbeat and counts it.
            const ssize_t written = ::send(model->m_heartbeatFds[0], event, kHeartbeatRecordSize,
                                           MSG_DONTWAIT | MSG_NOSIGNAL);
            // A record on this kind of socket is sent whole or not at all, so any other result
            // means that the heartbeat was lost.
            if (written != kHeartbeatRecordSize) {
                model->m_droppedHeartbeats.fetch_add(1);
                const int64_t now = grabberSteadyNanoseconds();
                int64_t stamp = grabberHeartbeatFailureStamp.load();
                // Zero means no failure so far: the first one only starts the clock and is not
                // logged. Later ones are logged when about five seconds have passed since the
                // stamp. With failures at 0, 2 and 6 seconds, only the last is logged, and it
                // becomes the new stamp. The exchange lets just one of several threads win.
                if (stamp == 0) {
                    grabberHeartbeatFailureStamp.compare_exchange_strong(stamp, now);
                } else if (now - stamp > 4999999999LL &&
                           grabberHeartbeatFailureStamp.compare_exchange_strong(stamp, now)) {
                    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(grabberModelLogger, "VNDeviceEventCallBack",
                                                            "[1314]: Failed writing to sigHeartbeatFd");
                }
            }
        } else {
            model->SendHeartbeatToCameraModel(event);
        }
    } else if (event->eventId <= VNDEVICE_EVENT_CXP2_EVENT) {
        // Handled on the GUI thread, in arrival order: camera look-ups, the
        // close of a lost camera and the messages never run on the library's
        // thread, and no library call re-enters the library from its callback.
        const QByteArray record(reinterpret_cast<const char*>(event), grabberEventRecordSize(event));
        // The call runs after this callback has returned, so it carries its own copy of the event.
        // With the model as context object, Qt drops calls still pending when the model is
        // destroyed.
        QMetaObject::invokeMethod(
            model, [model, record] { model->HandleDeviceEvent(record); }, Qt::QueuedConnection);
    }
    // Held while the listeners run, so a listener must not add or remove listeners from inside its
    // callback: the mutex is not recursive and the thread would block itself.
    const std::lock_guard<std::mutex> listennersLock(model->m_deviceEventListennersMutex);
    for (GrabberDeviceEventListenner* listenner : model->deviceEventListenners) listenner->DeviceEventCallback(event);
}

void GrabberModel::AddDeviceEventListenner(GrabberDeviceEventListenner* listenner) {
    const std::lock_guard<std::mutex> lock(m_deviceEventListennersMutex);
    deviceEventListenners.insert(listenner);
}

// Waits for a round of callbacks in progress, so once this returns the listener is no longer
// called and its owner may destroy it.
void GrabberModel::RemoveDeviceEventListenner(GrabberDeviceEventListenner* listenner) {
    const std::lock_guard<std::mutex> lock(m_deviceEventListennersMutex);
    deviceEventListenners.erase(listenner);
}

// The first word of the record is the event id. The second is a camera handle for camera events
// and a level for temperature events. The device may have been closed since the event was queued,
// which is why camera look-ups check IsOpen() first.
void GrabberModel::HandleDeviceEvent(const QByteArray& record) {
    const uint32_t id = grabberRecordWord(record, 0);
    const uint32_t word = grabberRecordWord(record, 4);
    const char* fn = "VNDeviceEventCallBack";
    switch (id) {
    case VNDEVICE_EVENT_ACQUISITION_START: {
        if (CameraModel* camera = IsOpen() ? GetCamera(word) : nullptr) emit cameraStartRequest(camera);
        break;
    }
    case VNDEVICE_EVENT_CAMERA_LOST: {
        CameraModel* camera = IsOpen() ? GetCamera(word) : nullptr;
        if (!camera) break;
        SystemMessageInstance(grabberModelLogger, fn, Poco::Message::PRIO_ERROR).stream
            << "Camera '" << camera->GetDisplayName() << "' lost connection and will now be closed.";
        CloseCamera(camera);
        break;
    }
    case VNDEVICE_EVENT_TEMPERATURE: {
        int64_t temperature = 0;
        // The event brings only the level, so the degrees are read now and may differ from those
        // at the time of the event. A generator reads them through camera 0, other devices through
        // the grabber handle.
        if (m_generatorRole)
            temperature = VNFG_GetCameraValueInt(GetCameraHandle(0), "DeviceTemperature");
        else
            temperature = VNFG_GetGrabberValueInt(m_handle, "DeviceTemperature");
        const QString text = QString::number(temperature) + QStringLiteral(" degrees Celsius");
        switch (word) {
        case 0:
            SystemMessageInstance(grabberModelLogger, fn, Poco::Message::PRIO_INFORMATION).stream
                << GetDescriptionString() << " temperature is normal. Current temperature: " << text;
            break;
        case 1:
            SystemMessageInstance(grabberModelLogger, fn, Poco::Message::PRIO_WARNING).stream
                << GetDescriptionString() << " reached high temperature. Current temperature: " << text;
            break;
        case 2:
            SystemMessageInstance(grabberModelLogger, fn, Poco::Message::PRIO_FATAL).stream
                << GetDescriptionString()
                << " reached critical temperature and will be deactivated. Current temperature: " << text;
            break;
        default: break;
        }
        break;
    }
    case VNDEVICE_EVENT_CXP2_EVENT: {
        // The set is shared by the models of all devices and therefore has its own mutex. insert()
        // reports true only for a new value, so each unknown handle is logged once per process.
        static QMutex reportedMutex;
        static std::set<uint32_t> reported;  // process-wide
        CameraModel* camera = IsOpen() ? GetCamera(word) : nullptr;
        if (camera) {
            camera->OnCxp2Event(reinterpret_cast<const _VNDEVICE_EVENT*>(record.constData()));
            break;
        }
        QMutexLocker lock(&reportedMutex);
        if (reported.insert(word).second)
            SystemMessageInstance(grabberModelLogger, fn, Poco::Message::PRIO_ERROR).stream
                << "Invalid CAMHANDLE " << QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'))
                << " in the VNDEVICE_EVENT_CXP2_EVENT_ID";
        break;
    }
    default: break;
    }
}

void GrabberModel::handleSigHearbeat(int socket) {
    Q_UNUSED(socket);
    // Switched off while a record is handled, so that an event loop run by a handler cannot enter
    // this slot again. One record is taken per activation; if more are waiting, the notifier fires
    // again once it is enabled.
    m_heartbeatNotifier->setEnabled(false);
    // One byte larger than a record, so an overlong one is received as a different size and
    // rejected instead of being cut to a size that looks right.
    char record[kHeartbeatRecordSize + 1];
    const ssize_t received = ::recv(m_heartbeatFds[1], record, sizeof(record), MSG_DONTWAIT);
    if (received == kHeartbeatRecordSize) {
        // Zeroed first, because the record may fill only the front part of the structure.
        _VNDEVICE_EVENT event{};
        std::memcpy(&event, record, kHeartbeatRecordSize);
        SendHeartbeatToCameraModel(&event);
    }
    m_heartbeatNotifier->setEnabled(true);
}

// Finds the camera by the handle stored 4 bytes into the record. The lock covers only the search;
// OnHeartbeat() runs without it, so code called from there can take m_slotsMutex itself.
void GrabberModel::SendHeartbeatToCameraModel(const _VNDEVICE_EVENT* record) {
    uint32_t handle = 0;
    std::memcpy(&handle, reinterpret_cast<const char*>(record) + 4, 4);
    CameraModel* camera = nullptr;
    {
        QMutexLocker lock(&m_slotsMutex);
        for (CameraModel* candidate : m_cameras)
            if (candidate && candidate->GetCameraHandle() == handle) {
                camera = candidate;
                break;
            }
    }
    if (camera) {
        camera->OnHeartbeat(record);
        return;
    }
    // An unknown handle is logged the first time only, since heartbeats keep coming and would
    // flood the log.
    if (!m_reportedCameraHandles.insert(handle).second) return;
    SystemMessageInstance(grabberModelLogger, "SendHeartbeatToCameraModel", Poco::Message::PRIO_ERROR).stream
        << "Invalid CAMHANDLE " << QStringLiteral("%1").arg(handle, 8, 16, QLatin1Char('0'))
        << " in the VNDEVICE_EVENT_CXP2_EVENT_ID";
}

void GrabberModel::onCameraStateChanged(CameraModel* pCamera) { emit cameraStateChanged(pCamera); }
