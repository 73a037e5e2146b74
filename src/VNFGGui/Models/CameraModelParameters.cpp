// The camera model's features: the parameter model over the camera's node
// map, the parameter callback, the simulator's video source, registers, the
// overriding configuration and the camera information.
#include <QMutexLocker>
#include <QThread>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "NodeDescriptorCopy.h"
#include "SystemMessage.h"
#include "VNFGLibCamera.h"
#include "VNFGLibFrameSources.h"
#include "VNFGLibParameterQueries.h"
#include "VNFGLibParameters.h"
#include "VNFGLibSimulator.h"
#include "VNLogger.h"

// Turns feature names into typed library calls on the camera handle and the results into
// QVariants, and passes changes reported by the library on to the listeners. Calls on a closed
// camera mostly end early with a neutral value. The video-source operations keep no settings of
// their own: they read and write camera features, and InitBufferData combines these features to
// fill the stream's buffers. The camera information is the state shared between threads; the
// parameter callback and UpdateCameraInfo both write it under m_userIdMutex.
static VNPocoLogger* cameraParametersLogger = InitLogger(nullptr, "CameraModel", VNLOG_LEVEL_INHERIT);

namespace {
// The integer and enum reads return this value when a feature cannot be read. It has to be tested
// before narrowing, since a cast to int would turn it into -1.
constexpr int64_t kCameraUnreadableInt = std::numeric_limits<int64_t>::max();
// What a setter of a closed model returns.
constexpr FGSTATUS FGSTATUS_OK_CLOSED = static_cast<FGSTATUS>(0);
}

// ---- parameter model slots ----

int CameraModel::GetParameterDefinitions() {
    if (!IsOpen()) return 0;
    return VNFG_GetCameraConfigurationParameterDefinitions(m_camera);
}

// Goes on to the overload with a source, which hands the write to the grabber model together with
// the camera index; the library is not called directly here.
bool CameraModel::SetParameter(const QString& name, const QVariant& value) {
    if (!IsOpen()) return false;
    return SetParameter(0, name, value);
}

QVariant CameraModel::GetCameraParameter(const QString& name) {
    if (!IsOpen()) return QVariant();
    return GetParameter(0, name);
}

bool CameraModel::SaveParameterInHistory(const QString& name, const QVariant& value) {
    if (!IsOpen()) return false;
    // The history is kept by the grabber model, which tells cameras apart by the parameter kind
    // and the camera index.
    return m_grabber->SaveParameterInHistory(kCameraParameter, m_cameraIndex, name, value);
}

bool CameraModel::GetPixelFormat(_VIDEO_PIXELIF* pixelInterface, int* numeric) {
    return GetPixelFormat(0, pixelInterface, numeric);
}

// On a closed camera this asks the grabber model to open it, with empty file names, and returns 0
// without emitting the signal.
int CameraModel::InvalidateParameters() {
    if (!IsOpen()) {
        m_grabber->OpenCamera(m_cameraIndex, QString(), QString());
        return 0;
    }
    const int status = VNFG_InvalidateCameraParameters(m_camera);
    // Emitted after the library call, so a slot that reads the features again does so after the
    // invalidation.
    emit parametersInvalidated(this);
    return status;
}

int CameraModel::GetLoadedConfigurationParameters(VORN::NodesHistory& history) {
    if (!IsOpen()) return 0;
    return VNFG_GetLoadedCameraConfigurationParameters(m_camera, history);
}

// Source 1 is answered by the grabber model before the open check, so it also works while the
// camera is closed. Any other source reads the camera's feature. An invalid QVariant stands for a
// closed camera, an unhandled value type or a value that could not be read.
QVariant CameraModel::GetParameter(int source, const QString& name) {
    if (source == 1) return m_grabber->GetParameter(name, kGrabberParameter, m_cameraIndex);
    QVariant result;
    if (!IsOpen()) return result;
    const QByteArray feature = name.toUtf8();
    // The type is asked first because each type has its own read call and its own mark for
    // failure. An enum is read as an integer, so callers get its number and not the entry's name.
    switch (VNFG_GetCameraValueType(m_camera, feature.constData())) {
    case PROPERTY_TYPE_INT:
    case PROPERTY_TYPE_ENUM: {
        const int64_t value = VNFG_GetCameraValueInt(m_camera, feature.constData());
        if (value != kCameraUnreadableInt) result = QVariant(static_cast<qlonglong>(value));
        break;
    }
    // Returned as the integer 1 or 0, not as a bool variant.
    case PROPERTY_TYPE_BOOL: result = QVariant(VNFG_GetCameraValueBool(m_camera, feature.constData()) ? 1 : 0); break;
    case PROPERTY_TYPE_STRING: {
        char buffer[4096] = {};
        uint32_t size = sizeof(buffer);
        // The size goes in as the buffer's capacity. If the call fails, the result stays invalid,
        // which differs from a feature that holds an empty string.
        if (VNFG_GetCameraValueStringCopy(m_camera, feature.constData(), buffer, &size) == FGSTATUS_OK)
            result = QString::fromUtf8(buffer, static_cast<int>(strnlen(buffer, sizeof(buffer))));
        break;
    }
    case PROPERTY_TYPE_FLOAT: {
        const double value = VNFG_GetCameraValueFloat(m_camera, feature.constData());
        // Positive infinity marks an unreadable float; negative infinity and NaN pass through as
        // values.
        if (!(std::isinf(value) && value > 0)) result = QVariant(value);
        break;
    }
    default: break;
    }
    return result;
}

// ---- parameter callback ----

void CameraModel::CameraParameterCallback(void* context, const NodeDescriptor* descriptor, int flag) {
    static_cast<CameraModel*>(context)->OnCameraParameterCallback(descriptor, flag);
}

// The new user ID is stored at once on the calling thread, so GetDisplayName can return it before
// the listeners hear of the change. Listeners are then called directly on the model's own thread,
// or through its event queue from any other.
void CameraModel::OnCameraParameterCallback(const NodeDescriptor* descriptor, int flag) {
    if (descriptor && descriptor->name && std::strcmp(descriptor->name, "DeviceUserID") == 0 &&
        descriptor->stringValue) {
        // At most 64 characters fit the camera information's text.
        std::lock_guard<std::mutex> lock(m_userIdMutex);
        // strncpy pads a shorter name with zeros, which wipes the rest of a longer old one, but it
        // adds no terminator when the source fills the limit; the line after it does.
        std::strncpy(m_info.deviceUserID, reinterpret_cast<const char*>(descriptor->stringValue),
                     VNFGCAMERA_TEXT_SIZE - 1);
        m_info.deviceUserID[VNFGCAMERA_TEXT_SIZE - 1] = '\0';
    }
    if (QThread::currentThread() != thread()) {
        // Reports from the library's threads reach the listeners (pages, forms) on the GUI thread, in order.
        std::shared_ptr<const NodeDescriptorCopy> copy;
        // The queued call runs after this callback has returned, so it must not rely on the
        // library's descriptor. The shared pointer lets the lambda be copied without copying the
        // descriptor again; it stays null when there was no descriptor.
        if (descriptor) copy = std::make_shared<const NodeDescriptorCopy>(*descriptor);
        // With this as the context object, Qt discards a call still waiting in the queue when the
        // model is destroyed.
        QMetaObject::invokeMethod(
            this, [this, copy, flag] { NotifyParameterListenners(copy ? &copy->descriptor() : nullptr, flag); },
            Qt::QueuedConnection);
        return;
    }
    NotifyParameterListenners(descriptor, flag);
}

// Runs on the model's thread. The listeners come first and get even a null descriptor;
// parametersInvalidated follows only for a descriptor whose reason is NewParameterValue.
void CameraModel::NotifyParameterListenners(const NodeDescriptor* descriptor, int flag) {
    for (VORN_ParameterListenner* listenner : m_listenners) listenner->ParameterCallback(this, descriptor, flag);
    if (descriptor && descriptor->reason == NewParameterValue) emit parametersInvalidated(this);
}

// ---- video source ----

const char* CameraModel::VideoSourceFileExtension(int fileType) {
    switch (fileType) {
    case 0: return "raw";
    case 1: return "bmp";
    case 2: return "tif";
    case 3: return "png";
    default: return nullptr;
    }
}

// Gives -1 both for a closed camera and for an unreadable feature, so a caller cannot tell the two
// apart.
int CameraModel::GetVideoSourceType() {
    if (!IsOpen()) return -1;
    const int64_t value = VNFG_GetCameraValueEnum(m_camera, "VideoSourceType");
    return value == kCameraUnreadableInt ? -1 : static_cast<int>(value);
}

FGSTATUS CameraModel::SetVideoSourceType(int type) {
    if (!IsOpen()) return FGSTATUS_OK_CLOSED;
    return VNFG_SetCameraValueEnum(m_camera, "VideoSourceType", type);
}

int CameraModel::GetVideoSourceFileType() {
    if (!IsOpen()) return -1;
    const int64_t value = VNFG_GetCameraValueEnum(m_camera, "VideoSourceFileType");
    return value == kCameraUnreadableInt ? -1 : static_cast<int>(value);
}

FGSTATUS CameraModel::SetVideoSourceFileType(int type) {
    if (!IsOpen()) return FGSTATUS_OK_CLOSED;
    return VNFG_SetCameraValueEnum(m_camera, "VideoSourceFileType", type);
}

int64_t CameraModel::GetVideoSourcePatternType() {
    const int64_t value = VNFG_GetCameraValueInt(m_camera, "VideoSourcePatternType");
    // Unreadable falls back to 0 here, unlike the -1 of the other type getters; InitBufferData
    // casts the result to unsigned.
    return value == kCameraUnreadableInt ? 0 : value;
}

FGSTATUS CameraModel::SetVideoSourcePatternType(int type) {
    if (!IsOpen()) return FGSTATUS_OK_CLOSED;
    return VNFG_SetCameraValueInt(m_camera, "VideoSourcePatternType", type);
}

// A closed camera leaves the four arguments as they were, so callers must set them first, as
// InitBufferData does with zeros. Each value keeps its low 16 bits: 70000 would arrive as 4464.
void CameraModel::GetVideoSourcePatternValues(uint16_t& v1, uint16_t& v2, uint16_t& v3, uint16_t& v4) {
    if (!IsOpen()) return;
    v1 = static_cast<uint16_t>(VNFG_GetCameraValueInt(m_camera, "VideoSourcePatternValue1"));
    v2 = static_cast<uint16_t>(VNFG_GetCameraValueInt(m_camera, "VideoSourcePatternValue2"));
    v3 = static_cast<uint16_t>(VNFG_GetCameraValueInt(m_camera, "VideoSourcePatternValue3"));
    v4 = static_cast<uint16_t>(VNFG_GetCameraValueInt(m_camera, "VideoSourcePatternValue4"));
}

FGSTATUS CameraModel::SetVideoSourcePatternValues(uint16_t v1, uint16_t v2, uint16_t v3, uint16_t v4) {
    if (!IsOpen()) return FGSTATUS_OK_CLOSED;
    VNFG_SetCameraValueInt(m_camera, "VideoSourcePatternValue1", v1);
    VNFG_SetCameraValueInt(m_camera, "VideoSourcePatternValue2", v2);
    VNFG_SetCameraValueInt(m_camera, "VideoSourcePatternValue3", v3);
    return VNFG_SetCameraValueInt(m_camera, "VideoSourcePatternValue4", v4);
}

QString CameraModel::GetSourceFilePath() {
    if (!IsOpen()) return QString();
    const QVariant value = GetParameter(0, QStringLiteral("SourceFilePath"));
    // An unreadable path and an unset one both come back empty, and InitBufferData reports either
    // as not specified.
    return value.isValid() ? value.toString() : QString();
}

void CameraModel::SetSourceFilePath(const QString& path) {
    if (!IsOpen()) return;
    // The temporary byte array lives until the end of this statement, so its pointer is good for
    // the call but not beyond it.
    VNFG_SetCameraValueString(m_camera, "SourceFilePath", path.toUtf8().constData());
}

QString CameraModel::GetSourceFolderPath() {
    if (!IsOpen()) return QString();
    const QVariant value = GetParameter(0, QStringLiteral("SourceFolderPath"));
    return value.isValid() ? value.toString() : QString();
}

void CameraModel::SetSourceFolderPath(const QString& path) {
    if (!IsOpen()) return;
    VNFG_SetCameraValueString(m_camera, "SourceFolderPath", path.toUtf8().constData());
}

int CameraModel::GetVideoSourceFileCount() {
    if (!IsOpen()) return 0;
    const int64_t value = VNFG_GetCameraValueInt(m_camera, "VideoSourceFileCount");
    // An unreadable count is taken as one file, while a closed camera gives 0.
    return value == kCameraUnreadableInt ? 1 : static_cast<int>(value);
}

// Fills the buffers of m_stream, so the stream has to exist before this is called. A camera that
// is no video source needs no data and gives true. Apart from the closed camera, each false comes
// with an error message naming the missing setting or the failed load.
bool CameraModel::InitBufferData() {
    if (!IsOpen()) return false;
    if (!IsVideoSource()) return true;
    const char* fn = "InitBufferData";
    const int type = GetVideoSourceType();
    QString path;
    const char* extension = nullptr;
    // Type 1 loads a single file and type 2 a folder. Any other value, including the -1 of an
    // unreadable type, takes the pattern branch.
    if (type == 1) {
        path = GetSourceFilePath();
        if (path.isEmpty()) {
            SystemMessageInstance(cameraParametersLogger, fn, Poco::Message::PRIO_ERROR).stream
                << "Video source file is not specified, 'Start' command will not be issued to simulator";
            return false;
        }
        // The extension is not tested here: with an unknown file type the single file is loaded
        // with a null extension.
        extension = VideoSourceFileExtension(GetVideoSourceFileType());
    } else if (type == 2) {
        path = GetSourceFolderPath();
        if (path.isEmpty()) {
            SystemMessageInstance(cameraParametersLogger, fn, Poco::Message::PRIO_ERROR).stream
                << "Video source folder is not specified, 'Start' command will not be issued to simulator";
            return false;
        }
        extension = VideoSourceFileExtension(GetVideoSourceFileType());
        // Unlike a single file, a folder cannot be loaded without a known file type.
        if (!extension) {
            SystemMessageInstance(cameraParametersLogger, fn, Poco::Message::PRIO_ERROR).stream
                << "Video source type must be specified when 'Folder' is selected as source, 'Start' command will "
                   "not be issued to simulator";
            return false;
        }
    } else {
        // The pattern branch returns on its own in both outcomes; only the file and folder
        // branches reach the load below.
        uint16_t values[4] = {0, 0, 0, 0};
        GetVideoSourcePatternValues(values[0], values[1], values[2], values[3]);
        if (VNFG_LoadPatternData(m_stream, static_cast<uint32_t>(GetVideoSourcePatternType()), values) == FGSTATUS_OK)
            return true;
        SystemMessageInstance(cameraParametersLogger, fn, Poco::Message::PRIO_ERROR).stream
            << "Could not load pattern data, 'Start' command will not be issued to simulator";
        return false;
    }
    const int count = GetVideoSourceFileCount();
    // A negative count is passed as 0, because the cast to unsigned would turn -1 into 4294967295
    // files.
    if (VNFG_LoadFileData(m_stream, path.toUtf8().constData(), extension, static_cast<uint32_t>(count > 0 ? count : 0)) ==
        FGSTATUS_OK)
        return true;
    SystemMessageInstance(cameraParametersLogger, fn, Poco::Message::PRIO_ERROR).stream
        << "Could not load file data, 'Start' command will not be issued to simulator";
    return false;
}

// ---- other camera operations ----

QByteArray CameraModel::ReadRegister(uint32_t address, uint32_t length) {
    // The result has the requested length in every case, filled with zeros beforehand. A closed
    // camera gives only zeros, and bytes that the read does not fill stay zero, so the length says
    // nothing about success.
    QByteArray bytes(static_cast<int>(length), '\0');
    if (!IsOpen()) return bytes;
    uint32_t size = length;
    VNFG_CameraReadReg(m_camera, address, bytes.data(), &size);
    return bytes;
}

// Returns the size as the library call leaves it, or 0 for a closed camera. A length of 8 with 4
// bytes of data asks for 4 bytes to be written.
uint32_t CameraModel::WriteRegister(uint32_t address, uint32_t length, const QByteArray& data) {
    if (!IsOpen()) return 0;
    // Never more than the data holds.
    uint32_t size = std::min<uint32_t>(length, static_cast<uint32_t>(data.size()));
    VNFG_CameraWriteReg(m_camera, address, data.constData(), &size);
    return size;
}

void CameraModel::GenerateCxpEvent(const _VN_CXPEVENT_PACK* pack) {
    if (!IsOpen()) return;
    VNCS_GenerateCxpEvent(m_camera, const_cast<_VN_CXPEVENT_PACK*>(pack));
}

bool CameraModel::LoadCameraConfiguration(const QString& xmlFile, const QString& valuesFile) {
    if (!IsOpen()) return false;
    const QByteArray xml = xmlFile.toUtf8();
    const QByteArray values = valuesFile.toUtf8();
    // An empty name must be passed as null, since constData of an empty array still points to an
    // empty string. The two arrays are named variables so that their pointers last through the
    // call.
    return VNFG_LoadCameraConfiguration(m_camera, xmlFile.isEmpty() ? nullptr : xml.constData(),
                                        valuesFile.isEmpty() ? nullptr : values.constData()) == FGSTATUS_OK;
}

void CameraModel::UpdateCameraInfo() {
    if (!IsOpen()) return;
    // Held across the library call because that call fills m_info in place; a reader or a user ID
    // change on another thread waits until the whole record is written.
    std::lock_guard<std::mutex> lock(m_userIdMutex);
    m_info.version = 1;
    // The status is atomic, so it can be read without m_userIdMutex.
    infoStatus = VNFG_CameraInfo2(m_camera, &m_info);
}
